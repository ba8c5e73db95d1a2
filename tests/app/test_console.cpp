#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "ptypair.h"

#include "core/clock.h"
#include "core/settings.h"
#include "link/serialtransport.h"
#include "link/tcptransport.h"
#include "app/console.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace pbx;

// The console against a plain TCP peer on loopback: start-up commands in
// order, the lamp, the poll reply and the closing command.
class TestConsole : public QObject
{
    Q_OBJECT

    static void writeGrade(const QString &path)
    {
        QFile grade(path);
        QVERIFY(grade.open(QIODevice::WriteOnly));
        grade.write("80013\r\n");
    }
    // The first line of the level drop file as it stands.
    static QByteArray gradeLine(const QString &path)
    {
        QFile grade(path);
        if (!grade.open(QIODevice::ReadOnly))
            return QByteArray();
        return grade.readLine().trimmed();
    }

private slots:
    void startUpTalkAndClose()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        Settings settings;
        pointLinkAtLoopback(server.serverPort());
        settings.setDelayLocal("0");
        settings.setBillingMode("反极");
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 19), QTime(23, 59, 59)); }); // a Sunday

        Console console(tmp.db());
        QSignalSpy status(&console, &Console::linkStatusChanged);
        QVERIFY(console.start());
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("通讯模式［网络联接］127.0.0.1（正在联接）"));
        QCOMPARE(console.billingDelay(), 10);
        QVERIFY(console.reversalMode());
        QCOMPARE(console.board().extensionNumber(256), QStringLiteral("8256"));
        QCOMPARE(console.board().lamp(), LampColor::Red);

        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        QByteArray received;
        // The start-up commands wait for the connection, then go out in order.
        const QByteArray startup = QByteArray::fromHex("EE230B85124051970CEB" "EE230B852235900CEB"
                                                       "EE63EBEE6AEBEE21EBEE66EBEE21EBEE66EB" "EE230B75100CEB");
        QTRY_COMPARE((received += peer->readAll()), startup);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("通讯模式［网络联接］127.0.0.1"));
        peer->write(QByteArray::fromHex("EA5FEBEA60EB"));
        QTRY_COMPARE(console.board().lamp(), LampColor::Lime);
        QTRY_VERIFY((received += peer->readAll()).contains(QByteArray::fromHex("EE67EB")));
        console.shutdown();
        QTRY_VERIFY((received += peer->readAll()).contains(QByteArray::fromHex("EE230B75A1000CEB")));
        QCOMPARE(received.count(QByteArray::fromHex("EE67EB")), 1);
        Clock::setOverride(nullptr);
    }

    // The exchange's module is unreachable for a while (here: at start-up and
    // again later). Whatever falls due meanwhile waits; every connection
    // starts with the start-up commands; the status bar follows the lamp.
    void linkDownAndBack()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close(); // not listening yet
        pointLinkAtLoopback(port);
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 5, 0)); });
        const QByteArray startup = QByteArray::fromHex("EE230B85124051750CEB" "EE230B852090500CEB"
                                                       "EE63EBEE6AEBEE21EBEE66EBEE21EBEE66EB" "EE230B75100CEB");
        const QByteArray level = QByteArray::fromHex("EE230B618AA1300CEB"); // 8001 to class 3

        Console console(tmp.db());
        QSignalSpy status(&console, &Console::linkStatusChanged);
        QSignalSpy lost(&console, &Console::linkLost);
        QSignalSpy restored(&console, &Console::linkRestored);
        QVERIFY(console.start());
        console.link().tcpTransport()->setRetryDelays(10, 40);

        // A level drop file waits while the link is down: nothing is applied,
        // held or marked done.
        const int levelBefore = tmp.db().scalar("select \"level\" from yonghu where usernumber=8001").toInt();
        writeGrade(tmp.file("Grade.txt"));
        console.tmr1Timer();
        QCOMPARE(tmp.db().scalar("select \"level\" from yonghu where usernumber=8001").toInt(), levelBefore);
        QCOMPARE(console.link().backlogSize(), 0);
        QCOMPARE(gradeLine(tmp.file("Grade.txt")), QByteArray("80013"));

        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 20000);
        QTcpSocket *peer = server.nextPendingConnection();
        QByteArray received;
        QTRY_VERIFY((received += peer->readAll()).startsWith(startup));
        // Acted on once the command can go out, and only then marked done.
        console.tmr1Timer();
        console.tmr1Timer();
        QTRY_COMPARE((received += peer->readAll()), startup + level);
        QCOMPARE(tmp.db().scalar("select \"level\" from yonghu where usernumber=8001").toInt(), 3);
        QCOMPARE(gradeLine(tmp.file("Grade.txt")), QByteArray("80013OK"));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("通讯模式［网络联接］127.0.0.1"));
        QCOMPARE(lost.count(), 0);
        QCOMPARE(restored.count(), 0);
        peer->write(QByteArray::fromHex("EA5FEB"));
        QTRY_COMPARE(console.board().lamp(), LampColor::Lime);

        // The line drops: red lamp, and the status bar no longer says the
        // link is there.
        server.close();
        peer->abort();
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(console.board().lamp(), LampColor::Red);
        QVERIFY(status.last().at(0).toString() != QStringLiteral("通讯模式［网络联接］127.0.0.1"));
        QVERIFY(status.last().at(0).toString().startsWith(QStringLiteral("通讯模式［网络联接］127.0.0.1（")));

        // Back: the exchange is greeted again, with the clock of now.
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 19), QTime(23, 59, 59)); });
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 20000);
        peer = server.nextPendingConnection();
        received.clear();
        const QByteArray again = QByteArray::fromHex("EE230B85124051970CEB" "EE230B852235900CEB"
                                                     "EE63EBEE6AEBEE21EBEE66EBEE21EBEE66EB" "EE230B75100CEB");
        QTRY_COMPARE((received += peer->readAll()), again);
        QCOMPARE(restored.count(), 1);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("通讯模式［网络联接］127.0.0.1"));
        console.shutdown();
        QCOMPARE(lost.count(), 1);
        Clock::setOverride(nullptr);
    }

    // The same over the serial line, whose device is missing at start (an
    // adapter not plugged in yet), appears, vanishes and appears again: it is
    // opened each time it is there, every open starts with the start-up
    // commands, and a level change that fell due while it was missing goes
    // out once, after the first open, and is only then marked done.
    void serialDeviceMissingAndBack()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        const QString consoleEnd = tmp.file("console-tty");
        const QString exchangeEnd = tmp.file("exchange-tty");
        Settings settings;
        settings.setSerialPort(QStringLiteral("1"));
        settings.setSerialDevice(1, consoleEnd);
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 5, 0)); });
        const QByteArray startup = QByteArray::fromHex("EE230B85124051750CEB" "EE230B852090500CEB"
                                                       "EE63EBEE6AEBEE21EBEE66EBEE21EBEE66EB" "EE230B75100CEB");
        const QByteArray level = QByteArray::fromHex("EE230B618AA1300CEB");

        Console console(tmp.db());
        QSignalSpy lost(&console, &Console::linkLost);
        QSignalSpy restored(&console, &Console::linkRestored);
        QVERIFY(console.start());
        QVERIFY(console.link().serialTransport());
        console.link().serialTransport()->setRetryDelays(20, 80);
        QCOMPARE(console.link().state(), LinkState::Closed);
        QCOMPARE(console.board().lamp(), LampColor::Red);

        writeGrade(tmp.file("Grade.txt"));
        console.tmr1Timer();
        QCOMPARE(gradeLine(tmp.file("Grade.txt")), QByteArray("80013"));
        QCOMPARE(console.link().backlogSize(), 0);

        QByteArray received;
        {
            PtyPair pty(consoleEnd, exchangeEnd);
            QVERIFY2(pty.ready(), "socat is needed for the serial tests");
            QSerialPort peer(exchangeEnd);
            QVERIFY(peer.open(QIODevice::ReadWrite));
            QTRY_COMPARE_WITH_TIMEOUT(console.link().state(), LinkState::Connected, 20000);
            console.tmr1Timer();
            console.tmr1Timer();
            QTRY_COMPARE_WITH_TIMEOUT((received += peer.readAll()), startup + level, 20000);
            QCOMPARE(gradeLine(tmp.file("Grade.txt")), QByteArray("80013OK"));
            QCOMPARE(tmp.db().scalar("select \"level\" from yonghu where usernumber=8001").toInt(), 3);
            peer.write(QByteArray::fromHex("EA5FEB"));
            QTRY_COMPARE(console.board().lamp(), LampColor::Lime);
        } // the device vanishes

        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 20000);
        QCOMPARE(console.board().lamp(), LampColor::Red);
        // Back again: greeted again, the level change not repeated.
        {
            PtyPair pty(consoleEnd, exchangeEnd);
            QVERIFY2(pty.ready(), "socat is needed for the serial tests");
            QSerialPort peer(exchangeEnd);
            QVERIFY(peer.open(QIODevice::ReadWrite));
            QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
            received.clear();
            console.tmr1Timer();
            QTRY_COMPARE_WITH_TIMEOUT((received += peer.readAll()), startup, 20000);
            QTest::qWait(300);
            QCOMPARE((received += peer.readAll()), startup);
            console.shutdown();
        }
        Clock::setOverride(nullptr);
    }

    // A missed call's release names its caller, without the trailing C, as
    // the last caller number the customer window starts with.
    void releaseUpdatesLastCaller()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        Console console(tmp.db());
        QVERIFY(console.loadExtensionLists());
        console.dispatcher().Chuli("EA18040105EB");
        console.board().slot(4)->callerNumber = "15C";
        console.dispatcher().Chuli("EA1704EB");
        QCOMPARE(console.incoming().lastCallerNumber(), QStringLiteral("15"));
        QCOMPARE(tmp.db().scalar("select calling from laidian where ldlx = ?", { "未接来电" }).toString(), QStringLiteral("15"));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
