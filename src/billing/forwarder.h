#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace pbx {

class Settings;

// Sends each record line to a second serial port (1200 baud, 8N1) and
// appends it to "hd.txt" beside the program, both in GBK. The setting
// [转发话单] 串口 is read once, when this is made: "无" forwards nothing,
// otherwise it is the port number, mapped to a device like the exchange
// link's port.
//
// A line takes about a second on the wire at 1200 baud, so forward() never
// waits for it: the port is written without blocking, its bytes queue in
// order in the port's buffer and go out as the device takes them (driven by
// the event loop of the thread that made this). The port closes by itself
// once the queue has drained. Destroying the forwarder lets the queue drain
// first, for a bounded time.
class RecordForwarder
{
public:
    explicit RecordForwarder(const Settings &settings);
    ~RecordForwarder();
    RecordForwarder(const RecordForwarder &) = delete;
    RecordForwarder &operator=(const RecordForwarder &) = delete;

    bool enabled() const { return m_enabled; }
    QString devicePath() const { return m_device; }

    // Queues the line (which ends LF CR) for the port as it is, opening the
    // port when it is not open, then appends the line and CR LF to hd.txt
    // (made readable by its owner only), and returns at once. The port
    // closes once everything queued has gone out, unless keepOpen was given
    // with the last line. hd.txt gets the line whatever became of the port.
    // Returns false with errorText() when the port could not be opened or
    // its queue is full (the line is not sent to the port then) or when
    // hd.txt could not be written. A write that fails later is written to
    // the error log.
    bool forward(const QString &line, bool keepOpen = false);
    QString errorText() const { return m_error; }

    // Bytes queued for the port that the device has not taken yet.
    qint64 pendingBytes() const;
    bool portOpen() const { return m_port.isOpen(); }

    // Blocks until the queue has drained, the device has taken nothing for
    // a while, or msecs have passed; true when nothing is left.
    bool drain(int msecs);

    // Most bytes queued at once: about half an hour of lines at 1200 baud.
    static constexpr qint64 MaxPendingBytes = 256 * 1024;

private:
    bool openPort();
    void queue(const QByteArray &bytes, bool keepOpen, QStringList *errors);
    void closeWhenDrained();
    void writeFailed();

    bool m_enabled = false;
    bool m_keepOpen = false;
    bool m_broken = false; // a write failed; the port closes
    bool m_fileRestricted = false; // hd.txt made owner-only
    QString m_device;
    QSerialPort m_port;
    QString m_error;
};

} // namespace pbx
