#pragma once

#include "web/webapi.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QWebSocket>

namespace pbx {

class Settings;

// The console's web server: the pages (bundled in the program), the JSON API
// and the live board over a WebSocket (/api/v1/live), on one address and
// port, HTTPS when the settings name a certificate and a key. Lives on the
// console's thread like the windows: every answer comes from the same core.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit WebServer(WebLinks links, QObject* parent = nullptr);
    ~WebServer() override;

    // Listens as [网页] says. False, with the reason in *error, when the
    // address, the port, the certificate or the key does not work.
    bool start(const Settings& settings, QString* error);
    // Plain HTTP on address and port (0: any free one).
    bool listenOn(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return m_port; }
    bool isTls() const { return m_tls; }
    // "http://127.0.0.1:8080/"
    QString url() const;

    WebApi& api() { return m_api; }
    // Live boards open at once; more are turned away.
    static constexpr int MaxLiveClients = 64;
    int liveClients() const { return m_live.size(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Live {
        QWebSocket* socket;
        QByteArray token;
    };
    bool listenWith(QTcpServer* server, const QHostAddress& address, quint16 port, QString* error);
    // Whether a WebSocket handshake may open the live board.
    bool liveAllowed(
        const QByteArray& path, const QByteArray& cookie, const QString& origin, const QByteArray& host);
    void acceptLive();
    void push(const QJsonObject& change);
    void closeLive(const QByteArray& token);
    bool servePage(const QHttpServerRequest& request, QTcpSocket* socket);

    WebApi m_api;
    Board& m_board;
    QList<Live> m_live;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace pbx
