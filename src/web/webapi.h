#pragma once

#include "web/jsoninput.h"
#include "web/webrequest.h"
#include "web/websessions.h"

#include <QObject>

#include <memory>
#include <optional>

namespace pbx {

class ConfirmedChange;

// The JSON API under /api/v1: the same core calls and the same rights as
// the windows. Every answer is a JSON object; a refusal carries "error"
// with the reason in Chinese. Changes need a session and its CSRF token;
// each one is written to the error log with the operator's name.
class WebApi : public QObject {
    Q_OBJECT
public:
    explicit WebApi(WebLinks links, QObject* parent = nullptr);
    ~WebApi() override;

    // Answers the request through respond, at once or (a change the
    // exchange must confirm) once the exchange has answered.
    void handle(const WebRequest& request, const WebRespond& respond);

    WebSessions& sessions() { return m_sessions; }
    // Cookies only over TLS.
    void setSecureCookies(bool on) { m_secureCookies = on; }

    // The board as the main window shows it, and one change of it, as the
    // live socket sends them.
    QJsonObject boardSnapshot() const;
    QJsonObject extensionJson(int port) const;
    QJsonObject trunkJson(int trunk) const;
    QJsonObject buttonJson(int button) const;
    QJsonObject lampJson() const;

signals:
    // A session ended by logout: its live sockets close.
    void sessionClosed(const QByteArray& token);

private:
    struct Context {
        const WebRequest& request;
        const WebRespond& respond;
        std::optional<WebSessions::Session> session;
        bool answered = false;

        void reply(int status, const QJsonObject& json, QList<QPair<QByteArray, QByteArray>> headers = {})
        {
            answered = true;
            respond(WebReply { status, json, std::move(headers) });
        }
        void fail(int status, const QString& message) { reply(status, QJsonObject { { "error", message } }); }
        QString operatorName() const { return session ? session->operatorName : QString(); }
    };
    void route(Context& c);
    // The body as the fields say, or the refusal answered (415, 400, 413).
    static std::optional<QJsonObject> readBody(Context& c, const QList<JsonField>& fields);
    void login(Context& c);
    void records(Context& c);
    void statistics(Context& c);
    void listWakeUps(Context& c);
    void addWakeUp(Context& c);
    void deleteWakeUp(Context& c, const QString& id);
    void setClass(Context& c, const QString& number);
    // Writes "网页 <operator>: <what>" to the error log.
    static void logChange(const QString& operatorName, const QString& what);

    WebLinks m_links;
    WebSessions m_sessions;
    std::unique_ptr<ConfirmedChange> m_change;
    bool m_secureCookies = false;
};

} // namespace pbx
