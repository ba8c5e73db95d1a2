#include "billing/forwarder.h"

#include "core/gbk.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "link/serialtransport.h"

#include <QFile>

namespace pbx {

namespace {
// Long enough for a record line at 1200 baud.
constexpr int WriteWaitMs = 5000;
} // namespace

RecordForwarder::RecordForwarder(const Settings &settings)
{
    const QString value = settings.forwardingPort().trimmed();
    bool ok = false;
    const int number = value.toInt(&ok);
    m_enabled = value != QStringLiteral("无") && ok && number >= 1;
    if (m_enabled)
        m_device = SerialTransport::devicePath(settings, number);
}

RecordForwarder::~RecordForwarder()
{
    if (m_port.isOpen())
        m_port.close();
}

bool RecordForwarder::forward(const QString &line, bool keepOpen)
{
    if (!m_enabled)
        return true;
    const QByteArray bytes = Gbk::encode(line);
    if (m_port.isOpen())
        m_port.close();
    m_port.setPortName(m_device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = QStringLiteral("record forwarding port %1: %2").arg(m_device, m_port.errorString());
        return false;
    }
    m_port.setBaudRate(QSerialPort::Baud1200);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    qint64 written = m_port.write(bytes);
    while (written == bytes.size() && m_port.bytesToWrite() > 0)
        if (!m_port.waitForBytesWritten(WriteWaitMs))
            break;
    const bool sent = written == bytes.size() && m_port.bytesToWrite() == 0;
    if (!sent)
        m_error = QStringLiteral("record forwarding port %1: %2").arg(m_device, m_port.errorString());
    if (!keepOpen || !sent)
        m_port.close();
    if (!sent)
        return false;

    QFile file(ProgramFolder::file(QStringLiteral("hd.txt")));
    const QByteArray record = bytes + "\r\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(record) != record.size() || !file.flush()) {
        m_error = QStringLiteral("hd.txt: %1").arg(file.errorString());
        return false;
    }
    return true;
}

} // namespace pbx
