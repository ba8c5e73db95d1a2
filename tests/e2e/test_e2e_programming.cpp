#include "processes.h"

#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "monitor/console.h"
#include "programming/ackwait.h"
#include "programming/batchsettings.h"
#include "programming/extensiongrid.h"
#include "programming/extensionsetters.h"
#include "programming/inputbox.h"
#include "sim/exchangestate.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

// Programming the exchange end to end: the console core sets extension
// parameters on pbxsim through the setters and the batch, the database is
// then spoilt, and the headless console fetches the parameters. Afterwards
// the database must hold what pbxsim holds, worked out by replaying every
// command pbxsim logged on its own state model.
class TestE2eProgramming : public QObject {
    Q_OBJECT

private slots:
    void fetchBringsTheDatabaseInLineWithTheExchange()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        RunningProcess sim("pbxsim");
        QVERIFY(sim.start({ "--port", "0", "--alive-interval", "0", "--log", folder + "/sim.log" }));
        const int port = sim.waitForLine("listening on").section(' ', 2, 2).toInt();
        QVERIFY(port > 0);
        writeSettings(
            folder, QString("[端口]\n串口=99\n网口=127.0.0.1\n网口端口=%1\n[字头]\n字头8=3\n").arg(port));

        QStringList sent;
        ProgramFolder::set(folder);
        QVERIFY(ConnectDatabase());
        {
            QStringList answers;
            setMsgPresenter([](MsgKind, const QString&, const QString&) { return MsgResult::Yes; });
            setInputPresenter([&answers](const QString&, const QString&) -> std::optional<QString> {
                return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
            });
            Console console(Database::shared());
            console.link().open(Settings());
            QTRY_COMPARE_WITH_TIMEOUT(console.link().state(), LinkState::Connected, 10000);
            const auto send = [&](const QString& hex) {
                sent << hex;
                console.link().SendHex(hex);
            };

            // Every extension first, then single ones.
            BatchFields batch;
            batch.classB = "2";
            batch.talkLimit = "7";
            batch.group = "1";
            QVERIFY(
                applyBatch(planBatch(batch, Database::shared()), Database::shared(), send, &console.board()));

            ExtensionGridModel grid(Database::shared());
            QVERIFY(grid.reload());
            AckWait ack(console.dispatcher(), &console.link());
            ExtensionSetters setters(Database::shared(), grid, ack, send, &console.board());
            answers << "801";
            setters.SetFJH(2); // port 3
            answers << "5"
                    << "0"
                    << "12";
            setters.SetJB(11, false); // port 12: class A 5
            setters.SetJB(11, true); //          class B 0
            setters.SetJB(12, true); // port 13: class B 12
            answers << "45"
                    << "0";
            setters.SetHuchu(19); // port 20: 45 minutes
            setters.SetHuchu(20); // port 21: cancelled
            setters.SetCJ(6); // port 7: 直拨 -> 拨0
            setters.SetCJ(7); // port 8: 直拨 -> 拨0
            setters.SetCJ(7); //         and back to 直拨
            answers << "4"
                    << "6"
                    << "3"
                    << "0"
                    << "9";
            setters.SetFZ(29); // port 30: group 4
            setters.SetFJZX(39); // port 40: trunk 6
            setters.SetFJZX(40); // port 41: trunk 3
            setters.SetFJZX(41); // port 42: 0 clears them all
            setters.SetFJZX(49); // port 50: trunk 9
            QVERIFY(answers.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").join(';').contains(sent.join(';')), 15000);
        }
        setInputPresenter(nullptr);
        setMsgPresenter(nullptr);
        // Spoil what the fetch reports. Ports 235 and 256 cannot be reported
        // one by one (their port byte reads EB and 00), so they keep theirs.
        QVERIFY(Database::shared().exec(
            "update yonghu set usernumber=1, \"level\"=9, levelb=9, huchushixian=99, wxfz=9, iszhibo='x' "
            "where part not in (235, 256)"));
        Database::shared().close();
        ProgramFolder::set(QString());

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--fetch-parameters", "--data-dir", folder }));
        // The last report of a fetch.
        QVERIFY(!console.waitForLine("received EA48", 30000).isEmpty());
        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);

        // What pbxsim holds: its state model fed with every command it logged.
        sim::ExchangeState exchange;
        const QStringList heard = simLog(folder + "/sim.log");
        QVERIFY(heard.contains("EE230BA234560CEB"));
        for (const QString& command : heard)
            exchange.apply(command);
        QCOMPARE(exchange.ext[3].number, QStringLiteral("801"));
        QCOMPARE(exchange.ext[50].dedicatedTrunk, 9);

        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e-programming");
        db.setDatabaseName(folder + "/switch.mdb");
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec("select part, usernumber, \"level\", levelb, huchushixian, wxfz, \"yue\", iszhibo "
                           "from yonghu order by part"));
            int rows = 0;
            while (q.next()) {
                const int part = q.value(0).toInt();
                const sim::Extension& e = exchange.ext[part];
                const QString row = QStringList { q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                    q.value(6).toString(), q.value(7).toString() }
                                        .join(',');
                const QString held = QStringList { e.number, QString::number(e.classA),
                    QString::number(e.classB), QString::number(e.talkLimit), QString::number(e.group),
                    QString::number(e.dedicatedTrunk),
                    e.direct ? QStringLiteral("直拨") : QStringLiteral("拨0") }
                                         .join(',');
                QVERIFY2(row == held,
                    qPrintable(QString("port %1: database %2, exchange %3").arg(part).arg(row, held)));
                ++rows;
            }
            QCOMPARE(rows, 256);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("e2e-programming");
    }
};

QTEST_GUILESS_MAIN(TestE2eProgramming)
#include "test_e2e_programming.moc"
