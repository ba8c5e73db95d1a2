#include "link/pbxlink.h"

#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/hexcodec.h"
#include "link/serialtransport.h"
#include "link/tcptransport.h"

namespace pbx {

PbxLink::PbxLink(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<pbx::LinkState>();
}

PbxLink::~PbxLink()
{
    if (m_dispatcher)
        m_dispatcher->setSender({});
    if (m_transport) {
        m_transport->disconnect(this);
        m_transport->close(); // commands still queued go out first
    }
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
    const bool wasUp = m_transport->state() != LinkState::Closed;
    m_transport->disconnect(this);
    m_transport->close();
    // Not deleted at once: we may be inside one of its own signals.
    m_transport->deleteLater();
    m_transport = nullptr;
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
    m_transport = transport;
    connect(transport, &Transport::bytesReceived, this, &PbxLink::onBytes);
    // A new connection is a new byte stream: the start of a message cut off by
    // a drop must not be glued to the first message after the reconnect.
    connect(transport, &Transport::stateChanged, this, [this](LinkState state) {
        if (state == LinkState::Connected)
            m_networkFramer.clear();
    });
    connect(transport, &Transport::stateChanged, this, &PbxLink::stateChanged);

    if (tcp)
        tcp->open(settings.networkAddress(), quint16(settings.networkPort()));
    else
        serial->open(settings);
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

bool PbxLink::SendHex(const QString &text)
{
    const std::optional<QByteArray> bytes = HexCodec::commandBytes(text);
    if (!bytes)
        return false;
    if (m_transport && !bytes->isEmpty())
        m_transport->send(*bytes);
    return true;
}

void PbxLink::onBytes(const QByteArray &bytes)
{
    emit bytesReceived(bytes);
    const QStringList messages =
        m_mode == LinkMode::Network ? m_networkFramer.feed(bytes) : m_serialFramer.feed(bytes);
    for (const QString &message : messages) {
        emit messageReceived(message);
        if (m_dispatcher)
            m_dispatcher->Chuli(message);
    }
}

} // namespace pbx
