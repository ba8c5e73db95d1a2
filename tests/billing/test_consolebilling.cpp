#include "db/tempdb.h"
#include "loopbackexchange.h"

#include "core/clock.h"
#include "core/settings.h"
#include "app/console.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace pbx;

// A whole outgoing call through the console's dispatcher: seizure, digits,
// the one-second tick and the release that stores the record.
class TestConsoleBilling : public QObject
{
    Q_OBJECT
private slots:
    void outgoingCallIsStored()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        Settings settings;
        // listen() was given no port number, so the system picks a free one; it is known only now
        // and must be set before the console starts.
        pointLinkAtLoopback(server.serverPort());
        QDateTime now(QDate(2024, 5, 17), QTime(9, 0, 0));
        // The lambda holds a reference to the local variable, so changing now moves the console's
        // clock at once. The override is removed at the end because now dies with the test.
        Clock::setOverride([&now] { return now; });

        Console console(tmp.db());
        QVERIFY(console.start());
        QVERIFY(console.tmr1().isActive());
        QCOMPARE(console.tmr1().interval(), 1000);
        for (const char *code : { "EA17", "EA62", "EA69" })
            QVERIFY(console.dispatcher().hasHandler(code));
        QSignalSpy reloads(&console, &Console::recordsChanged);

        console.dispatcher().Chuli("EA150103EB"); // port 1 (8001) seizes trunk 3
        // One message per digit: the byte after trunk 03 is the digit, with 0A standing for 0, so
        // 0A, 02, 01 dial 021.
        for (const char *digit : { "EA16030AEB", "EA160302EB", "EA160301EB" })
            console.dispatcher().Chuli(digit); // 021
        // 75 seconds pass without waiting; the first 10 are the billing delay, which leaves 65 to
        // charge.
        now = now.addSecs(75);
        console.tmr1Timer();
        QCOMPARE(console.board().slot(3)->billableSeconds, 65);
        console.dispatcher().Chuli("EA1703EB");

        QCOMPARE(reloads.count(), 1);
        auto q = tmp.db().query("select calling, calledno, usetime, totalfee, \"type\" from huadan");
        QVERIFY(q && q->next());
        QCOMPARE(q->value(0).toString(), QStringLiteral("8001"));
        QCOMPARE(q->value(1).toString(), QStringLiteral("021"));
        QCOMPARE(q->value(2).toInt(), 65);
        QCOMPARE(q->value(3).toDouble(), 0.6);
        QCOMPARE(q->value(4).toInt(), 3);
        console.shutdown();
        Clock::setOverride(nullptr);
    }

    // The exchange goes away while a call is in charge and lines are shown:
    // the call is stored as far as it was counted, marked, and the board is
    // empty until the exchange reports again.
    void linkDropStoresTheCallInChargeAndEmptiesTheBoard()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        pointLinkAtLoopback(server.serverPort());
        QDateTime now(QDate(2024, 5, 17), QTime(9, 0, 0));
        Clock::setOverride([&now] { return now; });
        Console console(tmp.db());
        QVERIFY(console.start());
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *exchange = server.nextPendingConnection();
        // The console's side must be connected before the test cuts the line, or there would be no
        // established link to lose.
        QTRY_COMPARE(console.link().state(), LinkState::Connected);

        console.dispatcher().Chuli("EA1001EB");
        console.dispatcher().Chuli("EA150103EB");
        console.dispatcher().Chuli("EA16030AEB"); // 0
        console.dispatcher().Chuli("EA1805010308EB"); // 138 rings on trunk 5
        now = now.addSecs(75);
        console.tmr1Timer();
        // The drop reaches the console only through the event loop, so the next check polls for
        // the record.
        exchange->abort();
        QTRY_COMPARE(tmp.db().scalar("select count(*) from huadan").toInt(), 1);

        auto q = tmp.db().query("select calling, calledno, usetime, addr, totalfee from huadan");
        QVERIFY(q && q->next());
        QCOMPARE(q->value(0).toString(), QStringLiteral("8001"));
        QCOMPARE(q->value(1).toString(), QStringLiteral("0"));
        QCOMPARE(q->value(2).toInt(), 65);
        QCOMPARE(q->value(3).toString(), QStringLiteral("系统自认[断线]"));
        QCOMPARE(q->value(4).toDouble(), 0.6);
        // Trunk 5 was only ringing, so it leaves no record; the call on trunk 3 is the single row.
        QVERIFY(!q->next());
        for (int k = 1; k <= Board::ButtonCount; ++k)
            QVERIFY(console.board().buttonCaption(k).isEmpty());
        QVERIFY(console.board().extensionCell(1).isEmpty());
        QVERIFY(console.board().trunkCell(3).isEmpty() && console.board().trunkCell(5).isEmpty());
        QVERIFY(!console.board().slot(3)->busy() && !console.board().slot(5)->busy());
        console.shutdown();
        Clock::setOverride(nullptr);
    }

    // Only a 0 read from the settings file at start means 10; a delay set
    // while the program runs applies as entered, 0 included.
    void delaySetWhileRunningAppliesAsEntered()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QDateTime now(QDate(2024, 5, 17), QTime(9, 0, 0));
        Clock::setOverride([&now] { return now; });
        Console console(tmp.db());
        // start() is not called here, so no server is needed and the test supplies the tick
        // itself.
        QVERIFY(console.loadExtensionLists());
        console.setBillingDelay(0);
        QCOMPARE(console.billingDelay(), 0);
        QCOMPARE(console.configuredDelay(), 0);
        console.dispatcher().Chuli("EA150103EB");
        console.dispatcher().Chuli("EA16030AEB");
        // 5 seconds tell the two delays apart: with 0 all 5 are billable, while a delay of 10
        // would not have run out yet.
        now = now.addSecs(5);
        console.tmr1Timer();
        QCOMPARE(console.board().slot(3)->billableSeconds, 5);
        Clock::setOverride(nullptr);
    }
};

// The guiless main still provides the event loop that the sockets and QTRY checks depend on,
// without needing a display.
QTEST_GUILESS_MAIN(TestConsoleBilling)
#include "test_consolebilling.moc"
