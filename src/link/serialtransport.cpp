/*
 * Sends commands over a serial line one at a time and reopens the device after a loss. send()
 * queues a command, writeNext() writes it, and the m_pace timer runs onPace() until the bytes are
 * out and a quiet wait has passed, which leads back to writeNext(). A failed open or a lost device
 * goes through retryLater() and onRetry() to openDevice() while m_wanted is set; close() clears it
 * and blocks while the queue is sent.
 */
#include "link/serialtransport.h"

#include "core/errorlog.h"
#include "core/messages.h"
#include "core/settings.h"

#include <QThread>

#include <algorithm>

#include <sys/ioctl.h>
#include <termios.h>

namespace pbx {

namespace {
constexpr int PaceMs = 200;
// With start and stop bit a byte takes ten bits, so 1200 baud carries 120 bytes a second; 100
// checks of 200 ms wait 20 s, enough for about 2400 bytes.
constexpr int MaxDrainChecks = 100;
} // namespace

SerialTransport::SerialTransport(QObject *parent)
    : Transport(parent)
{
    m_pace.setSingleShot(true);
    connect(&m_pace, &QTimer::timeout, this, &SerialTransport::onPace);
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        if (!bytes.isEmpty())
            emit bytesReceived(bytes);
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialTransport::onError);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SerialTransport::onRetry);
}

void SerialTransport::setRetryDelays(int firstMs, int maxMs)
{
    m_firstDelayMs = std::max(1, firstMs);
    m_maxDelayMs = std::max(m_firstDelayMs, maxMs);
    m_delayMs = m_firstDelayMs;
}

SerialTransport::~SerialTransport()
{
    // The port is a member and is destroyed after this body; cut off here, its signals cannot
    // reach a half-destroyed object.
    m_port.disconnect(this);
}

QString SerialTransport::devicePath(const Settings &settings, int portNumber)
{
    const QString configured = settings.serialDevice(portNumber);
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

bool SerialTransport::open(const Settings &settings)
{
    m_retry.stop();
    if (m_port.isOpen()) {
        close();
        QThread::msleep(50); // let the driver let go of the device
    }
    m_delayMs = m_firstDelayMs;
    m_outageLogged = false;

    bool ok = false;
    const int number = settings.serialPort(QStringLiteral("1")).trimmed().toInt(&ok);
    // Set after the close() above, which clears it. Text that is no number, or a number below 1,
    // leaves it false, and then nothing is retried.
    m_wanted = ok && number >= 1;
    ok = false;
    if (m_wanted) {
        m_port.setPortName(devicePath(settings, number));
        m_port.setBaudRate(QSerialPort::Baud1200);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        ok = openDevice();
    }
    if (!ok) {
        setState(LinkState::Closed);
        MsgInfo(QStringLiteral("串口不存在或被占用。"));
        if (m_wanted)
            retryLater();
        return false;
    }
    return true;
}

bool SerialTransport::openDevice()
{
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString reason = m_port.errorString();
        m_port.close();
        if (!m_outageLogged) {
            m_outageLogged = true;
            WriteErrorLog(QStringLiteral("serial port %1 cannot be opened (%2): tried again until it opens")
                              .arg(m_port.portName(), reason));
        }
        return false;
    }
    if (m_outageLogged)
        WriteErrorLog(QStringLiteral("serial port %1 open again").arg(m_port.portName()));
    m_outageLogged = false;
    m_delayMs = m_firstDelayMs;
    setState(LinkState::Connected);
    return true;
}

void SerialTransport::retryLater()
{
    if (!m_wanted)
        return;
    // With the default delays the waits run 1, 2, 4, 8, 16 and then 30 s, since 32 s is cut to the
    // maximum.
    m_retry.start(m_delayMs);
    m_delayMs = std::min(m_delayMs * 2, m_maxDelayMs);
}

void SerialTransport::onRetry()
{
    if (!m_wanted || m_port.isOpen())
        return;
    if (!openDevice())
        retryLater();
}

void SerialTransport::close()
{
    // Cleared first: if the device fails while finishPending() writes, onError() calls
    // retryLater(), which then does nothing.
    m_wanted = false;
    m_retry.stop();
    m_pace.stop();
    if (m_port.isOpen()) {
        finishPending();
        m_port.close();
    }
    m_queue.clear();
    m_busy = false;
    setState(LinkState::Closed);
}

void SerialTransport::finishPending()
{
    // The last commands (exit, close) are given just before the console lets
    // go of the line, so what still waits goes out now, paced as usual. This
    // blocks, but only while the link is being closed.
    for (;;) {
        // No event loop runs here, so waitForBytesWritten() has to move Qt's buffer to the driver;
        // after that only sleeping is left. An error may close the port through onError(), hence
        // the repeated isOpen() tests.
        for (int i = 0; i < MaxDrainChecks && m_port.isOpen() && unsentBytes() > 0; ++i) {
            if (m_port.bytesToWrite() > 0)
                m_port.waitForBytesWritten(PaceMs);
            else
                QThread::msleep(PaceMs);
        }
        if (m_queue.empty() || !m_port.isOpen())
            return;
        QThread::msleep(PaceMs);
        m_port.write(m_queue.front());
        m_queue.pop_front();
    }
}

void SerialTransport::send(const QByteArray &bytes)
{
    if (!m_port.isOpen() || bytes.isEmpty())
        return;
    m_queue.push_back(bytes);
    if (!m_busy)
        writeNext();
}

void SerialTransport::writeNext()
{
    if (m_queue.empty()) {
        m_busy = false;
        emit drained();
        return;
    }
    // Stays set through the quiet spell, so a send() in that time, or from a slot of
    // commandStarted, only queues.
    m_busy = true;
    const QByteArray bytes = m_queue.front();
    m_queue.pop_front();
    m_port.write(bytes);
    m_current = bytes;
    emit commandStarted(bytes);
    m_checks = 0;
    m_quiet = false;
    m_pace.start(PaceMs);
}

// Runs at least twice for each command: a short one is reported as written at 200 ms, and the next
// goes out at 400 ms.
void SerialTransport::onPace()
{
    if (!m_port.isOpen())
        return;
    if (m_quiet) {
        writeNext();
        return;
    }
    if (unsentBytes() > 0 && ++m_checks < MaxDrainChecks) {
        m_pace.start(PaceMs);
        return;
    }
    // Everything is out (or we gave up waiting): one more quiet spell.
    m_quiet = true;
    emit commandWritten(m_current);
    m_pace.start(PaceMs);
}

// Adds Qt's write buffer and the driver's output queue, because the first can be empty while the
// driver still has bytes to send.
qint64 SerialTransport::unsentBytes() const
{
    qint64 unsent = m_port.bytesToWrite();
    // Bytes the driver still holds for the line; a device that cannot tell
    // counts as empty.
    int queued = 0;
    if (m_port.handle() >= 0 && ::ioctl(m_port.handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        unsent += queued;
    return unsent;
}

void SerialTransport::onError(QSerialPort::SerialPortError error)
{
    // A vanished device cannot be used any more: a pulled USB adapter reports
    // a resource error, a hung-up line a read error on every poll (which
    // would spin if the port stayed open). The board shows the link closed.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        m_pace.stop();
        // m_busy stands for the command already taken off the queue: two waiting and one being
        // paced are logged as 3.
        if (!m_queue.empty() || m_busy)
            WriteErrorLog(QStringLiteral("serial port %1 lost with %2 command(s) not sent")
                              .arg(m_port.portName())
                              .arg(m_queue.size() + (m_busy ? 1 : 0)));
        m_queue.clear();
        m_busy = false;
        const bool wasOpen = m_port.isOpen();
        if (wasOpen)
            m_port.close();
        if (wasOpen && !m_outageLogged) {
            m_outageLogged = true;
            WriteErrorLog(QStringLiteral("serial port %1 lost (%2): reopened as soon as it is back")
                              .arg(m_port.portName(), m_port.errorString()));
        }
        setState(LinkState::Closed);
        // An error that arrives while the port is not open starts no retry here; open() and
        // onRetry() schedule their own after a failed attempt.
        if (wasOpen) {
            m_delayMs = m_firstDelayMs;
            retryLater();
        }
    }
}

} // namespace pbx
