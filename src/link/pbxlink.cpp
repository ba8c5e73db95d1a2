/*
 * Owns the transport to the exchange and joins it to the framers and the dispatcher. Inbound bytes
 * pass through receive, the framer of the current mode and then Chuli; outbound text passes
 * through SendHex to the transport or, while the link is down, into m_backlog. When the transport
 * reports a connection, listeners send first and the backlog follows. open and close both go
 * through dropTransport, which throws the backlog away.
 */
#include "link/pbxlink.h"

#include "core/clock.h"
#include "core/errorlog.h"
#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/hexcodec.h"
#include "link/serialtransport.h"
#include "link/tcptransport.h"

#include <algorithm>

namespace pbx {

PbxLink::PbxLink(QObject *parent)
    : QObject(parent)
{
    // Lets LinkState travel as a signal argument through queued connections too.
    qRegisterMetaType<pbx::LinkState>();
}

PbxLink::~PbxLink()
{
    // The sender installed by attach captures this, so it must go before the link does.
    if (m_dispatcher)
        m_dispatcher->setSender({});
    if (m_transport) {
        // Disconnected before closing, so that signals from close() do not reach a half-destroyed
        // link.
        m_transport->disconnect(this);
        m_transport->close(); // commands still queued go out first
    }
    dropBacklog();
}

void PbxLink::attach(Dispatcher &dispatcher)
{
    m_dispatcher = &dispatcher;
    dispatcher.setSender([this](const QString &text) { SendHex(text); });
}

void PbxLink::dropTransport()
{
    if (!m_transport)
        return;
    // Read before close(), which may change the state. As our slots are disconnected, listeners
    // learn of the closing only from the signal emitted below.
    const bool wasUp = m_transport->state() != LinkState::Closed;
    m_transport->disconnect(this);
    m_transport->close();
    // Not deleted at once: we may be inside one of its own signals.
    m_transport->deleteLater();
    // Cleared before the signal, so a listener that asks for state() is told Closed.
    m_transport = nullptr;
    dropBacklog();
    if (wasUp)
        emit stateChanged(LinkState::Closed);
}

void PbxLink::open(const Settings &settings)
{
    dropTransport();
    m_serialFramer.clear();
    m_mode = linkModeFromSettings(settings);
    m_statusText = linkStatusText(settings);

    Transport *transport = nullptr;
    SerialTransport *serial = nullptr;
    TcpTransport *tcp = nullptr;
    if (m_mode == LinkMode::Network)
        transport = tcp = new TcpTransport(this);
    else
        transport = serial = new SerialTransport(this);
    // Stored and connected before opening, so a signal sent during open() is not missed and finds
    // m_transport set.
    m_transport = transport;
    connect(transport, &Transport::bytesReceived, this, &PbxLink::receive);
    connect(transport, &Transport::stateChanged, this, &PbxLink::onTransportState);
    connect(transport, &Transport::commandWritten, this, &PbxLink::commandWritten);
    connect(transport, &Transport::commandStarted, this, &PbxLink::commandStarted);

    if (tcp) {
        // The setting is in seconds, the transport is given a thousand times that.
        tcp->setSilenceTimeout(settings.networkSilenceSeconds() * 1000);
        tcp->open(settings.networkAddress(), quint16(settings.networkPort()));
    } else {
        serial->open(settings);
    }
}

void PbxLink::onTransportState(LinkState state)
{
    if (state != LinkState::Connected) {
        emit stateChanged(state);
        return;
    }
    // A new connection is a new byte stream: the start of a message cut off by
    // a drop must not be glued to the first message after the reconnect.
    m_networkFramer.clear();
    m_serialFramer.clear();
    // Those who greet the exchange on a connect (the start-up commands) go
    // first; then the commands held while the link was down, in their order.
    m_greeting = true;
    emit stateChanged(state);
    m_greeting = false;
    flushBacklog();
}

void PbxLink::flushBacklog()
{
    // Transport and state are tested again for each command, as a listener or a send may have
    // ended the connection. What is left then stays queued in order.
    while (!m_backlog.empty() && m_transport && m_transport->state() == LinkState::Connected) {
        const QByteArray bytes = std::move(m_backlog.front());
        m_backlog.pop_front();
        m_transport->send(bytes);
    }
    // The next outage may log its own overflow again.
    if (m_backlog.empty())
        m_backlogOverflowLogged = false;
}

void PbxLink::dropBacklog()
{
    if (!m_backlog.empty())
        WriteErrorLog(
            QStringLiteral("PBX link closed while down: %1 waiting command(s) not sent").arg(m_backlog.size()));
    m_backlog.clear();
    m_backlogOverflowLogged = false;
}

void PbxLink::setBacklogLimit(int commands)
{
    // At least 1, so that a full backlog in SendHex has a front element to remove.
    m_backlogLimit = std::max(1, commands);
    while (int(m_backlog.size()) > m_backlogLimit)
        m_backlog.pop_front();
}

void PbxLink::close()
{
    dropTransport();
}

LinkState PbxLink::state() const
{
    return m_transport ? m_transport->state() : LinkState::Closed;
}

SerialTransport *PbxLink::serialTransport() const
{
    return qobject_cast<SerialTransport *>(m_transport.data());
}

TcpTransport *PbxLink::tcpTransport() const
{
    return qobject_cast<TcpTransport *>(m_transport.data());
}

bool PbxLink::isReady() const
{
    // A filled backlog counts as not ready, otherwise a new command would overtake the older ones.
    return m_transport && m_transport->state() == LinkState::Connected && (m_backlog.empty() || m_greeting);
}

SendResult PbxLink::sendNow(const QString &text)
{
    // Checked before the link state, so an overlong command is Refused even while the link is
    // down.
    const std::optional<QByteArray> bytes = HexCodec::commandBytes(text);
    if (!bytes)
        return SendResult::Refused;
    if (!isReady())
        return SendResult::Dropped;
    if (!bytes->isEmpty())
        m_transport->send(*bytes);
    return SendResult::Sent;
}

SendResult PbxLink::SendHex(const QString &text)
{
    const std::optional<QByteArray> bytes = HexCodec::commandBytes(text);
    if (!bytes)
        return SendResult::Refused;
    if (!m_transport)
        return SendResult::Dropped;
    if (isReady()) {
        if (!bytes->isEmpty())
            m_transport->send(*bytes);
        return SendResult::Sent;
    }
    // A port the settings name wrongly is never opened: nothing to wait for.
    if (const SerialTransport *serial = serialTransport(); serial && !serial->comesBack())
        return SendResult::Dropped;
    // Text without a full byte would only take up a place in the backlog.
    if (bytes->isEmpty())
        return SendResult::Queued;
    // With the limit at 256 and 256 held, one is removed and one added, so the size stays at 256.
    if (int(m_backlog.size()) >= m_backlogLimit) {
        m_backlog.pop_front();
        if (!m_backlogOverflowLogged) {
            m_backlogOverflowLogged = true;
            WriteErrorLog(
                QStringLiteral("PBX link down: more than %1 commands waiting, the oldest are dropped").arg(m_backlogLimit));
        }
    }
    m_backlog.push_back(*bytes);
    return SendResult::Queued;
}

void PbxLink::receive(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        m_lastHeard = Clock::now();
    emit bytesReceived(bytes);
    const bool network = m_mode == LinkMode::Network;
    // m_mode picks the framer, so it has to match the transport that delivered the bytes.
    const QStringList messages = network ? m_networkFramer.feed(bytes) : m_serialFramer.feed(bytes);
    FramerBuffer &framer = network ? static_cast<FramerBuffer &>(m_networkFramer) : m_serialFramer;
    // A peer that sends on and on without a terminator is told once per run.
    if (framer.takeOverlongNotice())
        WriteErrorLog(QStringLiteral("PBX link: more than %1 bytes without a terminator dropped (%2 bytes so far)")
                          .arg(FramerBuffer::MaxMessageBytes)
                          .arg(framer.droppedBytes()));
    // A block that completes no message gives neither blockStarted nor blockHandled, so the two
    // signals stay paired.
    if (messages.isEmpty())
        return;
    emit blockStarted();
    for (const QString &message : messages) {
        emit messageReceived(message);
        if (m_dispatcher)
            m_dispatcher->Chuli(message);
    }
    emit blockHandled();
}

} // namespace pbx
