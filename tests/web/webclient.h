#pragma once

// A browser stand-in for the API tests: real HTTP on loopback through
// QNetworkAccessManager, its own cookie jar, and the CSRF token of the last
// login kept for the changes.

#include "testtime.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>

struct WebAnswer {
    int status = 0;
    QJsonObject json;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
};

class WebClient {
public:
    // tls: https, and the test's self-signed certificate is accepted.
    explicit WebClient(quint16 port, bool tls = false)
        : m_base(QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(port))
        , m_tls(tls)
    {
    }

    // method, path ("/api/v1/board"), body sent as it is. csrf: send the
    // kept token (the default for changes).
    WebAnswer send(const QByteArray& method, const QString& path, const QByteArray& body = QByteArray(),
        const QByteArray& contentType = "application/json", bool csrf = true)
    {
        QNetworkRequest request(QUrl(m_base + path));
        if (!body.isEmpty() || method == "POST" || method == "PUT")
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (csrf && method != "GET" && !token.isEmpty())
            request.setRawHeader("X-CSRF-Token", token);
        QNetworkReply* reply = m_nam.sendCustomRequest(request, method, body);
        if (m_tls)
            QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs(15000), &loop, &QEventLoop::quit);
        loop.exec();
        WebAnswer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.json = QJsonDocument::fromJson(a.body).object();
        a.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return a;
    }
    WebAnswer get(const QString& path) { return send("GET", path); }
    WebAnswer post(const QString& path, const QJsonObject& body)
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Logs in and keeps the CSRF token; the status of the answer.
    int login(const QString& name, const QString& password)
    {
        const WebAnswer a = post("/api/v1/login", QJsonObject { { "name", name }, { "password", password } });
        if (a.status == 200)
            token = a.json.value("csrfToken").toString().toLatin1();
        return a.status;
    }
    // The session cookie's value, for a WebSocket handshake.
    QByteArray sessionCookie() const
    {
        for (const QNetworkCookie& c : m_nam.cookieJar()->cookiesForUrl(QUrl(m_base)))
            if (c.name() == "pbx_session")
                return c.value();
        return QByteArray();
    }
    QString base() const { return m_base; }

    QByteArray token;

private:
    QString m_base;
    bool m_tls = false;
    QNetworkAccessManager m_nam;
};
