#include "core/clock.h"
#include "core/settings.h"
#include "app/console.h"
#include "programming/ackwait.h"
#include "programming/trunkgrid.h"
#include "programming/trunksetters.h"

#include "db/tempdb.h"
#include "manualticks.h"

using namespace pbx;

// The billing type of the trunk grid switches the console's running billing:
// the next call is priced by polarity reversal or by the delay at once.
class TestTrunkBilling : public QObject {
    Q_OBJECT
private slots:
    void toggleRepricesTheNextCall()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QDateTime now(QDate(2024, 5, 17), QTime(9, 0, 0));
        Clock::setOverride([&now] { return now; });
        Console console(tmp.db());
        QVERIFY(console.loadExtensionLists());
        console.setBillingDelay(10);
        TrunkGridModel grid(tmp.db());
        QVERIFY(grid.reload());
        AckWait ack(console.dispatcher(), nullptr, std::make_unique<ManualTicks>());
        QStringList sent;
        TrunkSetters setters(
            tmp.db(), grid, ack, [&sent](const QString& hex) { sent << hex; }, console.board(),
            [&console](bool reversal) { console.setReversalMode(reversal); });

        // A 100-second call on trunk 3 from port 1; its record's seconds.
        const auto call = [&] {
            console.dispatcher().Chuli("EA150103EB");
            for (const char* digit : { "EA16030AEB", "EA160302EB", "EA160301EB" })
                console.dispatcher().Chuli(digit);
            now = now.addSecs(100);
            console.tmr1Timer();
            console.dispatcher().Chuli("EA1703EB");
            now = now.addSecs(60);
            return scalarOf("select usetime from huadan order by endtime desc").toInt();
        };

        QCOMPARE(call(), 90); // by delay: 100 - 10
        setters.setWxj(2);
        QCOMPARE(sent, QStringList { "EE230B75100CEB" });
        QVERIFY(console.reversalMode());
        QCOMPARE(call(), 12); // reversal without a reversal report: 100 - 88
        setters.setWxj(2);
        QVERIFY(!console.reversalMode());
        QCOMPARE(call(), 90);
        Clock::setOverride(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestTrunkBilling)
#include "test_trunkbilling.moc"
