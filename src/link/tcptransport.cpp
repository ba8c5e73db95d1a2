#include "link/tcptransport.h"

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace pbx {

namespace {
// The exchange's network module is read in blocks of this size.
constexpr qint64 ReadBlock = 1024;
// Keepalive: first probe after 10 s of quiet, then every 5 s; three probes
// unanswered end the connection, so a dead peer is noticed within half a
// minute even with the silence check off.
constexpr int KeepIdleS = 10;
constexpr int KeepIntervalS = 5;
constexpr int KeepCount = 3;
} // namespace

TcpTransport::TcpTransport(QObject *parent)
    : Transport(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TcpTransport::connectNow);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &TcpTransport::onLost);
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &TcpTransport::onLost);
    connect(&m_socket, &QTcpSocket::connected, this, &TcpTransport::onConnected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TcpTransport::onLost);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpTransport::onLost);
    connect(&m_socket, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
}

TcpTransport::~TcpTransport()
{
    m_wanted = false;
    m_socket.disconnect(this);
}

void TcpTransport::setRetryDelays(int firstMs, int maxMs)
{
    m_firstDelayMs = std::max(1, firstMs);
    m_maxDelayMs = std::max(m_firstDelayMs, maxMs);
    m_delayMs = m_firstDelayMs;
}

void TcpTransport::setConnectTimeout(int ms)
{
    m_connectTimeoutMs = std::max(1, ms);
    if (m_connectTimer.isActive())
        m_connectTimer.start(m_connectTimeoutMs);
}

void TcpTransport::setSilenceTimeout(int ms)
{
    m_silenceMs = std::max(0, ms);
    m_silence.stop();
    if (m_silenceMs > 0 && state() == LinkState::Connected)
        m_silence.start(m_silenceMs);
}

void TcpTransport::open(const QString &address, quint16 port)
{
    m_retry.stop();
    m_silence.stop();
    setState(LinkState::Closed);
    m_socket.abort();
    m_address = address;
    m_port = port;
    m_wanted = true;
    m_delayMs = m_firstDelayMs;
    connectNow();
}

void TcpTransport::connectNow()
{
    if (!m_wanted)
        return;
    setState(LinkState::Connecting);
    m_connectTimer.start(m_connectTimeoutMs);
    m_socket.connectToHost(m_address, m_port);
}

void TcpTransport::onConnected()
{
    m_connectTimer.stop();
    m_delayMs = m_firstDelayMs;
    enableKeepAlive();
    if (m_silenceMs > 0)
        m_silence.start(m_silenceMs);
    setState(LinkState::Connected);
}

void TcpTransport::enableKeepAlive()
{
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // The system's own keepalive waits two hours before the first probe.
    const qintptr fd = m_socket.socketDescriptor();
    if (fd < 0)
        return;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &KeepIdleS, sizeof KeepIdleS);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &KeepIntervalS, sizeof KeepIntervalS);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &KeepCount, sizeof KeepCount);
}

void TcpTransport::close()
{
    m_wanted = false;
    m_retry.stop();
    m_connectTimer.stop();
    m_silence.stop();
    const bool wasConnected = state() == LinkState::Connected;
    setState(LinkState::Closed); // first, so the abort below is not taken for a loss
    // The last command before a close (the console's close command) must
    // still reach the exchange: hand what is buffered to the system first.
    if (wasConnected && m_socket.bytesToWrite() > 0) {
        m_socket.flush();
        m_socket.waitForBytesWritten(1000);
    }
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(1000);
    m_socket.abort();
}

void TcpTransport::send(const QByteArray &bytes)
{
    if (state() != LinkState::Connected)
        return;
    m_socket.write(bytes);
    // Handed to the system now, not when the event loop next turns: an
    // answer to a poll must not wait for the rest of the block's handling
    // (its commit).
    m_socket.flush();
    emit commandStarted(bytes);
    emit commandWritten(bytes);
}

void TcpTransport::onReadyRead()
{
    if (m_silenceMs > 0 && state() == LinkState::Connected)
        m_silence.start(m_silenceMs);
    if (!m_readScheduled)
        readBlock();
}

void TcpTransport::readBlock()
{
    // One block per turn of the event loop: a flood of messages must not
    // keep the answers to the exchange's polls (written from the event loop),
    // the timers and a close request waiting until all of it is handled.
    m_readScheduled = false;
    const QByteArray block = m_socket.read(ReadBlock);
    if (!block.isEmpty())
        emit bytesReceived(block);
    if (m_socket.bytesAvailable() > 0 && !m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, &TcpTransport::readBlock);
    }
}

void TcpTransport::onLost()
{
    // Both the error and the disconnect of one loss arrive here, and so does
    // the disconnect raised by the abort below; only the first one counts.
    if (state() == LinkState::Closed || m_losing)
        return;
    m_losing = true;
    m_connectTimer.stop();
    m_silence.stop();
    m_socket.abort();
    m_losing = false;
    if (m_wanted) {
        m_retry.start(m_delayMs);
        m_delayMs = std::min(m_delayMs * 2, m_maxDelayMs);
    }
    setState(LinkState::Closed);
}

} // namespace pbx
