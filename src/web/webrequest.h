#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>

namespace pbx {

class Board;
class Database;
class Dispatcher;
class PbxLink;

// What the web server gets of the console core, filled by the composition
// root so that this folder needs nothing from it.
struct WebLinks {
    Database& db;
    Board& board;
    Dispatcher& dispatcher;
    PbxLink& link;
};

// One API request as the server hands it on: the parts the API looks at.
struct WebRequest {
    QByteArray method; // "GET", "POST", "PUT", "DELETE"; others as "OTHER"
    QString path;
    QUrlQuery query;
    QByteArray body;
    QByteArray contentType;
    QByteArray sessionToken; // the session cookie's value, if any
    QByteArray csrfToken; // the X-CSRF-Token header
    QString peer; // the client's address
};

struct WebReply {
    int status = 200;
    QJsonObject json;
    QList<QPair<QByteArray, QByteArray>> headers;
};

using WebRespond = std::function<void(const WebReply&)>;

// The name of the session cookie.
inline QByteArray webSessionCookie()
{
    return QByteArrayLiteral("pbx_session");
}

} // namespace pbx
