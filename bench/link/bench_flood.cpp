// The answer to the exchange's poll while the exchange floods the network
// link with parameter reports: every report of a full parameter fetch (each
// one a row update or a settings key), one in eight of them damaged, with a
// poll ("EA60") every few kilobytes, sent as fast as the console takes them.
//
// The lag of a poll is the time from the console handling it to its answer
// reaching the exchange. The exchange runs on a thread of its own, so its
// clock does not wait for the console's event loop. Prints the median, the
// 99th percentile and the worst lag, and the time the flood took.
//
//   bench_flood [ROUNDS]   (default 200 full parameter fetches, about 1 MB)
//
// Measured, never asserted.
#include "db/database.h"
#include "db/services.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "app/console.h"
#include "sim/exchangestate.h"
#include "sim/reports.h"

#include <QCoreApplication>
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
std::vector<qint64> g_handled;  // when the console handled each poll (ns)
std::vector<qint64> g_answered; // when each answer reached the exchange (ns)

QByteArray floodBytes(int rounds, int *polls)
{
    const sim::ExchangeState state;
    const QStringList reports = sim::report::all(state);
    QByteArray out;
    int sincePoll = 0;
    int n = 0;
    *polls = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString &report : reports) {
            QByteArray bytes = QByteArray::fromHex(report.toLatin1());
            // One in eight damaged: a field byte that reads as no value.
            if (++n % 8 == 0 && bytes.size() > 4)
                bytes[3] = char(0xFF);
            out += bytes;
            sincePoll += bytes.size();
            if (sincePoll >= 4096) {
                out += QByteArray::fromHex("EA60EB");
                ++*polls;
                sincePoll = 0;
            }
        }
    }
    return out;
}

// The exchange: accepts the console, writes the flood and notes when each
// poll answer ("EE67EB") arrives.
class Exchange : public QObject
{
public:
    Exchange(QByteArray flood, int polls)
        : m_flood(std::move(flood))
        , m_polls(polls)
    {
    }
    quint16 listen()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
            connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { write(); });
            write();
        });
        return m_server.serverPort();
    }

private:
    void write()
    {
        // Keep a little ahead of the console, as a real link would.
        while (m_sent < m_flood.size() && m_socket->bytesToWrite() < 64 * 1024) {
            const QByteArray chunk = m_flood.mid(m_sent, 16 * 1024);
            m_socket->write(chunk);
            m_sent += chunk.size();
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
            g_answered.push_back(g_clock.nsecsElapsed());
            if (int(g_answered.size()) == m_polls)
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); });
        }
    }
    QTcpServer m_server { this }; // moves to the exchange's thread with it
    QTcpSocket *m_socket = nullptr;
    QByteArray m_flood;
    QByteArray m_received;
    qsizetype m_sent = 0;
    int m_polls;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    ProgramFolder::set(dir.path());
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    int polls = 0;
    const QByteArray flood = floodBytes(rounds, &polls);

    QThread thread;
    auto *exchange = new Exchange(flood, polls);
    exchange->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(exchange, [&] { port = exchange->listen(); }, Qt::BlockingQueuedConnection);

    Settings settings;
    settings.setSerialPort(QStringLiteral("99"));
    settings.setNetworkAddress(QStringLiteral("127.0.0.1"));
    settings.setNetworkPort(port);
    settings.setNetworkSilenceSeconds(0);

    Console console(Database::shared());
    QObject::connect(&console.link(), &PbxLink::messageReceived, [](const QString &m) {
        if (m.startsWith(QLatin1String("EA60"))) {
            QMutexLocker lock(&g_mutex);
            g_handled.push_back(g_clock.nsecsElapsed());
        }
    });
    g_clock.start();
    console.start();
    QTimer::singleShot(600000, &app, [] { QCoreApplication::quit(); });
    app.exec();
    const double took = ms(g_clock.nsecsElapsed());
    console.shutdown();
    QMetaObject::invokeMethod(exchange, [exchange] { delete exchange; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    std::vector<double> lags;
    {
        QMutexLocker lock(&g_mutex);
        const size_t n = std::min(g_handled.size(), g_answered.size());
        for (size_t i = 0; i < n; ++i)
            lags.push_back(ms(g_answered[i] - g_handled[i]));
    }
    std::sort(lags.begin(), lags.end());
    if (lags.empty()) {
        std::printf("no poll answered\n");
        return 1;
    }
    const auto at = [&](double q) { return lags[std::min(lags.size() - 1, size_t(q * double(lags.size())))]; };
    std::printf("flood of %lld bytes, %d polls, handled in %.0f ms\n", qlonglong(flood.size()), polls, took);
    std::printf("poll-answer lag: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (%zu answered)\n", at(0.5),
                at(0.99), lags.back(), lags.size());
    Database::shared().close();
    return 0;
}
