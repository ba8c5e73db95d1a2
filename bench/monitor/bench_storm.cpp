// The board under a storm: the exchange sends 1,000 messages a second (random
// call traffic from the simulator's generator, sent back to back: off-hooks,
// seizures, digits, releases, incoming calls and the exchange's call records)
// for a minute over the network link, with a poll ("EA60") every 100 ms, to
// the console with its main window shown (offscreen).
//
// Printed, never asserted:
// - event → board model updated: from the exchange writing a message to the
//   board's first change signal for it (messages that change no cell, digits
//   and records for instance, are not counted), median, 99th percentile and
//   worst;
// - the poll-answer latency, from the exchange writing the poll to the answer
//   reaching it;
// - the window's event loop: a 10 ms timer on the window's thread, and the
//   longest time it was late (a stall), with the number of stalls over 100 ms.
// The exchange runs on a thread of its own with a clock of its own, so it
// never waits for the console.
//
//   bench_storm [SECONDS] [RATE]   (default 60 s at 1,000 messages a second)
#include "admin/session.h"
#include "app/console.h"
#include "core/clock.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "monitor/board.h"
#include "monitor/ui/frmmain.h"
#include "sim/messages.h"
#include "sim/traffic.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pbx;

namespace {

QElapsedTimer g_clock;
QMutex g_mutex;
std::vector<qint64> g_sentAt;   // when the exchange wrote message n (ns)
std::vector<qint64> g_pollSent; // when each poll went out
std::vector<qint64> g_pollAnswered;

// The exchange: a message every 1/RATE s in slices of 5 ms, a poll among them
// every 100 ms; notes when every message and every poll went out and when
// each poll's answer ("EE67") came back.
class Exchange : public QObject
{
public:
    Exchange(int seconds, int rate)
        : m_total(qint64(seconds) * rate)
        , m_rate(rate)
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
            // Let the console greet and settle first.
            QTimer::singleShot(1000, this, [this] {
                m_started.start();
                m_tick.setTimerType(Qt::PreciseTimer);
                connect(&m_tick, &QTimer::timeout, this, [this] { send(); });
                m_tick.start(5);
            });
        });
        return m_server.serverPort();
    }
    bool done() const { return m_sent >= m_total; }

private:
    void send()
    {
        // As many messages as the rate asks by now, so a late tick catches up.
        const qint64 due = std::min(m_total, m_started.elapsed() * m_rate / 1000);
        QByteArray out;
        QMutexLocker lock(&g_mutex);
        const qint64 now = g_clock.nsecsElapsed();
        while (m_sent < due) {
            QString hex;
            if (m_sent % (m_rate / 10) == 0) {
                hex = sim::msg::poll();
                g_pollSent.push_back(now);
            } else {
                hex = m_traffic.next().hex;
            }
            out += QByteArray::fromHex(hex.toLatin1());
            g_sentAt.push_back(now);
            ++m_sent;
        }
        if (!out.isEmpty())
            m_socket->write(out);
        if (m_sent >= m_total) {
            m_tick.stop();
            // What is still on its way has a second to arrive.
            QTimer::singleShot(1000, qApp, [] { QCoreApplication::quit(); });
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
            g_pollAnswered.push_back(g_clock.nsecsElapsed());
        }
    }

    QTcpServer m_server { this };
    QTcpSocket *m_socket = nullptr;
    QTimer m_tick { this };
    QElapsedTimer m_started;
    QByteArray m_received;
    qint64 m_total;
    qint64 m_sent = 0;
    int m_rate;
    sim::TrafficGenerator m_traffic;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

struct Figures
{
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

} // namespace

int main(int argc, char **argv)
{
    Clock::readTimeZoneOnce();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int rate = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    QTemporaryDir dir;
    ProgramFolder::set(dir.path());
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    g_sentAt.reserve(size_t(seconds) * rate + 16);

    QThread thread;
    auto *exchange = new Exchange(seconds, rate);
    exchange->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(exchange, [&] { port = exchange->listen(); }, Qt::BlockingQueuedConnection);

    Settings settings;
    settings.setSerialPort(QStringLiteral("99"));
    settings.setNetworkAddress(QStringLiteral("127.0.0.1"));
    settings.setNetworkPort(port);
    settings.setNetworkSilenceSeconds(0);

    LoginState::current().clear();
    Console console(Database::shared());
    TfrmMain window(console.mainWindowLinks());
    window.resize(1280, 800);
    window.show();

    // Message n is the n-th the console frames; the board's first change
    // while it is dispatched marks it updated.
    qint64 current = -1;
    qint64 counted = -1;
    std::vector<qint64> boardLag;
    QObject::connect(&console.link(), &PbxLink::messageReceived, [&](const QString &) { ++current; });
    const auto changed = [&] {
        if (current == counted)
            return;
        counted = current;
        const qint64 now = g_clock.nsecsElapsed();
        QMutexLocker lock(&g_mutex);
        if (current >= 0 && size_t(current) < g_sentAt.size())
            boardLag.push_back(now - g_sentAt[size_t(current)]);
    };
    Board &board = console.board();
    QObject::connect(&board, &Board::extensionCellChanged, changed);
    QObject::connect(&board, &Board::trunkCellChanged, changed);
    QObject::connect(&board, &Board::buttonChanged, changed);

    // The window's event loop: how late a 10 ms timer fires.
    std::vector<qint64> late;
    QElapsedTimer loop;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 gap = loop.nsecsElapsed();
        loop.restart();
        if (g_clock.isValid())
            late.push_back(std::max<qint64>(0, gap - 10'000'000));
    });

    g_clock.start();
    console.start();
    loop.start();
    beat.start(10);
    QTimer::singleShot((seconds + 120) * 1000, &app, [] { QCoreApplication::quit(); });
    app.exec();
    beat.stop();
    console.shutdown();
    const bool complete = exchange->done();
    QMetaObject::invokeMethod(exchange, [exchange] { delete exchange; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    std::vector<qint64> pollLag;
    {
        QMutexLocker lock(&g_mutex);
        const size_t n = std::min(g_pollSent.size(), g_pollAnswered.size());
        for (size_t i = 0; i < n; ++i)
            pollLag.push_back(g_pollAnswered[i] - g_pollSent[i]);
    }
    const Figures b = figures(boardLag);
    const Figures p = figures(pollLag);
    const Figures l = figures(late);
    const size_t stalls = size_t(std::count_if(late.begin(), late.end(), [](qint64 v) { return v > 100'000'000; }));
    std::printf("storm: %lld messages in %d s (%d a second)%s, %lld framed by the console\n",
                qlonglong(g_sentAt.size()), seconds, rate, complete ? "" : " (cut short)", qlonglong(current + 1));
    std::printf("event -> board updated: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%zu board changes)\n",
                b.median, b.p99, b.worst, b.n);
    std::printf("poll answer: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%zu of %zu polls answered)\n",
                p.median, p.p99, p.worst, p.n, g_pollSent.size());
    std::printf("window event loop (10 ms timer) late: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms; "
                "%zu stalls over 100 ms\n",
                l.median, l.p99, l.worst, stalls);
    const qint64 stored = Database::shared().scalar(QStringLiteral("select count(*) from huadan")).toLongLong();
    std::printf("call records stored during the storm: %lld\n", qlonglong(stored));
    Database::shared().close();
    return 0;
}
