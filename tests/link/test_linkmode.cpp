/*
 * Checks how stored settings decide between the serial and the network link, and what the link
 * then reports. Each test writes settings into a temporary program folder, then either asks the
 * mode and status functions directly or opens a PbxLink and inspects its transport. No exchange is
 * needed, as the states checked are those right after opening, closing or a failed open.
 */
#include "core/ini.h"
#include "core/settings.h"
#include "link/pbxlink.h"
#include "link/serialtransport.h"
#include "link/tcptransport.h"

#include "linktestsupport.h"

#include <QtTest>

using namespace pbx;

class TestLinkMode : public QObject
{
    Q_OBJECT
private slots:
    void modeAndStatusText_data()
    {
        QTest::addColumn<QString>("port");    // [端口] 串口; null: missing
        QTest::addColumn<QString>("address"); // [端口] 网口; null: missing
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("status");
        // A missing port gives serial mode with COM1 as the name shown. Otherwise the stored text
        // is shown unchanged, be it 3 or COM2.
        QTest::newRow("missing") << QString() << QString() << false << QStringLiteral("通讯模式［串口］COM1");
        QTest::newRow("port 3") << "3" << QString() << false << QStringLiteral("通讯模式［串口］3");
        QTest::newRow("COM2") << "COM2" << QString() << false << QStringLiteral("通讯模式［串口］COM2");
        // The missing address is replaced by a default, which appears in the status text.
        QTest::newRow("99 without address") << "99" << QString() << true
                                            << QStringLiteral("通讯模式［网络联接］10.1.1.10");
        QTest::newRow("99 with address") << "99" << "192.168.0.7" << true
                                         << QStringLiteral("通讯模式［网络联接］192.168.0.7");
        // The port is matched as text, not as a number: 099 equals 99 in value but stays serial.
        QTest::newRow("099 is serial") << "099" << QString() << false << QStringLiteral("通讯模式［串口］099");
    }
    void modeAndStatusText()
    {
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(bool, network);
        QFETCH(QString, status);
        LinkTestFolder folder;
        Settings s;
        // A null string leaves the key unwritten, so the default is what gets tested; writing an
        // empty value would be a different case.
        if (!port.isNull())
            s.setSerialPort(port);
        if (!address.isNull())
            s.setNetworkAddress(address);
        QCOMPARE(linkModeFromSettings(s) == LinkMode::Network, network);
        QCOMPARE(linkStatusText(s), status);
    }

    // The exchange polls every few seconds; how long it may stay silent is
    // an optional setting, 0 for an exchange that does not poll.
    void silenceTimeoutFromSettings_data()
    {
        QTest::addColumn<QString>("value"); // [端口] 静默秒; null: missing
        QTest::addColumn<int>("ms");
        QTest::newRow("missing") << QString() << 30000;
        // The setting is in seconds and the transport's value in milliseconds, so 12 becomes
        // 12000. Zero is kept as off, while negative or unreadable values fall back to the 30
        // seconds of a missing key.
        QTest::newRow("12 s") << "12" << 12000;
        QTest::newRow("off") << "0" << 0;
        QTest::newRow("negative") << "-5" << 30000;
        QTest::newRow("not a number") << "abc" << 30000;
    }
    void silenceTimeoutFromSettings()
    {
        QFETCH(QString, value);
        QFETCH(int, ms);
        LinkTestFolder folder;
        Settings s;
        // Port 99 selects network mode, so that open applies the timeout to the TCP transport read
        // below.
        s.setSerialPort(QStringLiteral("99"));
        s.setNetworkAddress(QStringLiteral("127.0.0.1"));
        if (!value.isNull())
            QVERIFY(WriteIni(s.file(), QStringLiteral("端口"), QStringLiteral("静默秒"), value));
        PbxLink link;
        link.open(s);
        QCOMPARE(link.tcpTransport()->silenceTimeout(), ms);
        QCOMPARE(link.tcpTransport()->connectTimeout(), TcpTransport::DefaultConnectTimeoutMs);
        // The event loop has not run since open, so the link still reports connecting, whether or
        // not anything listens on that address.
        QCOMPARE(linkStatusText(link.statusText(), link.state()),
                 QStringLiteral("通讯模式［网络联接］127.0.0.1（正在联接）"));
        link.close();
        QCOMPARE(linkStatusText(link.statusText(), link.state()), QStringLiteral("通讯模式［网络联接］127.0.0.1（已断开）"));
    }

    void serialDevicePath()
    {
        LinkTestFolder folder;
        Settings s;
        // Port numbers start at 1 and device numbers at 0, hence port 1 is ttyS0 and port 3 is
        // ttyS2. A device stored for a port replaces that rule.
        QCOMPARE(SerialTransport::devicePath(s, 1), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(SerialTransport::devicePath(s, 3), QStringLiteral("/dev/ttyS2"));
        s.setSerialDevice(3, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(SerialTransport::devicePath(s, 3), QStringLiteral("/dev/ttyUSB0"));
    }

    // A port that is no number or that cannot be opened leaves the console
    // without a link, told once. A device that is missing is tried again, so
    // what is sent meanwhile is held; a port that is no port is never opened
    // and sends go nowhere.
    void serialPortThatDoesNotOpen_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("sent");
        QTest::newRow("COM2") << "COM2" << int(SendResult::Dropped);
        QTest::newRow("zero") << "0" << int(SendResult::Dropped);
        QTest::newRow("missing device") << "5" << int(SendResult::Queued);
    }
    void serialPortThatDoesNotOpen()
    {
        QFETCH(QString, port);
        QFETCH(int, sent);
        LinkTestFolder folder;
        Settings s;
        s.setSerialPort(port);
        // This path lies in the fresh temporary folder and does not exist. Only the row with port
        // 5 uses it.
        s.setSerialDevice(5, folder.path() + QStringLiteral("/no-such-tty"));
        PbxLink link;
        link.open(s);
        QCOMPARE(link.mode(), LinkMode::Serial);
        // One box in the list means the user was told once, not again for a retry.
        QCOMPARE(folder.boxes, QStringList{QStringLiteral("串口不存在或被占用。")});
        QCOMPARE(link.state(), LinkState::Closed);
        QCOMPARE(int(link.SendHex(QStringLiteral("EE64EB"))), sent);
        // Nothing waits in the transport even when the result is Queued: a command held for a
        // closed line belongs to the link's backlog.
        QCOMPARE(link.serialTransport()->pendingCommands(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkMode)
#include "test_linkmode.moc"
