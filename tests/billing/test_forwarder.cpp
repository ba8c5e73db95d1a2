// The record forwarder over a real pty pair (socat): lines queue in order
// without waiting for the device, arrive whole, and drain before the port
// closes; hd.txt keeps every line in order.

#include "billing/forwarder.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "ptypair.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace pbx;

namespace {

// The forwarder writes to one end of a pty pair, the "printer" reads the
// other. The printer end is a plain descriptor, read only when the test says
// so (a QSerialPort would read it in the background).
class Printer
{
public:
    explicit Printer(const QTemporaryDir &dir)
        : pair(dir.filePath("forward-tty"), dir.filePath("printer-tty"))
    {
    }
    ~Printer()
    {
        if (printer >= 0)
            ::close(printer);
    }
    bool ready()
    {
        if (!pair.ready())
            return false;
        printer = ::open(QFile::encodeName(pair.second).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        return printer >= 0;
    }
    // What has arrived at the printer end so far.
    QByteArray readAll()
    {
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(printer, buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        return all;
    }

    PtyPair pair; // the forwarder's end first
    int printer = -1;
};

QByteArray line(int i)
{
    return QStringLiteral("T8%1,0205551234           ,2024-05-17 09:05:00  ,%2,0.6   ,1.8   ,01,00,D\n\r")
        .arg(i, 3, 10, QLatin1Char('0'))
        .arg(i % 1000, -6)
        .toLatin1();
}

QByteArray hdText(int from, int to)
{
    QByteArray all;
    for (int i = from; i < to; ++i)
        all += line(i) + "\r\n";
    return all;
}

} // namespace

class TestForwarder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QByteArray hdTxt() const
    {
        QFile f(m_dir.filePath("hd.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        ProgramFolder::set(m_dir.path());
        QFile::remove(m_dir.filePath("hd.txt"));
    }
    void cleanup() { ProgramFolder::set(QString()); }

    // The peer stops reading: forward() still returns at once with the
    // bytes queued, more than the pty pair can hold; once the peer reads,
    // every line arrives whole and in order and the port closes again.
    void queuesWhileThePeerStalls()
    {
        Printer pty(m_dir);
        QVERIFY2(pty.ready(), "socat is needed for the forwarding tests");
        Settings settings;
        settings.setForwardingPort("2");
        settings.setSerialDevice(2, pty.pair.first);
        RecordForwarder forwarder(settings);
        QVERIFY(forwarder.enabled());

        // About 160 KB: more than the two ptys and socat hold between them.
        const int lines = 2000;
        QByteArray expected;
        for (int i = 0; i < lines; ++i) {
            QVERIFY(forwarder.forward(QString::fromLatin1(line(i))));
            expected += line(i);
        }
        // Nothing has gone out yet: the calls did not wait for the device.
        QCOMPARE(forwarder.pendingBytes(), qint64(expected.size()));
        QCOMPARE(hdTxt(), hdText(0, lines));

        // Let the port write what the stalled peer's buffers take; the rest
        // stays queued and a further line queues behind it.
        QTest::qWait(300);
        const qint64 stalled = forwarder.pendingBytes();
        QVERIFY(stalled > 0);
        QVERIFY(forwarder.portOpen());
        QVERIFY(forwarder.forward(QString::fromLatin1(line(lines))));
        expected += line(lines);
        QCOMPARE(forwarder.pendingBytes(), stalled + line(lines).size());
        QCOMPARE(hdTxt(), hdText(0, lines + 1));

        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += pty.readAll()).size() >= expected.size(), 30000);
        QCOMPARE(received, expected);
        QCOMPARE(forwarder.pendingBytes(), qint64(0));
        QTRY_VERIFY(!forwarder.portOpen());

        // The next line opens the port again.
        QVERIFY(forwarder.forward(QString::fromLatin1(line(lines + 1))));
        QVERIFY(forwarder.portOpen());
        received.clear();
        QTRY_COMPARE((received += pty.readAll()), line(lines + 1));
    }

    // Lines still queued when the forwarder goes away are written before the
    // port closes; a line forwarded with keepOpen leaves the port open once
    // it has gone out.
    void closeDrainsTheQueue()
    {
        Printer pty(m_dir);
        QVERIFY2(pty.ready(), "socat is needed for the forwarding tests");
        Settings settings;
        settings.setForwardingPort("2");
        settings.setSerialDevice(2, pty.pair.first);

        QByteArray expected;
        {
            auto forwarder = std::make_unique<RecordForwarder>(settings);
            QVERIFY(forwarder->forward(QString::fromLatin1(line(0)), true));
            expected += line(0);
            QTRY_COMPARE(forwarder->pendingBytes(), qint64(0));
            QTest::qWait(50);
            QVERIFY(forwarder->portOpen());
            for (int i = 1; i < 20; ++i) {
                QVERIFY(forwarder->forward(QString::fromLatin1(line(i))));
                expected += line(i);
            }
            QVERIFY(forwarder->pendingBytes() > 0);
        }
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += pty.readAll()).size() >= expected.size(), 10000);
        QCOMPARE(received, expected);
        QCOMPARE(hdTxt(), hdText(0, 20));
    }

    // A port that cannot be opened: the line is reported as not sent, and
    // hd.txt (the owner's only) gets it all the same.
    void missingDeviceIsReported()
    {
        Settings settings;
        settings.setForwardingPort("3");
        settings.setSerialDevice(3, m_dir.filePath("no-such-tty"));
        RecordForwarder forwarder(settings);
        QVERIFY(!forwarder.forward(QString::fromLatin1(line(1))));
        QVERIFY(forwarder.errorText().contains(m_dir.filePath("no-such-tty")));
        QCOMPARE(hdTxt(), hdText(1, 2));
        QCOMPARE(QFileInfo(m_dir.filePath("hd.txt")).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(forwarder.pendingBytes(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestForwarder)
#include "test_forwarder.moc"
