/*
 * Runs the link over a real serial device, with the test playing the exchange at the far end of
 * the pty pair. Setup opens the console's side through PbxLink and the other through a plain
 * QSerialPort, whose input gathers in one buffer. The tests then write raw bytes or send commands
 * and wait for the result, since traffic in both directions needs the event loop. One test removes
 * the pair and creates it again to follow the link through loss and reopening.
 */
#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "link/serialtransport.h"

#include "linktestsupport.h"

#include <QFileInfo>
#include "ptypair.h"
#include <QSerialPort>
#include <QtTest>

using namespace pbx;

// The exchange's end of the line is the other side of a socat pty pair.
class TestSerialLink : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The order matters: the pty names live in this folder, and the pair must exist before the
        // link opens its device.
        m_folder = std::make_unique<LinkTestFolder>();
        m_pty = std::make_unique<PtyPair>(m_folder->path() + QStringLiteral("/console-tty"),
                                          m_folder->path() + QStringLiteral("/exchange-tty"));
        QVERIFY2(m_pty->ready(), "socat is needed for the serial tests");

        Settings s;
        s.setSerialPort(QStringLiteral("1"));
        s.setSerialDevice(1, m_pty->first);
        m_link = std::make_unique<PbxLink>();
        // Attached before opening so that the dispatcher is in place for the first bytes.
        m_link->attach(m_dispatcher);
        m_link->open(s);
        QVERIFY(m_folder->boxes.isEmpty());
        QCOMPARE(m_link->state(), LinkState::Connected);

        m_peer = std::make_unique<QSerialPort>(m_pty->second);
        QVERIFY(m_peer->open(QIODevice::ReadWrite));
        m_received.clear();
        // A read may bring part of a command, so the bytes are appended and compared as a whole.
        connect(m_peer.get(), &QSerialPort::readyRead, this, [this] { m_received += m_peer->readAll(); });
    }
    void cleanup()
    {
        // Both ends are closed before the pair goes, and the folder goes last because the device
        // names lie in it.
        m_peer.reset();
        m_link.reset();
        m_pty.reset();
        m_folder.reset();
    }

    void receivesMessagesAndAnswersThePoll()
    {
        QSignalSpy messages(m_link.get(), &PbxLink::messageReceived);
        // On a serial line every EB ends a message, so the second EB in a row is a message of its
        // own. The seven bytes give EA4101EB, EB and EA60EB.
        m_peer->write(QByteArray::fromHex("EA4101EBEBEA60EB"));
        QTRY_COMPARE(messages.count(), 3);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("EA4101EB"));
        QCOMPARE(messages[1][0].toString(), QStringLiteral("EB"));
        QCOMPARE(messages[2][0].toString(), QStringLiteral("EA60EB"));
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE67EB"));
    }

    void commandsGoOutInOrder()
    {
        SerialTransport *serial = m_link->serialTransport();
        // The spy exists before the first send, so the signal cannot be missed.
        QSignalSpy drained(serial, &SerialTransport::drained);
        QCOMPARE(m_link->SendHex(QStringLiteral("EE 64 EB")), SendResult::Sent);
        // The odd digit is dropped and the single byte EE goes out, visible between the two full
        // commands below.
        QCOMPARE(m_link->SendHex(QStringLiteral("EE6")), SendResult::Sent);
        QCOMPARE(m_link->SendHex(QStringLiteral("EE230B75A1000CEB")), SendResult::Sent);
        // The first one is on its way, the others wait their turn.
        QCOMPARE(serial->pendingCommands(), 3);
        QVERIFY(drained.wait(10000));
        QCOMPARE(serial->pendingCommands(), 0);
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE64EB" "EE" "EE230B75A1000CEB"));
    }

    // The exit and close commands are the last thing given before the line
    // is let go; closing must not swallow them.
    void closeSendsWhatIsQueued()
    {
        m_link->SendHex(QStringLiteral("EE64EB"));
        m_link->SendHex(QStringLiteral("EE230B75A1000CEB"));
        // Called without a turn of the event loop after the sends, so both commands may still be
        // waiting at this point.
        m_link->close();
        QCOMPARE(m_link->state(), LinkState::Closed);
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE64EB" "EE230B75A1000CEB"));
    }

    void tooLongCommandSendsNothing()
    {
        // This is 50002 bytes, one above the limit. The command is refused whole, not cut to
        // length.
        QCOMPARE(m_link->SendHex(QString(2 * 50002, QLatin1Char('A'))), SendResult::Refused);
        QCOMPARE(m_link->serialTransport()->pendingCommands(), 0);
    }

    void vanishedDeviceIsOpenedAgain()
    {
        QSignalSpy states(m_link.get(), &PbxLink::stateChanged);
        m_peer.reset();
        m_pty.reset(); // the cable is pulled
        QTRY_COMPARE(m_link->state(), LinkState::Closed);
        // The loss is reported as one change, although the device stays away.
        QCOMPARE(states.count(), 1);
        // The device is opened again when it is back: meanwhile commands are
        // held in order, and go out once it opens.
        QCOMPARE(m_link->SendHex(QStringLiteral("EE64EB")), SendResult::Queued);
        // Unlike SendHex, sendNow does not hold a command for later, so the backlog below counts
        // one.
        QCOMPARE(m_link->sendNow(QStringLiteral("EE67EB")), SendResult::Dropped);
        QCOMPARE(m_link->backlogSize(), 1);
        QCOMPARE(m_link->serialTransport()->pendingCommands(), 0);
        // Short delays keep the wait for the next attempt small.
        m_link->serialTransport()->setRetryDelays(20, 80);
        // The same names are used again, because the link looks for the device path it was given
        // at open.
        m_pty = std::make_unique<PtyPair>(m_folder->path() + QStringLiteral("/console-tty"),
                                          m_folder->path() + QStringLiteral("/exchange-tty"));
        QVERIFY(m_pty->ready());
        m_peer = std::make_unique<QSerialPort>(m_pty->second);
        QVERIFY(m_peer->open(QIODevice::ReadWrite));
        m_received.clear();
        connect(m_peer.get(), &QSerialPort::readyRead, this, [this] { m_received += m_peer->readAll(); });
        QTRY_COMPARE_WITH_TIMEOUT(m_link->state(), LinkState::Connected, 20000);
        // An exact match shows that the held command went out once and the dropped one did not
        // follow.
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE64EB"));
        QCOMPARE(m_link->backlogSize(), 0);
    }

private:

    std::unique_ptr<LinkTestFolder> m_folder;
    std::unique_ptr<PtyPair> m_pty;
    // Shared by all tests and declared before the link, so it outlives the link attached to it.
    Dispatcher m_dispatcher;
    std::unique_ptr<PbxLink> m_link;
    std::unique_ptr<QSerialPort> m_peer;
    QByteArray m_received; // everything the exchange's end has read
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
