#pragma once

#include "link/framer.h"
#include "link/linkmode.h"
#include "link/transport.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace pbx {

class Dispatcher;
class Settings;
class SerialTransport;
class TcpTransport;

// The console's one link to the exchange, owned by the main window (or the
// headless runner) for its whole life: opens the serial line or the network
// connection chosen in the settings, cuts what arrives into messages and
// hands them on, and sends commands with SendHex.
class PbxLink : public QObject
{
    Q_OBJECT
public:
    explicit PbxLink(QObject *parent = nullptr);
    ~PbxLink() override;

    // Every complete message goes to dispatcher.Chuli, and the dispatcher's
    // own replies go out through SendHex. The dispatcher must outlive the link
    // or be detached by destroying it first.
    void attach(Dispatcher &dispatcher);

    // Chooses the link mode from the settings and opens that link; a link
    // opened before is closed first. The serial receive buffer starts empty.
    void open(const Settings &settings);
    // Closes the link once the commands already given have gone out; nothing
    // reopens it until open() is called again. Destroying the link does the same.
    void close();

    // Sends hex text (complete frames, several may be joined) in one write.
    // Only 0-9, a-f, A-F count; a last odd digit is ignored. Returns false and
    // sends nothing when the command is longer than 50,001 bytes. Sends made
    // while the link is down are dropped without notice.
    bool SendHex(const QString &text);

    LinkMode mode() const { return m_mode; }
    LinkState state() const;
    // Set by open(): see linkStatusText().
    QString statusText() const { return m_statusText; }

    // The open transports, for tuning and tests; null when not in that mode.
    SerialTransport *serialTransport() const;
    TcpTransport *tcpTransport() const;

signals:
    void bytesReceived(const QByteArray &bytes);
    void messageReceived(const QString &message);
    void stateChanged(pbx::LinkState state);

private:
    void onBytes(const QByteArray &bytes);
    void dropTransport();

    LinkMode m_mode = LinkMode::Serial;
    QString m_statusText;
    QPointer<Transport> m_transport;
    QPointer<Dispatcher> m_dispatcher;
    SerialFramer m_serialFramer;
    NetworkFramer m_networkFramer;
};

} // namespace pbx
