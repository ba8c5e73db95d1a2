#pragma once

#include <QSerialPort>
#include <QString>

namespace pbx {

class Settings;

// Sends each record line to a second serial port (1200 baud, 8N1) and
// appends it to "hd.txt" beside the program, both in GBK. The setting
// [转发话单] 串口 is read once, when this is made: "无" forwards nothing,
// otherwise it is the port number, mapped to a device like the exchange
// link's port.
class RecordForwarder
{
public:
    explicit RecordForwarder(const Settings &settings);
    ~RecordForwarder();

    bool enabled() const { return m_enabled; }
    QString devicePath() const { return m_device; }

    // Opens the port, writes the line (which ends LF CR) as it is, closes the
    // port unless keepOpen, then appends the line and CR LF to hd.txt.
    // Returns false with errorText() when the port or the file failed; the
    // file is not written after a port failure.
    bool forward(const QString &line, bool keepOpen = false);
    QString errorText() const { return m_error; }

private:
    bool m_enabled = false;
    QString m_device;
    QSerialPort m_port;
    QString m_error;
};

} // namespace pbx
