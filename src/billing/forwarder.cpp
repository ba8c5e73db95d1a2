#include "billing/forwarder.h"

#include "core/errorlog.h"
#include "core/gbk.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "link/serialtransport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>

namespace pbx {

namespace {
// At close the queue may drain this long at most (about ten lines at 1200
// baud), and no longer than StallMs while the device takes nothing.
constexpr int ShutdownDrainMs = 10000;
constexpr int StallMs = 2000;
} // namespace

RecordForwarder::RecordForwarder(const Settings &settings)
{
    const QString value = settings.forwardingPort().trimmed();
    bool ok = false;
    const int number = value.toInt(&ok);
    m_enabled = value != QStringLiteral("无") && ok && number >= 1;
    if (!m_enabled)
        return;
    m_device = SerialTransport::devicePath(settings, number);
    QObject::connect(&m_port, &QSerialPort::bytesWritten, &m_port, [this] { closeWhenDrained(); });
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port, [this](QSerialPort::SerialPortError e) {
        // Open failures are reported by forward() itself; a wait that timed
        // out is no fault of the port.
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError && m_port.isOpen())
            writeFailed();
    });
}

RecordForwarder::~RecordForwarder()
{
    if (!m_port.isOpen() || m_broken)
        return;
    if (!drain(ShutdownDrainMs))
        WriteErrorLog(QStringLiteral("record forwarding port %1: %2 bytes not sent at close")
                          .arg(m_device)
                          .arg(m_port.bytesToWrite()));
    m_port.close();
}

qint64 RecordForwarder::pendingBytes() const
{
    return m_port.isOpen() ? m_port.bytesToWrite() : 0;
}

bool RecordForwarder::openPort()
{
    m_port.setPortName(m_device);
    // Write only: whatever the device sends back is not wanted and must not pile up.
    if (!m_port.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("record forwarding port %1: %2").arg(m_device, m_port.errorString());
        return false;
    }
    m_port.setBaudRate(QSerialPort::Baud1200);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

bool RecordForwarder::forward(const QString &line, bool keepOpen)
{
    if (!m_enabled)
        return true;
    const QByteArray bytes = Gbk::encode(line);
    QStringList errors;
    if (m_port.isOpen() && !m_broken && m_port.bytesToWrite() > 0) {
        // Earlier lines are still going out: this one follows them.
        if (m_port.bytesToWrite() + bytes.size() > MaxPendingBytes) {
            errors << QStringLiteral("record forwarding port %1: %2 bytes still waiting, line not sent: %3")
                          .arg(m_device)
                          .arg(m_port.bytesToWrite())
                          .arg(line.trimmed());
        } else {
            queue(bytes, keepOpen, &errors);
        }
    } else {
        // Each line opens the port afresh, as the device expects (also after
        // a failed write, whose queue is dropped).
        m_broken = false;
        if (m_port.isOpen())
            m_port.close();
        if (openPort())
            queue(bytes, keepOpen, &errors);
        else
            errors << m_error;
    }

    // hd.txt gets every line, whether or not the device took it.
    const QString path = ProgramFolder::file(QStringLiteral("hd.txt"));
    QFile file(path);
    const QByteArray record = bytes + "\r\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(record) != record.size() || !file.flush())
        errors << QStringLiteral("hd.txt: %1").arg(file.errorString());
    else if (!m_fileRestricted)
        m_fileRestricted = restrictToOwner(path);
    if (errors.isEmpty())
        return true;
    m_error = errors.join(QStringLiteral("; "));
    return false;
}

void RecordForwarder::queue(const QByteArray &bytes, bool keepOpen, QStringList *errors)
{
    // Non-blocking: the bytes go to the port's buffer and out from there.
    if (m_port.write(bytes) != bytes.size()) {
        *errors << QStringLiteral("record forwarding port %1: %2").arg(m_device, m_port.errorString());
        m_port.close();
        return;
    }
    m_keepOpen = keepOpen;
}

void RecordForwarder::closeWhenDrained()
{
    if (m_keepOpen || m_port.bytesToWrite() > 0)
        return;
    // Not from inside the port's own signal: close once it has returned.
    QMetaObject::invokeMethod(
        &m_port,
        [this] {
            if (m_port.isOpen() && !m_keepOpen && m_port.bytesToWrite() == 0)
                m_port.close();
        },
        Qt::QueuedConnection);
}

void RecordForwarder::writeFailed()
{
    WriteErrorLog(QStringLiteral("record forwarding port %1: %2; %3 bytes not sent")
                      .arg(m_device, m_port.errorString())
                      .arg(m_port.bytesToWrite()));
    // The next line opens the port again; what was queued is dropped.
    m_broken = true;
    QMetaObject::invokeMethod(
        &m_port,
        [this] {
            if (m_broken) {
                m_broken = false;
                m_port.close();
            }
        },
        Qt::QueuedConnection);
}

bool RecordForwarder::drain(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (m_port.isOpen() && !m_broken && m_port.bytesToWrite() > 0) {
        const int wait = int(std::min<qint64>(deadline.remainingTime(), StallMs));
        if (wait <= 0 || !m_port.waitForBytesWritten(wait))
            break;
    }
    return !m_port.isOpen() || m_port.bytesToWrite() == 0;
}

} // namespace pbx
