/*
 * Routes web requests to their endpoints, answers for the board, and carries out logins, logouts
 * and class changes. A request passes through handle into route, which checks path and size, then
 * the session, then the CSRF token, before an endpoint runs; login is the one endpoint reached
 * without a session. Endpoints answer through the Context, whose answered flag tells handle that a
 * reply was sent or is promised by work that finishes later. The board functions build JSON from
 * the linked Board, for the whole snapshot and for single cells.
 */
#include "web/webapi.h"

#include "admin/operators.h"
#include "core/errorlog.h"
#include "db/database.h"
#include "monitor/board.h"
#include "programming/confirmedchange.h"
#include "programming/extensionsetters.h"
#include "web/jsoninput.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <optional>

namespace pbx {

namespace {
const QString RefusedText = QStringLiteral("对不起，你的操作级别权限不够，请用管理员登录");
const QString NotLoggedInText = QStringLiteral("请先登录");

// The methods that need the CSRF token. GET is left out, so a GET endpoint must not change
// anything.
bool isChange(const QByteArray& method)
{
    return method == "POST" || method == "PUT" || method == "DELETE";
}

// Parameters after the semicolon and letter case do not matter: "Application/JSON; charset=utf-8"
// passes, an empty header does not.
bool isJson(const QByteArray& contentType)
{
    return contentType.split(';').value(0).trimmed().toLower() == "application/json";
}
} // namespace

WebApi::WebApi(WebLinks links, QObject* parent)
    : QObject(parent)
    , m_links(links)
    , m_change(std::make_unique<ConfirmedChange>(links.db, links.dispatcher, links.link))
{
}

WebApi::~WebApi() = default;

void WebApi::logChange(const QString& operatorName, const QString& what)
{
    WriteErrorLogWhole(QStringLiteral("网页 %1: %2").arg(operatorName, what));
}

// The Context refers to request and respond and ends with this call, so an endpoint that answers
// later must copy what it needs and set answered before it returns.
void WebApi::handle(const WebRequest& request, const WebRespond& respond)
{
    Context c { request, respond, std::nullopt };
    route(c);
    if (!c.answered) // every path answers; this would be a fault
        c.fail(500, QStringLiteral("内部错误"));
}

void WebApi::route(Context& c)
{
    const WebRequest& r = c.request;
    const QString prefix = QStringLiteral("/api/v1/");
    if (!r.path.startsWith(prefix)) {
        c.fail(404, QStringLiteral("没有这个接口"));
        return;
    }
    // Tested here so that it also holds for endpoints that do not read a body; readJsonBody
    // repeats it for its own callers.
    if (r.body.size() > kMaxWebBody) {
        c.fail(413, QStringLiteral("请求内容过大"));
        return;
    }
    const QStringList parts = r.path.mid(prefix.size()).split(QLatin1Char('/'));
    const QString first = parts.value(0);
    // Answers 405 itself when the method is not in the comma-separated list, so callers just stop
    // on false. The same list goes out as the Allow header.
    const auto allow = [&c](const QByteArray& methods) {
        if (methods.split(',').contains(c.request.method))
            return true;
        c.reply(
            405, QJsonObject { { "error", QStringLiteral("不支持此请求方法") } }, { { "Allow", methods } });
        return false;
    };

    if (parts.size() == 1 && first == QLatin1String("login")) {
        if (allow("POST"))
            login(c);
        return;
    }

    // Everything else is for a logged-in operator.
    const auto known = [&]() {
        // Paths are told apart by their number of parts: "extensions/205/class" has three, while
        // "board/" has two, the second one empty, and gets 404. An unknown path is refused before
        // the session is looked up.
        if (parts.size() == 1)
            return QStringList { "logout", "session", "board", "records", "statistics", "wakeups" }.contains(
                first);
        if (parts.size() == 2)
            return first == QLatin1String("wakeups");
        return parts.size() == 3 && first == QLatin1String("extensions")
            && parts.at(2) == QLatin1String("class");
    }();
    if (!known) {
        c.fail(404, QStringLiteral("没有这个接口"));
        return;
    }
    // A copy, so that the operator's name is still at hand for the log after logout has closed the
    // session.
    if (const WebSessions::Session* s = m_sessions.find(r.sessionToken))
        c.session = *s;
    if (!c.session) {
        c.fail(401, NotLoggedInText);
        return;
    }
    // Comes before the method check, so a POST to the board without the token gets 403 and not
    // 405.
    if (isChange(r.method) && !WebSessions::sameToken(r.csrfToken, c.session->csrf)) {
        c.fail(403, QStringLiteral("缺少或错误的CSRF令牌"));
        return;
    }

    if (first == QLatin1String("session")) {
        if (allow("GET"))
            c.reply(200,
                QJsonObject { { "operator", c.session->operatorName },
                    { "restricted", c.session->restricted },
                    { "csrfToken", QString::fromLatin1(c.session->csrf) } });
    } else if (first == QLatin1String("logout")) {
        if (allow("POST")) {
            // Closed before the signal goes out. The expiring cookie repeats the name and path
            // used at login; with another path the browser would keep the old one.
            m_sessions.close(r.sessionToken);
            logChange(c.session->operatorName, QStringLiteral("退出 (%1)").arg(r.peer));
            emit sessionClosed(r.sessionToken);
            c.reply(200, QJsonObject { { "ok", true } },
                { { "Set-Cookie", webSessionCookie() + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" } });
        }
    } else if (first == QLatin1String("board")) {
        if (allow("GET"))
            c.reply(200, boardSnapshot());
    } else if (first == QLatin1String("records") || first == QLatin1String("statistics")) {
        // The call-record window refuses the restricted operator its search,
        // the main window its statistics.
        if (!allow("GET"))
            return;
        if (c.session->restricted)
            c.fail(403, RefusedText);
        else if (first == QLatin1String("records"))
            records(c);
        else
            statistics(c);
    } else if (first == QLatin1String("wakeups")) {
        // No test for the restricted operator here: listing, adding and deleting wake-ups are open
        // to both kinds.
        if (parts.size() == 1) {
            if (allow("GET,POST"))
                r.method == "GET" ? listWakeUps(c) : addWakeUp(c);
        } else if (allow("DELETE")) {
            deleteWakeUp(c, parts.at(1));
        }
    } else if (first == QLatin1String("extensions")) {
        if (!allow("PUT"))
            return;
        if (c.session->restricted)
            c.fail(403, RefusedText);
        else
            setClass(c, parts.at(1));
    }
}

std::optional<QJsonObject> WebApi::readBody(Context& c, const QList<JsonField>& fields)
{
    if (!isJson(c.request.contentType)) {
        c.fail(415, QStringLiteral("请求内容须为application/json"));
        return std::nullopt;
    }
    QString error;
    auto body = readJsonBody(c.request.body, fields, &error);
    // The size fault is recognised by its text, so this string must stay the same as the one in
    // readJsonBody; other faults give 400.
    if (!body)
        c.fail(error == QStringLiteral("请求内容过大") ? 413 : 400, error);
    return body;
}

void WebApi::login(Context& c)
{
    const WebRequest& r = c.request;
    const auto body = readBody(c,
        { { QStringLiteral("name"), QJsonValue::String },
            { QStringLiteral("password"), QJsonValue::String } });
    if (!body)
        return;
    const QString name = body->value(QLatin1String("name")).toString();
    const QString password = body->value(QLatin1String("password")).toString();
    // An empty password goes on to the check, an empty name does not.
    if (name.isEmpty() || name.size() > 64 || password.size() > 1024) {
        c.fail(400, QStringLiteral("用户名或密码格式不对"));
        return;
    }
    // Asked before the database, so a paused login costs no password check. With 30 seconds left,
    // both the text and Retry-After say 30.
    if (const int left = m_sessions.pauseLeft(name, r.peer)) {
        c.reply(429, QJsonObject { { "error", QStringLiteral("密码错误次数过多，请%1秒后再试").arg(left) } },
            { { "Retry-After", QByteArray::number(left) } });
        return;
    }
    QVariant laidian;
    // Only a wrong password is counted towards the pause; a database failure answers 503 and
    // leaves the count alone.
    switch (OperatorStore(m_links.db).check(name, password, &laidian)) {
    case OperatorStore::Check::Ok:
        break;
    case OperatorStore::Check::WrongPassword:
        m_sessions.loginFailed(name, r.peer);
        WriteErrorLog(QStringLiteral("网页登录失败: %1 (%2)").arg(name, r.peer));
        c.fail(401, QStringLiteral("用户名或密码错误"));
        return;
    case OperatorStore::Check::Failed:
        c.fail(503, QStringLiteral("数据库不可用，无法登录"));
        return;
    }
    m_sessions.loginSucceeded(name, r.peer);
    const WebSessions::Session& s = m_sessions.open(name);
    logChange(name, QStringLiteral("登录 (%1)").arg(r.peer));
    // HttpOnly keeps the token away from page scripts; they get the CSRF token from the answer's
    // body and send it with changes.
    QByteArray cookie = webSessionCookie() + '=' + s.token + "; Path=/; HttpOnly; SameSite=Strict";
    // Browsers do not return a Secure cookie over plain HTTP, so without TLS this must stay off or
    // the session is lost after login.
    if (m_secureCookies)
        cookie += "; Secure";
    c.reply(200,
        QJsonObject { { "operator", s.operatorName }, { "restricted", s.restricted },
            { "csrfToken", QString::fromLatin1(s.csrf) } },
        { { "Set-Cookie", cookie } });
}

void WebApi::setClass(Context& c, const QString& number)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    if (!digits.match(number).hasMatch()) {
        c.fail(400, QStringLiteral("分机号码只能是数字"));
        return;
    }
    // The class may be left out and then means A; the level is required.
    const auto body = readBody(c,
        { { QStringLiteral("class"), QJsonValue::String, false },
            { QStringLiteral("level"), QJsonValue::Double } });
    if (!body)
        return;
    const QString cls = body->value(QLatin1String("class")).toString(QStringLiteral("A"));
    if (cls != QLatin1String("A") && cls != QLatin1String("B")) {
        c.fail(400, QStringLiteral("等级类别只能是A或B"));
        return;
    }
    // Fractions and values of 1e9 or more are refused by now, so the number fits. Its range is not
    // tested here; classOfServicePlan can refuse it.
    const int level = body->value(QLatin1String("level")).toInt();
    SetterRow row;
    row.port
        = m_links.db.scalar(QStringLiteral("select part from yonghu where usernumber=?"), { number }).toInt();
    row.number = number;
    // A lookup that gives no number reads as port 0 and ends here too.
    if (row.port < 1 || row.port > Board::PortCount) {
        c.fail(404, QStringLiteral("对不起,没有此分机号"));
        return;
    }
    const bool classB = cls == QLatin1String("B");
    auto plan = classOfServicePlan(m_links.db, row, classB, QString::number(level));
    // The plan holds either the refusal's text or the change to run.
    if (const QString* refusal = std::get_if<QString>(&plan)) {
        c.fail(400, *refusal);
        return;
    }
    // For extension 205, class B and level 3, the first arg fills %1 and %2 in one pass and the
    // second fills %3.
    const QString what = QStringLiteral("分机%1等级%2设为%3").arg(number, cls).arg(level);
    const QString who = c.operatorName();
    c.answered = true; // from here on the outcome answers
    // Copied, like the texts above: when the outcome arrives, c and the request may be gone.
    const WebRespond respond = c.respond;
    m_change->run(
        std::get<SetterChange>(plan), [respond, what, who, number, cls, level](ConfirmedChange::Outcome o) {
            using O = ConfirmedChange::Outcome;
            const QString text = ConfirmedChange::text(o);
            // 504 stands for a missing confirmation, 500 for a failed store, and the remaining
            // outcomes share 409. The log line below is written for failures as well.
            const int status = o == O::Stored ? 200
                : o == O::NotAcknowledged     ? 504
                : o == O::StoreFailed         ? 500
                                              : 409;
            logChange(who, what + QStringLiteral(": ") + text);
            QJsonObject json { { "extension", number }, { "class", cls }, { "level", level } };
            json.insert(o == O::Stored ? QStringLiteral("message") : QStringLiteral("error"), text);
            respond(WebReply { status, json, {} });
        });
}

// busy is derived from the cell's text: a cell with nothing but blanks counts as free.
QJsonObject WebApi::extensionJson(int port) const
{
    const Board& b = m_links.board;
    const QString cell = b.extensionCell(port);
    return QJsonObject { { "port", port }, { "number", b.extensionNumber(port) },
        { "busy", !cell.trimmed().isEmpty() }, { "text", cell } };
}

QJsonObject WebApi::trunkJson(int trunk) const
{
    const QString cell = m_links.board.trunkCell(trunk);
    return QJsonObject { { "trunk", trunk }, { "inUse", !cell.trimmed().isEmpty() }, { "text", cell } };
}

QJsonObject WebApi::buttonJson(int button) const
{
    const Board& b = m_links.board;
    return QJsonObject { { "button", button }, { "caption", b.buttonCaption(button) },
        { "picture", b.buttonPicture(button) } };
}

QJsonObject WebApi::lampJson() const
{
    return QJsonObject { { "lamp", m_links.board.lamp() == LampColor::Lime ? "lime" : "red" } };
}

QJsonObject WebApi::boardSnapshot() const
{
    QJsonArray extensions, trunks, buttons;
    for (int port = 1; port <= Board::PortCount; ++port)
        extensions.append(extensionJson(port));
    for (int trunk = 1; trunk <= Board::TrunkCells; ++trunk)
        trunks.append(trunkJson(trunk));
    for (int k = 1; k <= Board::ButtonCount; ++k)
        buttons.append(buttonJson(k));
    // Starting from lampJson puts "lamp" at the top level beside the three arrays, in the same
    // form as when the lamp is sent alone.
    QJsonObject board = lampJson();
    board.insert(QStringLiteral("extensions"), extensions);
    board.insert(QStringLiteral("trunks"), trunks);
    board.insert(QStringLiteral("buttons"), buttons);
    return board;
}

} // namespace pbx
