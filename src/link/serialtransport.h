#pragma once

#include "link/transport.h"

#include <QByteArray>
#include <QSerialPort>
#include <QTimer>

#include <deque>

namespace pbx {

class Settings;

// The serial line to the exchange: 1200 baud, 8 data bits, no parity, one
// stop bit, no flow control.
//
// Commands are paced: after each write the port must have sent everything
// (checked every 200 ms, at most 100 times) and then stay quiet 200 ms more
// before the next command goes out, so the exchange takes them one by one at
// 1200 baud. Waiting commands sit in a queue in their order instead of
// blocking the window.
//
// A device that is missing when the port is opened (a USB adapter not yet
// plugged in) or that vanishes later is tried again after 1 s, then after
// twice the previous wait, up to 30 s, until it opens; each open reports the
// link connected again. One error-log line per outage, not one per try.
class SerialTransport : public Transport
{
    Q_OBJECT
public:
    explicit SerialTransport(QObject *parent = nullptr);
    ~SerialTransport() override;

    // The device of serial port number n: the [串口设备] entry when set, else
    // the n-th serial device of the machine.
    static QString devicePath(const Settings &settings, int portNumber);

    // Opens the port named in the settings ([端口] 串口, a number). On a
    // failure the operator gets "串口不存在或被占用。" and the device is tried
    // again in the background (not when the setting names no port number).
    bool open(const Settings &settings);
    void send(const QByteArray &bytes) override;
    // Sends what is still queued (blocking, paced) and closes the port for
    // good: no further attempts.
    void close() override;
    // Whether the port is being opened again (false when the settings name
    // no port number, or after close()).
    bool comesBack() const { return m_wanted; }

    // The first and the longest wait between attempts to open the device.
    void setRetryDelays(int firstMs, int maxMs);
    int nextRetryDelay() const { return m_delayMs; }
    QString deviceName() const { return m_port.portName(); }

    // Commands written or waiting whose pacing has not finished.
    int pendingCommands() const { return int(m_queue.size()) + (m_busy ? 1 : 0); }

signals:
    // The queue ran empty: every command has been sent and paced.
    void drained();

private:
    bool openDevice();
    void retryLater();
    void onRetry();
    void writeNext();
    void onPace();
    void finishPending();
    qint64 unsentBytes() const;
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QTimer m_pace;
    std::deque<QByteArray> m_queue;
    bool m_busy = false;
    int m_checks = 0;
    bool m_quiet = false; // drained, waiting the last 200 ms
    QByteArray m_current; // the command being paced
    QTimer m_retry;
    int m_firstDelayMs = 1000;
    int m_maxDelayMs = 30000;
    int m_delayMs = 1000;
    bool m_wanted = false;    // open() called with a usable port, not closed since
    bool m_outageLogged = false;
};

} // namespace pbx
