/*
 * Runs the web server in-process on a loopback port and checks its HTTP API, its bundled pages and
 * its live WebSocket from the client's side. Each test function and data row builds a fresh
 * fixture with its own temporary database, board and closed link, so no rows, sessions or failure
 * counts pass from one to the next. A test usually logs in first, because the client keeps the
 * session cookie and CSRF token that its later requests carry. It then compares the answer's
 * status and JSON, and often also the table rows or the day's log behind them. Pauses and idle
 * times are tested by moving a variable the sessions read as their clock, not by waiting.
 */
#include "db/tempdb.h"
#include "webclient.h"

#include "admin/operators.h"
#include "admin/passwordhash.h"
#include "billing/timedtasks.h"
#include "core/clock.h"
#include "core/gbk.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
#include "web/webserver.h"

#include <QJsonArray>
#include <QWebSocket>
#include <QtTest>

#include <sodium.h>

using namespace pbx;

namespace {
const QString Admin = QStringLiteral("admin");
// The mixed ASCII and Chinese password has to survive the JSON body on its way to the server. It
// is also distinctive enough to search for in the log, where loginSessionAndLogout checks that it
// does not appear.
const QString AdminPassword = QStringLiteral("s3cret-口令");
const QString Restricted = QStringLiteral("操作员");
const QString RestrictedPassword = QStringLiteral("desk");

// The console core the server needs, with a database and two operators:
// the link stays closed (the class of service runs against pbxsim in the
// end-to-end test).
struct WebFixture {
    // Members are destroyed in reverse order, so the server goes first and the database last. Keep
    // the server below the four objects whose access it is given in the constructor.
    TempDb tmp;
    Board board;
    Dispatcher dispatcher;
    PbxLink link;
    std::unique_ptr<WebServer> server;
    // Stays 0 until the server listens. Every early return in the constructor leaves it so, which
    // is how ready() reports a failed set-up.
    quint16 port = 0;

    WebFixture()
    {
        if (!tmp.opened)
            return;
        OperatorStore store(tmp.db());
        if (!store.addOrReset(Admin, AdminPassword) || !store.addOrReset(Restricted, RestrictedPassword))
            return;
        QStringList numbers;
        // Ports 1 to 8 get the numbers 8001 to 8008, so port 3 is 8003 and stands at index 2 of
        // the board's list. 9999 is not among them and serves the tests as the unknown extension.
        for (int p = 1; p <= 8; ++p)
            numbers << QString::number(8000 + p);
        board.setExtensionLists(numbers, QStringList());
        server = std::make_unique<WebServer>(WebLinks { tmp.db(), board, dispatcher, link });
        QString error;
        // Port 0 lets the system pick a free port, so test programs can run side by side. The
        // number actually bound is then read back from the server.
        if (server->listenOn(QHostAddress::LocalHost, 0, &error))
            port = server->port();
    }
    bool ready() const { return port != 0; }
    QString todaysLog() const
    {
        // The file is named after the day and decoded from GBK. A file that cannot be opened gives
        // an empty string, in which nothing is ever found, so a check that some text is absent
        // needs a check beside it that finds an expected line.
        QFile f(tmp.file(QStringLiteral("ErrorLog/") + Clock::now().date().toString(Qt::ISODate) + ".txt"));
        return f.open(QIODevice::ReadOnly) ? Gbk::decode(f.readAll()) : QString();
    }
};

// Puts a call record straight into the table, without the server. The fee is stored as given and
// not worked out from the price and the 60 seconds, so a test can choose amounts that are easy to
// add up. An account other than 0 makes it an account call.
bool addRecord(const QString& calling, const QString& endtime, double fee, int account = 0)
{
    return Database::shared().exec(
        QStringLiteral(
            "insert into huadan(calling,calledno,addr,usetime,endtime,price,totalfee,zhanghao,\"type\","
            "handlefee,flag) values(?,?,?,?,?,?,?,?,1,0,0)"),
        { calling, QStringLiteral("02155510"), QStringLiteral("上海"), 60, endtime, 0.5, fee, account });
}
} // namespace

// The API through real HTTP on loopback: login and sessions, the pause after
// wrong passwords, CSRF, the restricted operator's rights, every endpoint's
// main path and what bad input gets.
class TestWebApi : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test. Every fixture stores two passwords and some
    // tests log in many times over, so the hash is set to libsodium's lowest cost; at a normal
    // cost the run would spend its time hashing.
    void initTestCase() { setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }
    void cleanup() { Clock::setOverride({}); }

    void loginSessionAndLogout()
    {
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, QStringLiteral("wrong")), 401);
        // An unknown name gets the same status as a wrong password, so the status does not tell
        // which names exist. This attempt also leaves the failure line that the log check below
        // looks for.
        QCOMPARE(web.login(QStringLiteral("nobody"), AdminPassword), 401);
        QCOMPARE(web.get("/api/v1/session").status, 401);

        // Posted by hand instead of through login(), because the test needs the raw Set-Cookie
        // header and the JSON. The token therefore has to be copied into the client below, or the
        // logout would be refused for lack of it.
        const WebAnswer login
            = web.post("/api/v1/login", QJsonObject { { "name", Admin }, { "password", AdminPassword } });
        QCOMPARE(login.status, 200);
        const QByteArray cookie = login.header("Set-Cookie");
        QVERIFY(cookie.startsWith("pbx_session="));
        QVERIFY(cookie.contains("HttpOnly"));
        QVERIFY(cookie.contains("SameSite=Strict"));
        QVERIFY(!cookie.contains("Secure")); // plain HTTP
        const QString csrf = login.json.value("csrfToken").toString();
        QVERIFY(csrf.size() >= 40);
        QCOMPARE(login.json.value("restricted").toBool(), false);
        web.token = csrf.toLatin1();

        const WebAnswer session = web.get("/api/v1/session");
        QCOMPARE(session.status, 200);
        QCOMPARE(session.json.value("operator").toString(), Admin);
        QCOMPARE(session.json.value("csrfToken").toString(), csrf);
        // The session answer carries the CSRF token, so caches are told not to keep it.
        QCOMPARE(session.header("Cache-Control"), QByteArray("no-store"));

        // A second login is a session of its own, with other tokens.
        WebClient other(f.port);
        QCOMPARE(other.login(Admin, AdminPassword), 200);
        QVERIFY(other.token != web.token);
        QVERIFY(other.sessionCookie() != web.sessionCookie());

        // Logging out ends this session alone: the other client, logged in under the same name,
        // still gets 200 afterwards.
        QCOMPARE(web.send("POST", "/api/v1/logout").status, 200);
        QCOMPARE(web.get("/api/v1/session").status, 401);
        QCOMPARE(other.get("/api/v1/session").status, 200);

        // Neither password nor token is written anywhere in the log.
        const QString log = f.todaysLog();
        // These two lines must be found first. They show that the log was written and could be
        // read, without which the three checks for absent text would pass on an empty string.
        QVERIFY(log.contains(QStringLiteral("网页 admin: 登录")));
        QVERIFY(log.contains(QStringLiteral("网页登录失败: nobody")));
        QVERIFY(!log.contains(AdminPassword));
        QVERIFY(!log.contains(csrf));
        QVERIFY(!log.contains(QString::fromLatin1(other.sessionCookie())));
    }

    void repeatedFailuresPauseTheName()
    {
        WebFixture f;
        QVERIFY(f.ready());
        auto now = WebSessions::Clock::now();
        // The sessions ask this lambda for the time, so adding to the variable moves their clock
        // at once and the test never sleeps. It must be set before the first failed login, so that
        // the pause is measured on the same clock.
        f.server->api().sessions().setNow([&now] { return now; });
        WebClient web(f.port);
        for (int i = 0; i < WebSessions::MaxFailures; ++i)
            QCOMPARE(web.login(Admin, QStringLiteral("guess%1").arg(i)), 401);
        // Paused: even the right password is refused, with the wait.
        const WebAnswer paused
            = web.post("/api/v1/login", QJsonObject { { "name", Admin }, { "password", AdminPassword } });
        QCOMPARE(paused.status, 429);
        // The clock has not moved since the last failure, so the whole pause is still left: 30
        // seconds, both in the header and in the message.
        QCOMPARE(paused.header("Retry-After"), QByteArray("30"));
        QVERIFY(paused.json.value("error").toString().contains(QStringLiteral("30秒")));
        // Another name from the same address is not paused.
        QCOMPARE(web.login(Restricted, RestrictedPassword), 200);

        // The first step ends one second before the pause does, the second one second after it: 29
        // and then 31 of the 30 seconds. The refused login in between must not start the pause
        // anew, or the login after it would still get 429.
        now += std::chrono::seconds(WebSessions::PauseSeconds - 1);
        QCOMPARE(web.login(Admin, AdminPassword), 429);
        now += std::chrono::seconds(2);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        // A success starts the count again: four more failures do not pause.
        for (int i = 0; i < WebSessions::MaxFailures - 1; ++i)
            QCOMPARE(web.login(Admin, QStringLiteral("again%1").arg(i)), 401);
        // Had the failures from before the successful login still counted, the ones in the loop
        // would have gone past MaxFailures and this right password would be refused.
        QCOMPARE(web.login(Admin, AdminPassword), 200);
    }

    // Many names from one address pause the address, whatever the name.
    void manyNamesFromOneAddressPauseIt()
    {
        WebFixture f;
        QVERIFY(f.ready());
        auto now = WebSessions::Clock::now();
        f.server->api().sessions().setNow([&now] { return now; });
        WebClient web(f.port);
        for (int i = 0; i < WebSessions::MaxAddressFailures; ++i)
            QCOMPARE(web.login(QStringLiteral("guest%1").arg(i), QStringLiteral("x")), 401);
        // Each guest name failed only once and the administrator not at all, so no name has
        // reached its own limit. The 429 can only come from the count kept for the address.
        QCOMPARE(web.login(Admin, AdminPassword), 429);
        now += std::chrono::seconds(WebSessions::PauseSeconds + 1);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
    }

    void sessionsEndWhenUnused()
    {
        WebFixture f;
        QVERIFY(f.ready());
        auto now = WebSessions::Clock::now();
        f.server->api().sessions().setNow([&now] { return now; });
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        now += std::chrono::minutes(WebSessions::IdleMinutes - 1);
        QCOMPARE(web.get("/api/v1/board").status, 200); // used: the idle time starts again
        // This brings the clock to twice IdleMinutes - 1 since the login, well past the idle
        // limit. The session lives only because the request before it started the idle time again.
        // The last step leaves a gap of IdleMinutes + 1 and ends it.
        now += std::chrono::minutes(WebSessions::IdleMinutes - 1);
        QCOMPARE(web.get("/api/v1/board").status, 200);
        now += std::chrono::minutes(WebSessions::IdleMinutes + 1);
        QCOMPARE(web.get("/api/v1/board").status, 401);
    }

    // Login is not in the list because it is what makes a session. The bundled pages open without
    // one (pagesAreBundled), and the live socket's refusal is tested in liveBoardPushesChanges.
    void everyEndpointNeedsASession_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("session") << QByteArray("GET") << "/api/v1/session";
        QTest::newRow("board") << QByteArray("GET") << "/api/v1/board";
        QTest::newRow("records") << QByteArray("GET") << "/api/v1/records";
        QTest::newRow("statistics") << QByteArray("GET") << "/api/v1/statistics";
        QTest::newRow("wake-ups") << QByteArray("GET") << "/api/v1/wakeups";
        QTest::newRow("add wake-up") << QByteArray("POST") << "/api/v1/wakeups";
        QTest::newRow("delete wake-up") << QByteArray("DELETE") << "/api/v1/wakeups/1";
        QTest::newRow("class") << QByteArray("PUT") << "/api/v1/extensions/8001/class";
        QTest::newRow("logout") << QByteArray("POST") << "/api/v1/logout";
    }
    void everyEndpointNeedsASession()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        // The client has no token, the empty object lacks every field, and no wake-up 1 exists.
        // Getting 401 for every row, and not 400, 403 or 404, shows that the session is checked
        // before any of these.
        const WebAnswer a = web.send(method, path, "{}");
        QCOMPARE(a.status, 401);
        QCOMPARE(a.json.value("error").toString(), QStringLiteral("请先登录"));
    }

    void changesNeedTheCsrfToken()
    {
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const QByteArray body = "{\"extension\":\"8001\",\"time\":\"07:30\"}";
        // The last argument leaves the token out while the session cookie still goes along, so the
        // 403 is for the missing token and not for a missing login.
        QCOMPARE(web.send("POST", "/api/v1/wakeups", body, "application/json", false).status, 403);
        const QByteArray right = web.token;
        // The wrong token is as long as the right one, so it is refused for its content and not
        // for its length.
        web.token = QByteArray(right.size(), 'x');
        QCOMPARE(web.send("POST", "/api/v1/wakeups", body).status, 403);
        QCOMPARE(web.send("POST", "/api/v1/logout").status, 403);
        // Counted after all the refusals: an answer of 403 must also mean that nothing was stored.
        // The refused logout has not ended the session either, since the same cookie works again
        // once the right token is back.
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 0);
        web.token = right;
        QCOMPARE(web.send("POST", "/api/v1/wakeups", body).status, 201);
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 1);
        // Reading needs none.
        QCOMPARE(web.send("GET", "/api/v1/wakeups", QByteArray(), "", false).status, 200);
    }

    void restrictedOperatorGetsWhatTheWindowsGiveIt_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("board") << QByteArray("GET") << "/api/v1/board" << QByteArray() << 200;
        QTest::newRow("wake-ups") << QByteArray("GET") << "/api/v1/wakeups" << QByteArray() << 200;
        QTest::newRow("add wake-up") << QByteArray("POST") << "/api/v1/wakeups"
                                     << QByteArray("{\"extension\":\"8002\",\"time\":\"06:45\"}") << 201;
        QTest::newRow("records") << QByteArray("GET") << "/api/v1/records" << QByteArray() << 403;
        QTest::newRow("statistics") << QByteArray("GET") << "/api/v1/statistics" << QByteArray() << 403;
        // The body is valid and the link is closed. The administrator gets 409 for this same
        // request (classOfServiceInputIsCheckedFirst, "link down"), so 403 here shows that the
        // operator's rights are checked before the link.
        QTest::newRow("class") << QByteArray("PUT") << "/api/v1/extensions/8001/class"
                               << QByteArray("{\"level\":5}") << 403;
    }
    void restrictedOperatorGetsWhatTheWindowsGiveIt()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        QCOMPARE(web.login(Restricted, RestrictedPassword), 200);
        QCOMPARE(web.get("/api/v1/session").json.value("restricted").toBool(), true);
        const WebAnswer a = web.send(method, path, body);
        QCOMPARE(a.status, status);
        if (status == 403)
            QCOMPARE(a.json.value("error").toString(),
                QStringLiteral("对不起，你的操作级别权限不够，请用管理员登录"));
    }

    void boardSnapshot()
    {
        WebFixture f;
        QVERIFY(f.ready());
        // The board counts ports and trunks from 1 while the JSON arrays start at 0, so port 3 is
        // looked up at index 2 and trunk 5 at index 4. Index 1 is checked as well, to show that
        // the neighbour did not turn busy.
        f.board.setExtensionBusy(3);
        f.board.setTrunkInUse(5);
        f.board.Xiantu(QStringLiteral("(5.)8003-出外线"));
        f.board.setLamp(LampColor::Lime);
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const WebAnswer a = web.get("/api/v1/board");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value("lamp").toString(), QStringLiteral("lime"));
        const QJsonArray ext = a.json.value("extensions").toArray();
        QCOMPARE(ext.size(), Board::PortCount);
        QCOMPARE(ext.at(2).toObject().value("number").toString(), QStringLiteral("8003"));
        QCOMPARE(ext.at(2).toObject().value("busy").toBool(), true);
        QCOMPARE(ext.at(1).toObject().value("busy").toBool(), false);
        const QJsonArray trunks = a.json.value("trunks").toArray();
        QCOMPARE(trunks.size(), Board::TrunkCells);
        // The leading space belongs to the cell's text. The comparison is exact, so a server that
        // trimmed it would fail here.
        QCOMPARE(trunks.at(4).toObject().value("text").toString(), QStringLiteral(" 外线5"));
        QCOMPARE(trunks.at(4).toObject().value("inUse").toBool(), true);
        const QJsonArray buttons = a.json.value("buttons").toArray();
        QCOMPARE(buttons.size(), Board::ButtonCount);
        QCOMPARE(buttons.at(0).toObject().value("caption").toString(), QStringLiteral("(5.)8003-出外线"));
    }

    void recordsWithTotalsAndPages()
    {
        WebFixture f;
        QVERIFY(f.ready());
        // The three March calls of 8001 add up to 1.5 + 2.25 + 3 = 6.75. The records after them
        // each miss the first query in one way: another extension, a date in April, or an
        // account's number as the caller.
        QVERIFY(addRecord("8001", "2024-03-01 10:00:00", 1.5));
        QVERIFY(addRecord("8001", "2024-03-02 11:00:00", 2.25));
        QVERIFY(addRecord("8001", "2024-03-03 12:00:00", 3));
        QVERIFY(addRecord("8002", "2024-03-02 09:00:00", 10));
        QVERIFY(addRecord("8001", "2024-04-01 09:00:00", 100)); // outside the range
        QVERIFY(addRecord("005", "2024-03-02 09:30:00", 4, 5)); // an account call
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);

        WebAnswer a = web.get("/api/v1/records?from=2024-03-01&to=2024-03-31&extension=8001&pageSize=2");
        QCOMPARE(a.status, 200);
        // Count and total cover every match and not just the page: the two rows returned add up to
        // 3 + 2.25 = 5.25, while the total is 6.75.
        QCOMPARE(a.json.value("count").toInt(), 3);
        QCOMPARE(a.json.value("totalFee").toDouble(), 6.75);
        QJsonArray rows = a.json.value("records").toArray();
        QCOMPARE(rows.size(), 2);
        // Newest first, the window's columns.
        QCOMPARE(rows.at(0).toObject().value("endtime").toString(), QStringLiteral("2024-03-03 12:00:00"));
        QCOMPARE(rows.at(0).toObject().value("calling").toString(), QStringLiteral("8001"));
        QCOMPARE(rows.at(0).toObject().value("calledno").toString(), QStringLiteral("02155510"));
        QCOMPARE(rows.at(0).toObject().value("totalfee").toDouble(), 3.0);
        QCOMPARE(rows.at(1).toObject().value("endtime").toString(), QStringLiteral("2024-03-02 11:00:00"));

        a = web.get("/api/v1/records?from=2024-03-01&to=2024-03-31&extension=8001&pageSize=2&page=2");
        rows = a.json.value("records").toArray();
        // Three matches at two a page leave one for page 2, the oldest. The count stays 3 on every
        // page.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toObject().value("endtime").toString(), QStringLiteral("2024-03-01 10:00:00"));
        QCOMPARE(a.json.value("count").toInt(), 3);
        // Past the last page: the totals, no rows.
        a = web.get("/api/v1/records?from=2024-03-01&to=2024-03-31&extension=8001&pageSize=2&page=9");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value("records").toArray().size(), 0);

        // To the second, both ends included; every extension without one.
        a = web.get("/api/v1/records?from=2024-03-02%2009:00:00&to=2024-03-02T11:00:00");
        // The calls at 09:00:00 and 11:00:00 lie exactly on the two ends and the one at 09:30:00
        // between them, which makes three. An end left out would give two. The date and time may
        // be joined by a space or by a T.
        QCOMPARE(a.json.value("count").toInt(), 3);
        a = web.get("/api/v1/records?account=5");
        QCOMPARE(a.json.value("count").toInt(), 1);
        QCOMPARE(a.json.value("totalFee").toDouble(), 4.0);
        a = web.get("/api/v1/records");
        // With no parameters there is no limit on dates, extension or account, so the April call
        // and the account call are counted too. The page size falls back to 50.
        QCOMPARE(a.json.value("count").toInt(), 6);
        QCOMPARE(a.json.value("pageSize").toInt(), 50);
    }

    void badQueryParameters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error");
        // The escapes decode to quotes and spaces, so the server sees a complete SQL condition. It
        // is refused because an extension may hold digits only, before any query is made with it.
        QTest::newRow("sql in extension") << "/api/v1/records?extension=8001%27%20or%20%271%27=%271"
                                          << "只能是数字";
        QTest::newRow("path in extension") << "/api/v1/records?extension=../../etc/passwd"
                                           << "只能是数字";
        QTest::newRow("bad date") << "/api/v1/records?from=2024-13-01&to=2024-03-31"
                                  << "应为日期";
        QTest::newRow("sql in date") << "/api/v1/records?from=2024-03-01;drop%20table%20huadan&to=2024-03-31"
                                     << "应为日期";
        // Records need both ends of a range or neither. The wake-up list differs: it accepts a
        // start alone, as wakeUpsAddListDelete shows.
        QTest::newRow("only from") << "/api/v1/records?from=2024-03-01"
                                   << "一起给出";
        QTest::newRow("reversed") << "/api/v1/records?from=2024-03-31&to=2024-03-01"
                                  << "晚于";
        QTest::newRow("unknown") << "/api/v1/records?orderBy=calling"
                                 << "未知参数";
        QTest::newRow("twice") << "/api/v1/records?extension=8001&extension=8002"
                               << "参数重复";
        QTest::newRow("page 0") << "/api/v1/records?page=0"
                                << "之间的整数";
        QTest::newRow("page size") << "/api/v1/records?pageSize=501"
                                   << "之间的整数";
        // An extension and an account are two ways of choosing whose calls to list, so giving both
        // is refused although each value is valid by itself.
        QTest::newRow("both keys") << "/api/v1/records?extension=8001&account=5"
                                   << "只能给出一个";
        QTest::newRow("settled flag") << "/api/v1/records?settled=yes"
                                      << "只能是0或1";
        QTest::newRow("statistics date") << "/api/v1/statistics?from=yesterday"
                                         << "应为日期";
        QTest::newRow("statistics unknown") << "/api/v1/statistics?group=day"
                                            << "未知参数";
        QTest::newRow("wake-up extension") << "/api/v1/wakeups?extension=80%2001"
                                           << "只能是数字";
    }
    void badQueryParameters()
    {
        QFETCH(QString, query);
        QFETCH(QString, error);
        WebFixture f;
        QVERIFY(f.ready());
        QVERIFY(addRecord("8001", "2024-03-01 10:00:00", 1.5));
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const WebAnswer a = web.get(query);
        QCOMPARE(a.status, 400);
        // Each row holds only the telling part of the message, so the rest can be reworded without
        // touching the table. On a mismatch the whole message is printed.
        QVERIFY2(
            a.json.value("error").toString().contains(error), qPrintable(a.json.value("error").toString()));
        // The record stored above must still be there, which would show if the SQL text in one of
        // the rows had been carried out.
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), 1);
    }

    void statisticsFromTheAggregates()
    {
        WebFixture f;
        QVERIFY(f.ready());
        QVERIFY(addRecord("8001", "2024-03-01 10:20:00", 1.5));
        QVERIFY(addRecord("8002", "2024-03-01 10:40:00", 2.5));
        QVERIFY(addRecord("8002", "2024-03-03 23:10:00", 4));
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const WebAnswer a = web.get("/api/v1/statistics?from=2024-03-01&to=2024-03-03");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value("period").toString(), QStringLiteral("day"));
        const QJsonArray days = a.json.value("days").toArray();
        QCOMPARE(days.size(), 3);
        // The first day holds 1.5 + 2.5 = 4.0 from two calls. The second had none but is still
        // listed with 0, so the list has one entry for each day of the range, without gaps.
        QCOMPARE(days.at(0).toObject().value("label").toString(), QStringLiteral("2024-03-01"));
        QCOMPARE(days.at(0).toObject().value("calls").toInt(), 2);
        QCOMPARE(days.at(0).toObject().value("charge").toDouble(), 4.0);
        QCOMPARE(days.at(1).toObject().value("calls").toInt(), 0);
        QCOMPARE(days.at(2).toObject().value("charge").toDouble(), 4.0);
        const QJsonArray hours = a.json.value("hours").toArray();
        QCOMPARE(hours.size(), 24);
        // The calls that ended at 10:20 and 10:40 both fall into hour 10, and the hours are added
        // up over all days of the range. The array has 24 entries whatever the range is.
        QCOMPARE(hours.at(10).toObject().value("calls").toInt(), 2);
        QCOMPARE(hours.at(23).toObject().value("calls").toInt(), 1);
        const QJsonArray top = a.json.value("extensions").toArray();
        QCOMPARE(top.size(), 2);
        // 8002 comes first with 2.5 + 4 = 6.5 against 1.5 for 8001.
        QCOMPARE(top.at(0).toObject().value("extension").toString(), QStringLiteral("8002"));
        QCOMPARE(top.at(0).toObject().value("charge").toDouble(), 6.5);
        QCOMPARE(a.json.value("destinations").toArray().at(0).toObject().value("place").toString(),
            QStringLiteral("上海"));
        // One entry for each quarter hour of a day, 24 * 4 = 96, however many days are asked for.
        QCOMPARE(a.json.value("trunkLoad").toArray().size(), 96);
        QCOMPARE(a.json.value("incoming").toArray().size(), 3);
    }

    void wakeUpsAddListDelete()
    {
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        WebAnswer a
            = web.post("/api/v1/wakeups", QJsonObject { { "extension", "8003" }, { "time", "06:30:15" } });
        QCOMPARE(a.status, 201);
        const qlonglong id = a.json.value("id").toVariant().toLongLong();
        QVERIFY(id > 0);
        // The seconds are dropped, so 06:30:15 is answered and stored as 06:30.
        QCOMPARE(a.json.value("time").toString(), QStringLiteral("06:30"));
        // Stored as the wake-up window stores it: the position in hex, not rung.
        auto row = Database::shared().query("select wlh, sj, xiang, fjh from xiangling where id=?", { id });
        QVERIFY(row && row->next());
        // Extension 8003 sits at port 3, written as two hex digits. The mark read below as 否
        // ("no") says that the wake-up has not rung yet.
        QCOMPARE(row->value(0).toString(), QStringLiteral("03"));
        QCOMPARE(row->value(1).toString(), QStringLiteral("06:30"));
        QCOMPARE(row->value(2).toString(), QStringLiteral("否"));
        QCOMPARE(row->value(3).toString(), QStringLiteral("8003"));
        QVERIFY(f.todaysLog().contains(QStringLiteral("网页 admin: 叫醒 分机8003 06:30 已设置")));

        QCOMPARE(
            web.post("/api/v1/wakeups", QJsonObject { { "extension", "8004" }, { "time", "07:00" } }).status,
            201);
        a = web.get("/api/v1/wakeups");
        QCOMPARE(a.json.value("wakeups").toArray().size(), 2);
        // Today as both ends finds the wake-ups just set, and the extension leaves one of the two.
        a = web.get("/api/v1/wakeups?extension=8003&from=" + Clock::now().date().toString(Qt::ISODate)
            + "&to=" + Clock::now().date().toString(Qt::ISODate));
        QJsonArray list = a.json.value("wakeups").toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).toObject().value("position").toString(), QStringLiteral("03"));
        a = web.get("/api/v1/wakeups?from=" + Clock::now().date().addDays(1).toString(Qt::ISODate));
        QCOMPARE(a.json.value("wakeups").toArray().size(), 0);

        QCOMPARE(web.send("DELETE", QStringLiteral("/api/v1/wakeups/%1").arg(id)).status, 200);
        // Deleting the same wake-up again gives 404, so a client learns that it was already gone.
        // The next request shows that the whole id must be a number: a leading 1 is not enough.
        // What remains is the wake-up of 8004.
        QCOMPARE(web.send("DELETE", QStringLiteral("/api/v1/wakeups/%1").arg(id)).status, 404);
        QCOMPARE(web.send("DELETE", "/api/v1/wakeups/1%20or%201=1").status, 400);
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 1);
        QVERIFY(f.todaysLog().contains(QStringLiteral("网页 admin: 叫醒 分机8003 06:30 已删除")));
    }

    void badBodiesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("malformed") << QByteArray("{\"extension\":\"8001\",") << QByteArray("application/json")
                                   << 400 << "有效的JSON";
        QTest::newRow("array") << QByteArray("[\"8001\",\"07:30\"]") << QByteArray("application/json") << 400
                               << "有效的JSON";
        QTest::newRow("unknown field")
            << QByteArray("{\"extension\":\"8001\",\"time\":\"07:30\",\"room\":\"101\"}")
            << QByteArray("application/json") << 400 << "未知字段: room";
        // The digits are right but the JSON type is not. A number is refused and not turned into
        // text.
        QTest::newRow("number for text")
            << QByteArray("{\"extension\":8001,\"time\":\"07:30\"}") << QByteArray("application/json") << 400
            << "字段 extension 应为文字";
        QTest::newRow("missing") << QByteArray("{\"extension\":\"8001\"}") << QByteArray("application/json")
                                 << 400 << "缺少字段: time";
        QTest::newRow("bad time") << QByteArray("{\"extension\":\"8001\",\"time\":\"25:00\"}")
                                  << QByteArray("application/json") << 400 << "HH:mm";
        QTest::newRow("sql in extension")
            << QByteArray("{\"extension\":\"8001'); delete from xiangling; --\",\"time\":\"07:30\"}")
            << QByteArray("application/json") << 400 << "只能是数字";
        QTest::newRow("unknown extension") << QByteArray("{\"extension\":\"9999\",\"time\":\"07:30\"}")
                                           << QByteArray("application/json") << 404 << "没有此分机号";
        QTest::newRow("form") << QByteArray("extension=8001&time=07:30")
                              << QByteArray("application/x-www-form-urlencoded") << 415 << "application/json";
        // The filler is 65 * 1024 = 66560 bytes in an otherwise well-formed object. Its field x is
        // unknown too, so 413 in place of 400 shows that the size is judged before the fields.
        QTest::newRow("oversized") << QByteArray("{\"extension\":\"8001\",\"time\":\"07:30\",\"x\":\"")
                + QByteArray(65 * 1024, 'a') + "\"}"
                                   << QByteArray("application/json") << 413 << "过大";
    }
    void badBodiesChangeNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QString, error);
        WebFixture f;
        QVERIFY(f.ready());
        // One wake-up exists beforehand, so the count of 1 at the end catches both kinds of
        // damage: a bad body that added a row would give 2, and the delete hidden in the extension
        // would give 0.
        QVERIFY(TimedTasks::addWakeUp(f.tmp.db(), 1, "05:00", "8001"));
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const WebAnswer a = web.send("POST", "/api/v1/wakeups", body, contentType);
        QCOMPARE(a.status, status);
        QVERIFY2(
            a.json.value("error").toString().contains(error), qPrintable(a.json.value("error").toString()));
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 1);
    }

    void classOfServiceInputIsCheckedFirst_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("level too high")
            << "/api/v1/extensions/8001/class" << QByteArray("{\"level\":13}") << 400 << "0到12";
        QTest::newRow("fraction") << "/api/v1/extensions/8001/class" << QByteArray("{\"level\":2.5}") << 400
                                  << "应为整数";
        QTest::newRow("text level") << "/api/v1/extensions/8001/class" << QByteArray("{\"level\":\"5\"}")
                                    << 400 << "应为整数";
        // The level is valid here, so the refusal can only be for the class letter.
        QTest::newRow("class C") << "/api/v1/extensions/8001/class"
                                 << QByteArray("{\"class\":\"C\",\"level\":5}") << 400 << "A或B";
        QTest::newRow("unknown extension")
            << "/api/v1/extensions/9999/class" << QByteArray("{\"level\":5}") << 404 << "没有此分机号";
        // Text that is not a number gets 400, while a number nobody has gets 404: the form is
        // checked before the extension is looked up.
        QTest::newRow("letters") << "/api/v1/extensions/80a1/class" << QByteArray("{\"level\":5}") << 400
                                 << "只能是数字";
        // Valid, but the link is closed: nothing is sent or stored.
        QTest::newRow("link down") << "/api/v1/extensions/8001/class" << QByteArray("{\"level\":5}") << 409
                                   << "通讯未连接";
    }
    void classOfServiceInputIsCheckedFirst()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        WebFixture f;
        QVERIFY(f.ready());
        // Compared with itself after the request, so the test does not depend on which level a new
        // database gives the extension.
        const QVariant before = scalarOf("select level from yonghu where usernumber='8001'");
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const WebAnswer a = web.send("PUT", path, body);
        QCOMPARE(a.status, status);
        QVERIFY2(
            a.json.value("error").toString().contains(error), qPrintable(a.json.value("error").toString()));
        QCOMPARE(scalarOf("select level from yonghu where usernumber='8001'"), before);
    }

    void routesAndMethods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown api") << QByteArray("GET") << "/api/v1/operators" << 404;
        QTest::newRow("other version") << QByteArray("GET") << "/api/v2/board" << 404;
        QTest::newRow("login by GET") << QByteArray("GET") << "/api/v1/login" << 405;
        QTest::newRow("board by POST") << QByteArray("POST") << "/api/v1/board" << 405;
        // The path is known but takes DELETE only with an id behind it, so the answer is 405 and
        // the list cannot be emptied in one request.
        QTest::newRow("delete the list") << QByteArray("DELETE") << "/api/v1/wakeups" << 405;
    }
    void routesAndMethods()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        // Logged in first, because without a session the answer could be 401 and would hide the
        // status of the route.
        QCOMPARE(web.login(Admin, AdminPassword), 200);
        const WebAnswer a = web.send(method, path, method == "GET" ? QByteArray() : QByteArray("{}"));
        QCOMPARE(a.status, status);
        QVERIFY(!a.json.value("error").toString().isEmpty());
    }

    void pagesAreBundled()
    {
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        WebAnswer a = web.get("/");
        QCOMPARE(a.status, 200);
        QVERIFY(a.header("Content-Type").startsWith("text/html"));
        QVERIFY(a.body.contains("交换机管理系统"));
        QVERIFY(a.header("Content-Security-Policy").contains("default-src 'self'"));
        // Nothing of another site: no address with a host in the pages (the
        // SVG namespace is a name, not a download).
        for (const char* page : { "/", "/app.js", "/style.css", "/icon.svg" }) {
            a = web.get(QLatin1String(page));
            QCOMPARE(a.status, 200);
            const QByteArray text = a.body.replace("http://www.w3.org/2000/svg", "");
            QVERIFY2(
                !text.contains("http://") && !text.contains("https://") && !text.contains("//cdn"), page);
        }
        // A path that climbs out of the root and the names of a database and a settings file are
        // answered like any unknown page.
        QCOMPARE(web.get("/../../etc/passwd").status, 404);
        QCOMPARE(web.get("/switch.mdb").status, 404);
        QCOMPARE(web.get("/CommConfig.ini").status, 404);
    }

    void liveBoardPushesChanges()
    {
        WebFixture f;
        QVERIFY(f.ready());
        WebClient web(f.port);
        QCOMPARE(web.login(Admin, AdminPassword), 200);

        // Without the cookie, or from another site's page, the handshake is
        // refused before anything is sent.
        QStringList strangerGot;
        // The first pass sends neither cookie nor origin. The second sends the valid cookie with a
        // foreign origin, so there the origin alone is the reason for the refusal.
        for (const QByteArray& origin : { QByteArray(), QByteArray("http://evil.example") }) {
            QWebSocket stranger;
            connect(&stranger, &QWebSocket::textMessageReceived, this,
                [&strangerGot](const QString& m) { strangerGot << m; });
            // In QWebSocket, error names both a getter and a signal, so the overload has to be
            // picked by its argument.
            QSignalSpy refused(&stranger, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
            QNetworkRequest r(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/live").arg(f.port)));
            if (!origin.isEmpty()) {
                r.setRawHeader("Cookie", "pbx_session=" + web.sessionCookie());
                r.setRawHeader("Origin", origin);
            }
            stranger.open(r);
            QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), waitMs(5000));
            QVERIFY(stranger.errorString().contains("401"));
        }

        QNetworkRequest handshake(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/live").arg(f.port)));
        // No Origin is set here, so a client that sends none is let in on its cookie alone.
        handshake.setRawHeader("Cookie", "pbx_session=" + web.sessionCookie());
        QWebSocket live;
        QList<QJsonObject> got;
        QElapsedTimer sinceChange;
        qint64 latency = -1;
        connect(&live, &QWebSocket::textMessageReceived, this, [&](const QString& m) {
            got << QJsonDocument::fromJson(m.toUtf8()).object();
            // Only the first extension message sets the latency; -1 means that none has come yet.
            // The timer starts right before the board is changed, after the opening snapshot.
            if (got.last().value("type") == QLatin1String("extension") && latency < 0)
                latency = sinceChange.elapsed();
        });
        QSignalSpy closed(&live, &QWebSocket::disconnected);
        live.open(handshake);
        // The snapshot must have arrived before the board is changed. Otherwise the changes could
        // already be part of it, and the messages counted below would not match.
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, waitMs(5000));
        QCOMPARE(got.at(0).value("type").toString(), QStringLiteral("board"));
        QCOMPARE(got.at(0).value("board").toObject().value("extensions").toArray().size(), Board::PortCount);
        QCOMPARE(f.server->liveClients(), 1);

        sinceChange.start();
        f.board.setExtensionBusy(4);
        f.board.setTrunkInUse(2);
        f.board.setLamp(LampColor::Lime);
        // The snapshot and one message for each of the three changes make four, expected in the
        // order in which the changes were made.
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, waitMs(5000));
        // The latency is only reported. The test sets no limit on it beyond the wait above, so a
        // slow machine does not fail it.
        qInfo("board change to the browser: %lld ms", latency);
        QCOMPARE(got.at(1).value("type").toString(), QStringLiteral("extension"));
        QCOMPARE(got.at(1).value("port").toInt(), 4);
        QCOMPARE(got.at(1).value("busy").toBool(), true);
        QCOMPARE(got.at(1).value("number").toString(), QStringLiteral("8004"));
        QCOMPARE(got.at(2).value("type").toString(), QStringLiteral("trunk"));
        QCOMPARE(got.at(3).value("lamp").toString(), QStringLiteral("lime"));
        // Checked this late on purpose: the event loop has run since, and the board has changed,
        // so anything sent to a refused socket would have been collected by now.
        QVERIFY(strangerGot.isEmpty());

        // Logging out closes the board's socket.
        QCOMPARE(web.send("POST", "/api/v1/logout").status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, waitMs(5000));
        // The server's count is awaited separately, because the client may see the socket close
        // before the server has taken it off its list.
        QTRY_COMPARE_WITH_TIMEOUT(f.server->liveClients(), 0, waitMs(5000));
    }
};

// The server and the sockets need an event loop, which this main provides through
// QCoreApplication, without a display.
QTEST_GUILESS_MAIN(TestWebApi)
#include "test_webapi.moc"
