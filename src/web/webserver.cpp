/*
 * Answers HTTP requests and keeps open boards up to date over WebSockets. A request comes in at
 * handleRequest, which judges an upgrade, looks up a fixed page or passes an API call to m_api,
 * whose answer may arrive later; returning false sends the request on to missingHandler. An
 * allowed upgrade surfaces in acceptLive, which checks it again, adds the socket to m_live with
 * its session token and sends a full snapshot. From then on board signals reach that socket
 * through push, until its session ends or it disconnects. The API needs start or listenOn to set
 * the cookie mode before requests come in.
 */
#include "web/webserver.h"

#include "core/settings.h"
#include "monitor/board.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

namespace pbx {

namespace {

// Methods without a case of their own, such as PATCH, become "OTHER", so the API compares against
// a small fixed set of names.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

// The value of the session cookie in a Cookie header.
QByteArray sessionToken(const QByteArray& cookieHeader)
{
    // For "a=1; pbx_session=abc" the second part, trimmed, has its first '=' at index 11, so the
    // name matches and "abc" is returned. Splitting at the first '=' keeps any later one in the
    // value. Parts without a name or without '=' are skipped, and the first match wins.
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray item = part.trimmed();
        const int eq = item.indexOf('=');
        if (eq > 0 && item.left(eq) == webSessionCookie())
            return item.mid(eq + 1);
    }
    // An empty token means that no session cookie came with the request.
    return QByteArray();
}

// Ties an exact request path to the bundled resource that answers it and to its Content-Type. Two
// paths may share a resource, as "/" and "/index.html" do.
struct Page {
    const char* path;
    const char* resource;
    const char* type;
};
// The pages are part of the program; nothing else is served.
const Page Pages[] = {
    { "/", ":/web/index.html", "text/html; charset=utf-8" },
    { "/index.html", ":/web/index.html", "text/html; charset=utf-8" },
    { "/app.js", ":/web/app.js", "text/javascript; charset=utf-8" },
    { "/style.css", ":/web/style.css", "text/css; charset=utf-8" },
    { "/icon.svg", ":/web/icon.svg", "image/svg+xml" },
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Writes a whole answer in the order HTTP needs: status line, headers, body. The headers in extra
// are added to the fixed ones and do not replace them, so callers should not pass a name that is
// already written here.
void writeReply(QHttpServerResponder& responder, int status, const QByteArray& type, const QByteArray& body,
    const Headers& extra)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader("Content-Type", type);
    // Counted in bytes of the encoded body, so Chinese text in UTF-8 gives a larger number than
    // its characters.
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    for (const auto& h : extra)
        responder.writeHeader(h.first, h.second);
    responder.writeBody(body);
}

void writeJson(QHttpServerResponder& responder, const WebReply& reply)
{
    // Copied because the reply is const; no-store then keeps browsers from holding on to API
    // answers, which depend on the session and the moment.
    Headers headers = reply.headers;
    headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    writeReply(responder, reply.status, "application/json; charset=utf-8",
        QJsonDocument(reply.json).toJson(QJsonDocument::Compact), headers);
}
} // namespace

WebServer::WebServer(WebLinks links, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_api(links)
    , m_board(links.board)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::acceptLive);
    // Ending a session in the API closes its boards at once, without waiting for the next push to
    // notice.
    connect(&m_api, &WebApi::sessionClosed, this, &WebServer::closeLive);
    // Every board change goes out as it happens.
    connect(&m_board, &Board::extensionCellChanged, this, [this](int port) {
        // The signal carries just an index; the current state is read from the API here. The added
        // "type" tells the page which kind of change it got, since every kind shares one socket.
        QJsonObject o = m_api.extensionJson(port);
        o.insert(QStringLiteral("type"), QStringLiteral("extension"));
        push(o);
    });
    connect(&m_board, &Board::trunkCellChanged, this, [this](int trunk) {
        QJsonObject o = m_api.trunkJson(trunk);
        o.insert(QStringLiteral("type"), QStringLiteral("trunk"));
        push(o);
    });
    connect(&m_board, &Board::buttonChanged, this, [this](int k) {
        QJsonObject o = m_api.buttonJson(k);
        o.insert(QStringLiteral("type"), QStringLiteral("button"));
        push(o);
    });
    connect(&m_board, &Board::lampChanged, this, [this] {
        QJsonObject o = m_api.lampJson();
        o.insert(QStringLiteral("type"), QStringLiteral("lamp"));
        push(o);
    });
}

WebServer::~WebServer()
{
    // The sockets are children of this object and are deleted after m_live is gone. Their handlers
    // into this object, above all the one that edits m_live, are cut while the members still
    // exist.
    for (const Live& l : std::as_const(m_live))
        l.socket->disconnect(this);
}

QString WebServer::url() const
{
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(m_address.toString())
        : m_address.toString();
    return QStringLiteral("%1://%2:%3/")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(m_port);
}

// Takes over server in either case: it is deleted when listening fails, otherwise bind makes it a
// child of this object. The address and port are recorded only on success.
bool WebServer::listenWith(QTcpServer* server, const QHostAddress& address, quint16 port, QString* error)
{
    if (!server->listen(address, port)) {
        *error = QStringLiteral("无法在%1:%2监听: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(server->errorString());
        // Deleted after the message is built, because errorString is read from it.
        delete server;
        return false;
    }
    bind(server);
    m_address = address;
    // Read back from the server, since a requested port of 0 is replaced by the one the system
    // picked.
    m_port = server->serverPort();
    return true;
}

bool WebServer::listenOn(const QHostAddress& address, quint16 port, QString* error)
{
    m_tls = false;
    // Must agree with m_tls: browsers do not send a Secure cookie back over plain HTTP, so a login
    // would not last.
    m_api.setSecureCookies(false);
    return listenWith(new QTcpServer, address, port, error);
}

bool WebServer::start(const Settings& settings, QString* error)
{
    QHostAddress address;
    if (!address.setAddress(settings.webAddress())) {
        *error = QStringLiteral("网页地址无效: %1").arg(settings.webAddress());
        return false;
    }
    const QString certFile = settings.webCertificate();
    const QString keyFile = settings.webPrivateKey();
    // Neither file set means plain HTTP; one without the other is an error, so a half-finished
    // HTTPS setup does not fall back to HTTP unnoticed.
    if (certFile.isEmpty() && keyFile.isEmpty())
        return listenOn(address, quint16(settings.webPort()), error);
    if (certFile.isEmpty() || keyFile.isEmpty()) {
        *error = QStringLiteral("网页证书和私钥要一起设置");
        return false;
    }
    // The file may hold a whole chain; the server's own certificate has to come first in it,
    // followed by the intermediates.
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certFile, QSsl::Pem);
    if (certs.isEmpty()) {
        *error = QStringLiteral("无法读取网页证书: %1").arg(certFile);
        return false;
    }
    QFile keyIn(keyFile);
    if (!keyIn.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取网页私钥: %1").arg(keyFile);
        return false;
    }
    const QByteArray keyData = keyIn.readAll();
    // QSslKey must be told the algorithm and is null when the data does not fit, so RSA is tried
    // first and then EC. No passphrase is given, so an encrypted key ends as invalid.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("网页私钥无效: %1").arg(keyFile);
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(certs);
    config.setPrivateKey(key);
    // Clients are not asked for a certificate; users are recognised by their session cookie
    // instead.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto* server = new QSslServer;
    server->setSslConfiguration(config);
    m_tls = true;
    m_api.setSecureCookies(true);
    return listenWith(server, address, quint16(settings.webPort()), error);
}

// Returns true once an answer is written and false to leave the request to missingHandler. Paths
// must match the table exactly; the query string plays no part, so "/app.js?v=2" still finds
// "/app.js".
bool WebServer::servePage(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    for (const Page& page : Pages) {
        if (path != QLatin1String(page.path))
            continue;
        auto responder = makeResponder(request, socket);
        if (request.method() != QHttpServerRequest::Method::Get) {
            writeReply(responder, 405, "text/plain; charset=utf-8", "405", { { "Allow", "GET" } });
            return true;
        }
        QFile file(QLatin1String(page.resource));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // no-cache lets the browser keep a copy but makes it ask again before use. The policy
        // limits scripts and styles to files from this server, so inline ones in a page do not
        // run.
        writeReply(responder, 200, page.type, file.readAll(),
            { { "Cache-Control", "no-cache" },
                { "Content-Security-Policy",
                    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'" } });
        return true;
    }
    return false;
}

bool WebServer::liveAllowed(
    const QByteArray& path, const QByteArray& cookie, const QString& origin, const QByteArray& host)
{
    // A page of another site may not read the board with the desk's
    // cookie: the origin, when a browser names one, must be this server.
    const bool sameOrigin = origin.isEmpty() || QUrl(origin).authority() == QString::fromLatin1(host);
    return path == "/api/v1/live" && sameOrigin && m_api.sessions().find(sessionToken(cookie));
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    // The server asks before it upgrades a connection to a WebSocket: true
    // lets the upgrade go on, without an answer written here; false refuses
    // it (missingHandler answers).
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return liveAllowed(path.toUtf8(), request.value("cookie"), QString::fromUtf8(request.value("origin")),
            request.value("host"));
    if (!path.startsWith(QLatin1String("/api/")))
        return servePage(request, socket);

    // The values are copied out, because the API may answer after this call has returned and the
    // request is gone.
    WebRequest r;
    r.method = methodName(request.method());
    r.path = path;
    r.query = request.query();
    r.body = request.body();
    r.contentType = request.value("content-type");
    r.sessionToken = sessionToken(request.value("cookie"));
    r.csrfToken = request.value("x-csrf-token");
    r.peer = request.remoteAddress().toString();

    // A change the exchange must confirm answers later: the responder waits
    // with the request, unless the client is gone by then.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // Shared, because a std::function must be copyable and a responder can only be moved. The
    // pointer turns null when the socket is deleted; the state check covers one that has
    // disconnected but still exists.
    QPointer<QTcpSocket> alive(socket);
    m_api.handle(r, [responder, alive](const WebReply& reply) {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            writeJson(*responder, reply);
    });
    // True even if nothing is written yet: the responder now has the duty to answer.
    return true;
}

// Reached when handleRequest returns false. A refused upgrade on the live path gets 401, so a page
// can tell it from an unknown path, which gets 404.
void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto responder = makeResponder(request, socket);
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0
        && request.url().path() == QLatin1String("/api/v1/live")) {
        writeReply(responder, 401, "application/json; charset=utf-8",
            QJsonDocument(QJsonObject { { "error", QStringLiteral("请先登录") } })
                .toJson(QJsonDocument::Compact),
            {});
        return;
    }
    writeReply(responder, 404, "application/json; charset=utf-8",
        QJsonDocument(QJsonObject { { "error", QStringLiteral("没有这个页面") } })
            .toJson(QJsonDocument::Compact),
        {});
}

void WebServer::acceptLive()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = nextPendingWebSocketConnection();
        if (!owned)
            continue;
        QWebSocket* socket = owned.release();
        socket->setParent(this);
        // Set before the checks below, so that refused sockets are also deleted once they have
        // closed.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // Checked again on the socket itself: the session may have ended
        // between the question and the upgrade.
        const QNetworkRequest handshake = socket->request();
        const QByteArray token = sessionToken(handshake.rawHeader("Cookie"));
        if (!liveAllowed(socket->requestUrl().path().toUtf8(), handshake.rawHeader("Cookie"),
                socket->origin(), handshake.rawHeader("Host"))) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("未登录"));
            continue;
        }
        // Counts sockets until they are destroyed, including those still closing. With 64 in the
        // list the next one is turned away.
        if (m_live.size() >= MaxLiveClients) {
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("连接过多"));
            continue;
        }
        // The board only speaks; what a page sends is never read.
        socket->setMaxAllowedIncomingFrameSize(1024);
        socket->setMaxAllowedIncomingMessageSize(1024);
        m_live.append(Live { socket, token });
        // Compares the pointer without using it, since the socket is already being destroyed when
        // this runs.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_live.erase(std::remove_if(m_live.begin(), m_live.end(),
                             [socket](const Live& l) { return l.socket == socket; }),
                m_live.end());
        });
        QPointer<QWebSocket> guard(socket);
        // The snapshot is built when the timer fires, so it includes changes made since the socket
        // joined m_live. The guard covers a socket deleted in between.
        QTimer::singleShot(0, this, [this, guard] {
            if (!guard)
                return;
            QJsonObject snapshot { { "type", "board" }, { "board", m_api.boardSnapshot() } };
            guard->sendTextMessage(QString::fromUtf8(QJsonDocument(snapshot).toJson(QJsonDocument::Compact)));
        });
    }
}

void WebServer::push(const QJsonObject& change)
{
    if (m_live.isEmpty())
        return;
    // Serialised once and sent to every client as the same text.
    const QString text = QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact));
    // Works on a copy, so that closing a socket cannot disturb the loop by changing m_live.
    const QList<Live> clients = m_live;
    for (const Live& l : clients) {
        // The session is looked up again for each change, so a board whose session has ended gets
        // no further data and is closed.
        if (!m_api.sessions().find(l.token)) {
            l.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("会话已结束"));
            continue;
        }
        l.socket->sendTextMessage(text);
    }
}

// One session may have several boards open, for example in two tabs; all those holding the token
// are closed. They leave m_live later, when the sockets are destroyed.
void WebServer::closeLive(const QByteArray& token)
{
    const QList<Live> clients = m_live;
    for (const Live& l : clients)
        if (l.token == token)
            l.socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("已退出"));
}

} // namespace pbx
