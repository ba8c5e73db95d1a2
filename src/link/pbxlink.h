#pragma once

#include "link/framer.h"
#include "link/linkmode.h"
#include "link/transport.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

namespace pbx {

class Dispatcher;
class Settings;
class SerialTransport;
class TcpTransport;

// What became of a command given to SendHex.
enum class SendResult {
    Sent,    // handed to the open link
    Queued,  // the link is down: held until it is up again
    Dropped, // no link will take it (link closed, or down for sendNow)
    Refused, // longer than 50,001 bytes: nothing is sent
};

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
    // Commands still held for a network link that is down are dropped (logged).
    void close();

    // Sends hex text (complete frames, several may be joined) in one write.
    // Only 0-9, a-f, A-F count; a last odd digit is ignored; nothing is sent
    // for a command longer than 50,001 bytes.
    //
    // Both links come back by themselves after a drop (the network link
    // reconnects, the serial device is opened again), so commands given while
    // the link is down (start-up commands, a level change) are held in order
    // and go out when it is up again, after what the listeners of
    // stateChanged send on the connect (the start-up commands). At most
    // backlogLimit() commands are held; beyond that the oldest is dropped,
    // logged once per outage.
    SendResult SendHex(const QString &text);
    // For what an operator does now and must be told about: sends only when
    // the link is up and nothing is held (Sent), else sends nothing and holds
    // nothing (Dropped), so a change refused for a down link never reaches
    // the exchange later unannounced.
    SendResult sendNow(const QString &text);
    // Up, with nothing held: a command given now goes out next.
    bool isReady() const;

    // When the exchange was last heard (any bytes); invalid before the first.
    QDateTime lastHeard() const { return m_lastHeard; }

    // Handles one block of bytes as the transport of the current mode hands
    // it over: every complete message goes to the dispatcher, between
    // blockStarted and blockHandled.
    void receive(const QByteArray &bytes);

    // Commands held while the network link is down.
    int backlogSize() const { return int(m_backlog.size()); }
    int backlogLimit() const { return m_backlogLimit; }
    void setBacklogLimit(int commands);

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
    // Around the dispatch of the messages of one received block (the record
    // store commits what the block produced when it has been handled).
    void blockStarted();
    void blockHandled();
    void stateChanged(pbx::LinkState state);
    // A command given to SendHex is out on the line (see Transport); a held
    // command comes here once it goes out after the reconnect, a dropped one
    // never.
    void commandWritten(const QByteArray &bytes);
    // A command's bytes start to go out (see Transport): from here on the
    // exchange may answer it.
    void commandStarted(const QByteArray &bytes);

private:
    void onTransportState(LinkState state);
    void dropTransport();
    void flushBacklog();
    void dropBacklog();

    LinkMode m_mode = LinkMode::Serial;
    QString m_statusText;
    QPointer<Transport> m_transport;
    QPointer<Dispatcher> m_dispatcher;
    SerialFramer m_serialFramer;
    NetworkFramer m_networkFramer;
    std::deque<QByteArray> m_backlog;
    int m_backlogLimit = 256;
    bool m_backlogOverflowLogged = false;
    bool m_greeting = false; // inside the connect notice: sends go out first
    QDateTime m_lastHeard;
};

} // namespace pbx
