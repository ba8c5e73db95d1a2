#pragma once

#include "link/transport.h"

#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace pbx {

// The TCP connection to the exchange's network module. Socket errors never
// reach the operator. A link that drops or cannot be reached is tried again
// after 1 s, then after twice the previous wait, up to 30 s; a connection
// resets the wait. Commands sent while not connected are dropped.
class TcpTransport : public Transport
{
    Q_OBJECT
public:
    explicit TcpTransport(QObject *parent = nullptr);
    ~TcpTransport() override;

    void open(const QString &address, quint16 port);
    void send(const QByteArray &bytes) override;
    // Closes for good, after what was sent has left: no further attempts.
    void close() override;

    // The first and the longest wait between attempts, in milliseconds.
    void setRetryDelays(int firstMs, int maxMs);
    // The wait that will follow the next loss.
    int nextRetryDelay() const { return m_delayMs; }

private:
    void onReadyRead();
    void onLost();
    void connectNow();

    QTcpSocket m_socket;
    QTimer m_retry;
    QString m_address;
    quint16 m_port = 0;
    int m_firstDelayMs = 1000;
    int m_maxDelayMs = 30000;
    int m_delayMs = 1000;
    bool m_wanted = false;  // open() called and not closed since
    bool m_losing = false;  // inside the abort of a loss
};

} // namespace pbx
