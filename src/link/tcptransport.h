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
//
// A peer that dies without a word (module powered off, cable pulled) is
// noticed two ways: the exchange polls and reports that it is alive every few
// seconds, so a connection that stays silent longer than the silence timeout
// counts as lost; and TCP keepalive probes an idle connection, for when the
// silence timeout is turned off. A connect attempt that hangs (an address
// that does not answer at all) is given up after the connect timeout.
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

    // How long a connect attempt may take, in milliseconds.
    void setConnectTimeout(int ms);
    int connectTimeout() const { return m_connectTimeoutMs; }
    // How long the connected exchange may stay silent, in milliseconds; 0
    // turns the check off. Applies at once to a connection that is up.
    void setSilenceTimeout(int ms);
    int silenceTimeout() const { return m_silenceMs; }

    static constexpr int DefaultConnectTimeoutMs = 10000;
    static constexpr int DefaultSilenceTimeoutMs = 30000;

private:
    void onConnected();
    void onReadyRead();
    // Hands one block of what the socket holds to the link, and comes back
    // for the next from the event loop.
    void readBlock();
    void onLost();
    void connectNow();
    void enableKeepAlive();

    QTcpSocket m_socket;
    QTimer m_retry;
    QTimer m_connectTimer;
    QTimer m_silence;
    QString m_address;
    quint16 m_port = 0;
    int m_firstDelayMs = 1000;
    int m_maxDelayMs = 30000;
    int m_delayMs = 1000;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_silenceMs = DefaultSilenceTimeoutMs;
    bool m_wanted = false;  // open() called and not closed since
    bool m_losing = false;  // inside the abort of a loss
    bool m_readScheduled = false; // readBlock() waits in the event loop
};

} // namespace pbx
