// The trunk parameters end to end: the console's trunk operations and the
// trunk batch go over a loopback link to the exchange simulator, then the
// parameter fetch brings the simulator's reports back into trk, which must
// then hold what the simulator holds.

#include "core/settings.h"
#include "monitor/console.h"
#include "programming/ackwait.h"
#include "programming/trunkbatch.h"
#include "programming/trunkgrid.h"
#include "programming/trunksetters.h"
#include "sim/simserver.h"

#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "programming/manualticks.h"
#include "programming/programmingfixture.h"

#include <QtTest>

using namespace pbx;
using G = TrunkGridModel;

class TestE2eTrunks : public QObject
{
    Q_OBJECT

    // Per trunk: on/off, incoming mode and group (reported for 1-16 only),
    // the virtual-operator and dedicated-line slots, the IP prefix.
    static QString fromSim(const sim::ExchangeState &s)
    {
        QStringList out;
        for (int t = 1; t <= 32; ++t) {
            const sim::Trunk &trunk = s.trunks[t];
            QStringList f;
            if (t <= 16)
                f << (trunk.on ? "开" : "关") << (trunk.computerDuty ? "电脑值班" : "人工值班")
                  << QString::number(trunk.group);
            for (const QList<int> *ports : { &trunk.virtualOperators, &trunk.dedicatedLines })
                for (int k = 0; k < 4; ++k)
                    f << (k < ports->size() ? s.ext[ports->at(k)].number : QStringLiteral("0"));
            f << (trunk.ipPrefix.isEmpty() ? QStringLiteral("0") : trunk.ipPrefix);
            out << QString::number(t) + ':' + f.join(',');
        }
        return out.join('\n');
    }
    static QString fromDatabase(Database &db)
    {
        QStringList out;
        auto q = db.query("select part, \"on\", hurutype, specgroup, xunizongji1, xunizongji2, xunizongji3, "
                          "xunizongji4, zx1, zx2, zx3, zx4, fahaotype from trk order by part");
        while (q && q->next()) {
            const int t = q->value(0).toInt();
            QStringList f;
            for (int c = t <= 16 ? 1 : 4; c <= 12; ++c)
                f << q->value(c).toString();
            out << QString::number(t) + ':' + f.join(',');
        }
        return out.join('\n');
    }

private slots:
    void setFetchAndCompare()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        Operator op;
        sim::SimOptions options;
        options.port = 0;
        options.aliveIntervalMs = 0;
        sim::SimServer exchange(options);
        QString error;
        QVERIFY2(exchange.start(&error), qPrintable(error));
        pointLinkAtLoopback(exchange.tcpPort());
        QStringList heard;
        connect(&exchange, &sim::SimServer::commandReceived, this, [&heard](const QString &hex) { heard << hex; });

        Console console(tmp.db());
        QVERIFY(console.start());
        QTRY_COMPARE(console.link().state(), LinkState::Connected);
        QTRY_VERIFY(heard.filter("EE230B75").size() == 1); // the last start-up command

        // The batch first: every trunk to manual duty and group 2, one ring extension.
        TrunkBatchFields batch;
        batch.incomingMode = "人工值班";
        batch.group = "2";
        batch.ipPrefix = "1790";
        batch.ringExtension1 = "8010";
        const auto known = [&console](const QString &n) {
            for (int p = 1; p <= 256; ++p)
                if (console.board().extensionNumber(p) == n)
                    return true;
            return false;
        };
        const BatchPlan plan = planTrunkBatch(batch, tmp.db(), known);
        QVERIFY(plan.refusal.isEmpty());
        const auto send = [&console](const QString &hex) { console.link().SendHex(hex); };
        QVERIFY(applyBatch(plan, tmp.db(), send, nullptr));

        // Then trunk by trunk through the grid.
        TrunkGridModel grid(tmp.db());
        QVERIFY(grid.reload());
        AckWait ack(console.dispatcher(), &console.link(), std::make_unique<ManualTicks>());
        TrunkSetters setters(tmp.db(), grid, ack, send, console.board());
        op.inputs << "4" << "1795" << "8005" << "8006" << "8007" << "8003";
        setters.SetWxqz(2);                  // trunk 3 group 4
        setters.SetWxip(2);                  // trunk 3 IP 1795
        setters.SetXNZJ(1, G::Xunizongji1);  // trunk 2 virtual operators 8005, 8006
        setters.SetXNZJ(1, G::Xunizongji2);
        setters.SetZXFJ(19, G::Zx1);         // trunk 20 dedicated line 8007
        setters.SetZXFJ(1, G::Zx1);          // trunk 2 dedicated line 8003
        setters.SetWxz(4);                   // trunk 5 back to computer duty
        setters.Setwxh(0);                   // trunk 1 off
        setters.Setwxh(9);                   // trunk 10 off
        op.answer = [](const QString &) { return MsgResult::Yes; };
        setters.SetQXIP(6);                  // trunk 7 IP cancelled
        // The link keeps the order: once the last command is in, all are.
        QTRY_VERIFY(heard.contains("EE230B44A70CEB"));
        QCOMPARE(heard.mid(heard.indexOf("EE230B4517900CEB")),
                 QStringList({ "EE230B4517900CEB", "EE230B110CEB", "EE230B38200CEB", "EE230B158A1A0CEB",
                               "EE230B160CEB", "EE230B38A3400CEB", "EE230B44A317950CEB", "EE230B22A28AA50CEB",
                               "EE230B22A28AA60CEB", "EE230B322A8AA70CEB", "EE230B32A28AA30CEB",
                               "EE230B1AA50CEB", "EE230B41234567800CEB", "EE230B42134567800CEB",
                               "EE230B44A70CEB" }));
        QVERIFY(op.inputs.isEmpty());
        QVERIFY(op.shown.filter("warning:").isEmpty());
        QCOMPARE(exchange.state().ringExtensions[0], QStringLiteral("8010"));
        QCOMPARE(exchange.state().trunks[3].group, 4);
        QCOMPARE(exchange.state().trunks[7].ipPrefix, QString());
        QCOMPARE(exchange.state().trunks[9].ipPrefix, QStringLiteral("1790"));
        // What the console wrote as it went is what the exchange now holds.
        QCOMPARE(fromDatabase(tmp.db()), fromSim(exchange.state()));

        // Forget it all, fetch, and the reports bring it back.
        QVERIFY(tmp.db().exec("update trk set \"on\"='?', hurutype='?', specgroup=-1, xunizongji1='0', "
                              "xunizongji2='0', xunizongji3='0', xunizongji4='0', zx1='0', zx2='0', zx3='0', "
                              "zx4='0', fahaotype='0'"));
        console.fetchParameters();
        QTRY_COMPARE(fromDatabase(tmp.db()), fromSim(exchange.state()));
        console.shutdown();
    }
};

QTEST_GUILESS_MAIN(TestE2eTrunks)
#include "test_e2e_trunks.moc"
