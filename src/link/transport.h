#pragma once

#include <QByteArray>
#include <QObject>

namespace pbx {

enum class LinkState { Closed, Connecting, Connected };

// One way to reach the exchange: the serial line or the TCP connection to its
// network module. Received bytes come out raw; framing is the owner's job.
class Transport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    LinkState state() const { return m_state; }
    // Writes one command; dropped without notice while the link is not up.
    virtual void send(const QByteArray &bytes) = 0;
    virtual void close() = 0;

signals:
    void bytesReceived(const QByteArray &bytes);
    void stateChanged(pbx::LinkState state);
    // One command's bytes start to go out: handed to the network, or, on the
    // serial line, written to the port once the commands before it are paced.
    // The exchange may answer from here on.
    void commandStarted(const QByteArray &bytes);
    // One command's bytes have left: handed to the network, or, on the serial
    // line, drained from the port after the commands queued before it.
    void commandWritten(const QByteArray &bytes);

protected:
    void setState(LinkState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

private:
    LinkState m_state = LinkState::Closed;
};

} // namespace pbx

Q_DECLARE_METATYPE(pbx::LinkState)
