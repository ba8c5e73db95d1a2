// The web server beside a burst of exchange traffic: the exchange sends RATE
// messages a second (random call traffic from the simulator's generator, call
// records among them, with a poll "EA60" every 100 ms) over the network link
// to the headless console, first with the web server idle, then with 50
// browsers on the live board (/api/v1/live) and 20 API requests a second
// (board, records, statistics, in turn) and a login a second.
//
// Printed, never asserted:
// - the poll answer, from the exchange writing the poll to the answer
//   reaching it, without and with the web load;
// - board updates to the browsers: from the exchange writing a message to a
//   browser receiving the change it made (every browser counts);
// - the API's and the login's answer times as the browsers see them, and a
//   login for a known and for an unknown name before the load;
// - the console's event loop: how late a 10 ms timer fires.
// The exchange and the browsers run on threads of their own with a clock of
// their own, so they never wait for the console.
//
//   bench_web [SECONDS] [RATE] [RECORDS]
//     default 30 s per phase, 1,000 messages a second; RECORDS unsettled call
//     records (default none) are stored before the start, spread over the
//     last year, for the record queries to read through.
#include "benchfill.h"

#include "admin/operators.h"
#include "admin/session.h"
#include "app/console.h"
#include "core/clock.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "monitor/board.h"
#include "sim/messages.h"
#include "sim/traffic.h"
#include "web/webserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

using namespace pbx;

namespace {

const QString Operator = QStringLiteral("admin");
const QString Password = QStringLiteral("bench-口令");
constexpr int BoardCount = 50;
constexpr int ApiPerSecond = 20;

QElapsedTimer g_clock;
QMutex g_mutex;
std::vector<qint64> g_sentAt; // when the exchange wrote message n (ns)
struct Poll {
    qint64 sent;
    qint64 answered;
    int phase;
};
std::vector<Poll> g_polls;

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

struct Figures {
    double median = 0, p99 = 0, worst = 0;
    size_t n = 0;
};

Figures figures(std::vector<qint64> ns)
{
    Figures f;
    if (ns.empty())
        return f;
    std::sort(ns.begin(), ns.end());
    f.n = ns.size();
    f.median = ms(ns[ns.size() / 2]);
    f.p99 = ms(ns[std::min(ns.size() - 1, size_t(0.99 * double(ns.size())))]);
    f.worst = ms(ns.back());
    return f;
}

void print(const char* what, const Figures& f, const char* unit)
{
    std::printf("%s: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%zu %s)\n", what, f.median,
        f.p99, f.worst, f.n, unit);
}

// Runs the calling thread's event loop until done() or ms milliseconds.
void waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > ms)
            loop.quit();
    });
    check.start(10);
    if (!done())
        loop.exec();
}

// The exchange: in a phase, a message every 1/RATE s in slices of 5 ms, a
// poll among them every 100 ms; notes when each went out and when each poll's
// answer ("EE67") came back.
class Exchange : public QObject {
public:
    explicit Exchange(int rate)
        : m_rate(rate)
        , m_traffic(6000, 20270104, 20)
    {
    }
    quint16 listen()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
            m_connected = true;
        });
        m_tick.setTimerType(Qt::PreciseTimer);
        connect(&m_tick, &QTimer::timeout, this, [this] { send(); });
        return m_server.serverPort();
    }
    // Sends seconds * rate messages as phase.
    void run(int phase, int seconds)
    {
        m_phase = phase;
        m_phaseSent = 0;
        m_phaseTotal = qint64(seconds) * m_rate;
        m_running = true;
        m_started.start();
        m_tick.start(5);
    }
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_running { false };

private:
    void send()
    {
        // As many messages as the rate asks by now, so a late tick catches up.
        const qint64 due = std::min(m_phaseTotal, m_started.elapsed() * m_rate / 1000);
        QByteArray out;
        QMutexLocker lock(&g_mutex);
        const qint64 now = g_clock.nsecsElapsed();
        while (m_phaseSent < due) {
            QString hex;
            if (m_phaseSent % (m_rate / 10) == 0) {
                hex = sim::msg::poll();
                g_polls.push_back(Poll { now, -1, m_phase });
            } else {
                hex = m_traffic.next().hex;
            }
            out += QByteArray::fromHex(hex.toLatin1());
            g_sentAt.push_back(now);
            ++m_phaseSent;
        }
        if (!out.isEmpty())
            m_socket->write(out);
        if (m_phaseSent >= m_phaseTotal) {
            m_tick.stop();
            m_running = false;
        }
    }
    void read()
    {
        m_received += m_socket->readAll();
        const QByteArray answer = QByteArray::fromHex("EE67EB");
        qsizetype at;
        while ((at = m_received.indexOf(answer)) >= 0) {
            m_received.remove(0, at + answer.size());
            QMutexLocker lock(&g_mutex);
            if (m_answered < g_polls.size())
                g_polls[m_answered++].answered = g_clock.nsecsElapsed();
        }
    }

    QTcpServer m_server { this }; // moves to the exchange's thread with it
    QTcpSocket* m_socket = nullptr;
    QTimer m_tick { this };
    QElapsedTimer m_started;
    QByteArray m_received;
    size_t m_answered = 0;
    int m_rate;
    int m_phase = 0;
    qint64 m_phaseSent = 0;
    qint64 m_phaseTotal = 0;
    sim::TrafficGenerator m_traffic;
};

// The browsers: a login, then 50 live boards with the session's cookie; under
// load 20 API requests a second and a login a second. Each board notes when
// it received each change (the first message, the whole board, is not one).
class Browsers : public QObject {
public:
    explicit Browsers(quint16 port)
        : m_base(QStringLiteral("http://127.0.0.1:%1").arg(port))
    {
    }
    // On the browsers' thread.
    void open()
    {
        m_nam = new QNetworkAccessManager(this);
        m_api.setTimerType(Qt::PreciseTimer);
        connect(&m_api, &QTimer::timeout, this, [this] { request(); });
        connect(&m_logins, &QTimer::timeout, this, [this] { login(Operator, Password, &m_loginMs); });
        login(Operator, Password, nullptr, [this](QNetworkReply* reply) {
            const QByteArray cookie = reply->rawHeader("Set-Cookie");
            m_cookie = cookie.left(cookie.indexOf(';'));
            for (int i = 0; i < BoardCount; ++i)
                openBoard(i);
        });
    }
    void startLoad()
    {
        m_api.start(1000 / ApiPerSecond);
        m_logins.start(1000);
    }
    void stopLoad()
    {
        m_api.stop();
        m_logins.stop();
    }
    // A login, timed into *times, before the load.
    void login(const QString& name, const QString& password, std::vector<qint64>* times,
        std::function<void(QNetworkReply*)> then = {})
    {
        QNetworkRequest r(QUrl(m_base + QStringLiteral("/api/v1/login")));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const qint64 start = g_clock.nsecsElapsed();
        QNetworkReply* reply = m_nam->post(r,
            QJsonDocument(QJsonObject { { "name", name }, { "password", password } })
                .toJson(QJsonDocument::Compact));
        connect(reply, &QNetworkReply::finished, this, [this, reply, start, times, then] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 200 && status != 401)
                ++m_failed;
            if (times)
                times->push_back(g_clock.nsecsElapsed() - start);
            if (then)
                then(reply);
            reply->deleteLater();
            ++m_loginsDone;
        });
    }

    std::atomic<int> m_ready { 0 };
    std::atomic<int> m_loginsDone { 0 };
    std::atomic<int> m_failed { 0 };
    std::vector<std::vector<qint64>> m_changes { BoardCount }; // per board, when each change arrived
    std::vector<qint64> m_apiMs[3]; // board, records, statistics
    std::vector<qint64> m_loginMs;

private:
    void openBoard(int i)
    {
        auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        QNetworkRequest r(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/live").arg(QUrl(m_base).port())));
        r.setRawHeader("Cookie", m_cookie);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, i](const QString& m) {
            if (m.startsWith(QLatin1String("{\"board\"")))
                ++m_ready;
            else
                m_changes[size_t(i)].push_back(g_clock.nsecsElapsed());
        });
        socket->open(r);
    }
    void request()
    {
        static const char* const paths[] = { "/api/v1/board", "/api/v1/records", "/api/v1/statistics" };
        const int path = m_next++ % 3;
        QNetworkRequest r(QUrl(m_base + QLatin1String(paths[path])));
        r.setRawHeader("Cookie", m_cookie);
        const qint64 start = g_clock.nsecsElapsed();
        QNetworkReply* reply = m_nam->get(r);
        connect(reply, &QNetworkReply::finished, this, [this, reply, start, path] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                ++m_failed;
            m_apiMs[path].push_back(g_clock.nsecsElapsed() - start);
            reply->deleteLater();
        });
    }

    QString m_base;
    QByteArray m_cookie;
    QNetworkAccessManager* m_nam = nullptr;
    QTimer m_api { this };
    QTimer m_logins { this };
    int m_next = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Clock::readTimeZoneOnce();
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int rate = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    const qint64 prefill = argc > 3 ? std::max(0LL, atoll(argv[3])) : 0;
    QTemporaryDir dir;
    ProgramFolder::set(dir.path());
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    // The password hash at the cost the console uses.
    if (!OperatorStore(Database::shared()).addOrReset(Operator, Password)) {
        std::fprintf(stderr, "could not add the operator\n");
        return 1;
    }
    if (prefill > 0) {
        QRandomGenerator rng(20270104);
        const QDateTime first = QDateTime::currentDateTime().addDays(-365);
        fillTable(Database::shared(), QStringLiteral("huadan"),
            QStringLiteral(
                "INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, calledno,"
                " handlefee, addr, usetime, flag, zhanghao) VALUES (?, ?, ?, 0.5, ?, ?, 1, ?, ?, 0, 0)"),
            prefill, [&](QSqlQuery& q, qint64 n) {
                q.addBindValue(QString::number(8001 + rng.bounded(256)));
                q.addBindValue(
                    first.addSecs(n * 365 * 86400 / prefill).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                q.addBindValue(1 + rng.bounded(32));
                q.addBindValue(double(rng.bounded(2000)) / 100.0);
                q.addBindValue(QStringLiteral("0%1").arg(rng.bounded(100000000)));
                q.addBindValue(QStringLiteral("地区%1").arg(rng.bounded(300)));
                q.addBindValue(rng.bounded(900));
            });
    }
    g_sentAt.reserve(size_t(2 * seconds) * rate + 16);
    g_clock.start();

    QThread exchangeThread;
    auto* exchange = new Exchange(rate);
    exchange->moveToThread(&exchangeThread);
    exchangeThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        exchange, [&] { port = exchange->listen(); }, Qt::BlockingQueuedConnection);

    quint16 webPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        webPort = probe.serverPort();
    }
    Settings settings;
    settings.setSerialPort(QStringLiteral("99"));
    settings.setNetworkAddress(QStringLiteral("127.0.0.1"));
    settings.setNetworkPort(port);
    settings.setNetworkSilenceSeconds(0);
    settings.setWebEnabled(true);
    settings.setWebPort(webPort);

    LoginState::current().clear();
    Console console(Database::shared());
    console.start();
    if (!console.webServer()) {
        std::fprintf(stderr, "the web server did not start\n");
        return 1;
    }
    waitFor([&] { return exchange->m_connected.load(); }, 10000);
    waitFor([] { return false; }, 1000); // the start-up commands go out and settle

    // Message n is the n-th the console frames; each board change while it
    // is dispatched is one push to every live board, in order.
    qint64 current = -1;
    bool recording = false;
    std::vector<qint64> pushedFor; // per push: when the exchange wrote its message
    QObject::connect(&console.link(), &PbxLink::messageReceived, [&](const QString&) { ++current; });
    const auto changed = [&] {
        if (!recording)
            return;
        QMutexLocker lock(&g_mutex);
        pushedFor.push_back(
            current >= 0 && size_t(current) < g_sentAt.size() ? g_sentAt[size_t(current)] : -1);
    };
    Board& board = console.board();
    QObject::connect(&board, &Board::extensionCellChanged, changed);
    QObject::connect(&board, &Board::trunkCellChanged, changed);
    QObject::connect(&board, &Board::buttonChanged, changed);
    QObject::connect(&board, &Board::lampChanged, changed);

    // The console's event loop: how late a 10 ms timer fires, per phase.
    std::vector<qint64> late[2];
    int phase = 0;
    QElapsedTimer loop;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 gap = loop.nsecsElapsed();
        loop.restart();
        if (exchange->m_running)
            late[phase].push_back(std::max<qint64>(0, gap - 10'000'000));
    });
    loop.start();
    beat.start(10);

    // Without the web load: the server listens, nobody uses it.
    QMetaObject::invokeMethod(
        exchange, [&] { exchange->run(0, seconds); }, Qt::BlockingQueuedConnection);
    waitFor([&] { return !exchange->m_running; }, (seconds + 120) * 1000);
    waitFor([] { return false; }, 1000);

    QThread browserThread;
    auto* browsers = new Browsers(console.webServer()->port());
    browsers->moveToThread(&browserThread);
    browserThread.start();
    QMetaObject::invokeMethod(browsers, [&] { browsers->open(); });
    waitFor([&] { return browsers->m_ready.load() == BoardCount; }, 30000);
    const int boards = browsers->m_ready;

    // A login's time for a known name with a wrong password and for a name
    // nobody has: the same hash either way.
    std::vector<qint64> knownMs, unknownMs;
    for (int i = 0; i < 8; ++i) {
        const int before = browsers->m_loginsDone;
        QMetaObject::invokeMethod(browsers, [&, i] {
            browsers->login(i % 2 ? QStringLiteral("nobody") : Operator, QStringLiteral("wrong"),
                i % 2 ? &unknownMs : &knownMs);
        });
        waitFor([&] { return browsers->m_loginsDone > before; }, 10000);
    }
    QMetaObject::invokeMethod(
        browsers,
        [&] {
            for (auto& c : browsers->m_changes)
                c.clear();
        },
        Qt::BlockingQueuedConnection);

    // With it.
    phase = 1;
    recording = true;
    QMetaObject::invokeMethod(
        browsers, [&] { browsers->startLoad(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        exchange, [&] { exchange->run(1, seconds); }, Qt::BlockingQueuedConnection);
    waitFor([&] { return !exchange->m_running; }, (seconds + 120) * 1000);
    QMetaObject::invokeMethod(
        browsers, [&] { browsers->stopLoad(); }, Qt::BlockingQueuedConnection);
    waitFor([] { return false; }, 2000); // what is still on its way arrives
    recording = false;
    beat.stop();

    std::vector<qint64> boardLag;
    size_t fewest = SIZE_MAX;
    QMetaObject::invokeMethod(
        browsers,
        [&] {
            QMutexLocker lock(&g_mutex);
            for (const auto& got : browsers->m_changes) {
                fewest = std::min(fewest, got.size());
                for (size_t k = 0; k < got.size() && k < pushedFor.size(); ++k)
                    if (pushedFor[k] >= 0)
                        boardLag.push_back(got[k] - pushedFor[k]);
            }
        },
        Qt::BlockingQueuedConnection);
    std::vector<qint64> apiMs[3], loginMs;
    int failed = 0;
    QMetaObject::invokeMethod(
        browsers,
        [&] {
            for (int i = 0; i < 3; ++i)
                apiMs[i] = browsers->m_apiMs[i];
            loginMs = browsers->m_loginMs;
            failed = browsers->m_failed;
            delete browsers;
        },
        Qt::BlockingQueuedConnection);
    browserThread.quit();
    browserThread.wait();
    console.shutdown();
    QMetaObject::invokeMethod(
        exchange, [exchange] { delete exchange; }, Qt::BlockingQueuedConnection);
    exchangeThread.quit();
    exchangeThread.wait();

    std::vector<qint64> pollLag[2];
    size_t polls[2] = { 0, 0 };
    {
        QMutexLocker lock(&g_mutex);
        for (const Poll& p : g_polls) {
            ++polls[p.phase];
            if (p.answered >= 0)
                pollLag[p.phase].push_back(p.answered - p.sent);
        }
    }
    std::printf("web: %d s per phase at %d messages a second, %d live boards open, %d API requests and 1 "
                "login a second under load, %lld records stored before\n",
        seconds, rate, boards, ApiPerSecond, qlonglong(prefill));
    print("login, known name, wrong password", figures(knownMs), "logins");
    print("login, unknown name", figures(unknownMs), "logins");
    for (int ph = 0; ph < 2; ++ph) {
        const Figures p = figures(pollLag[ph]);
        std::printf("poll answer %s: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%zu of %zu "
                    "answered)\n",
            ph ? "with the web load" : "without web load", p.median, p.p99, p.worst, p.n, polls[ph]);
        print(ph ? "console event loop late (10 ms timer), with the web load"
                 : "console event loop late (10 ms timer), without web load",
            figures(late[ph]), "beats");
    }
    print("board change -> browser received", figures(boardLag), "deliveries");
    std::printf("board changes pushed %zu, the slowest board received %zu\n", pushedFor.size(),
        fewest == SIZE_MAX ? size_t(0) : fewest);
    print("API answer, board", figures(apiMs[0]), "requests");
    print("API answer, records", figures(apiMs[1]), "requests");
    print("API answer, statistics", figures(apiMs[2]), "requests");
    print("login under load", figures(loginMs), "logins");
    std::printf("answers other than 200 (401 for the wrong logins aside): %d\n", failed);
    const qint64 stored
        = Database::shared().scalar(QStringLiteral("select count(*) from huadan")).toLongLong();
    std::printf("call records stored: %lld\n", qlonglong(stored));
    Database::shared().close();
    return 0;
}
