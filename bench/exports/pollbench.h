/*
 * Measures how quickly a console answers polls by playing the exchange on loopback. begin()
 * listens on a port the system picks, and polling starts once a client connects. Poll times wait
 * in a queue until read() pairs them with answers, while a mutex guards the results that other
 * threads fetch. waitFor() keeps the calling thread's events running meanwhile, and report()
 * prints the sorted figures.
 */
#pragma once

// The exchange of the poll-answer benchmarks: on a thread of its own, it
// polls the console core ("EA60") every 100 ms over loopback and times each
// answer ("EE67").

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Polls every 100 ms and keeps the time from each poll to its answer.
class PollingExchange : public QObject {
public:
    quint16 port = 0;

    // Must run on the thread this object lives on, since the server and timer are created as its
    // children; port is valid once it returns.
    void begin()
    {
        m_clock.start();
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost);
        port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server->nextPendingConnection();
            connect(m_peer, &QTcpSocket::readyRead, this, &PollingExchange::read);
            m_peer->write(QByteArray::fromHex("EA5FEB"));
            m_poll->start();
        });
        m_poll = new QTimer(this);
        m_poll->setTimerType(Qt::PreciseTimer);
        m_poll->setInterval(100);
        connect(m_poll, &QTimer::timeout, this, [this] {
            m_sent.push_back(m_clock.nsecsElapsed());
            m_peer->write(QByteArray::fromHex("EA60EB"));
        });
    }
    void end() { qDeleteAll(children()); }

    // Starts a new list of latencies (ms); polls still out are dropped.
    void restart()
    {
        // Only the latencies are cleared. m_sent stays, so a poll already out still pairs with its
        // answer and adds its time to the new list.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_latencies.clear();
    }
    std::vector<double> latencies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_latencies;
    }
    qint64 answers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }

private:
    void read()
    {
        m_received += m_peer->readAll();
        const QByteArray answer = QByteArray::fromHex("EE67EB");
        qsizetype at;
        // One read may hold several answers or part of one; an incomplete tail stays buffered for
        // the next.
        while ((at = m_received.indexOf(answer)) >= 0) {
            m_received.remove(0, at + answer.size());
            if (m_sent.empty())
                continue;
            // Answers match the oldest poll first: polls sent at 0, 100 and 200 ms and all
            // answered at 250 give 250, 150 and 50 ms.
            const double ms = double(m_clock.nsecsElapsed() - m_sent.front()) / 1e6;
            m_sent.pop_front();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_latencies.push_back(ms);
            ++m_answers;
        }
    }

    QElapsedTimer m_clock;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_peer = nullptr;
    QTimer* m_poll = nullptr;
    QByteArray m_received;
    std::deque<qint64> m_sent;
    mutable std::mutex m_mutex;
    std::vector<double> m_latencies;
    qint64 m_answers = 0;
};

void waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void report(const char* bench, const char* what, std::vector<double> ms, double seconds, bool ok)
{
    std::sort(ms.begin(), ms.end());
    // With 30 values, 0.99 gives index 29, the largest.
    auto at
        = [&ms](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
    std::printf("%s: %s: %.1f s%s, %zu polls answered; answer latency median %.1f ms, "
                "99th percentile %.1f ms, worst %.1f ms\n",
        bench, what, seconds, ok ? "" : " FAILED", ms.size(), at(0.5), at(0.99),
        ms.empty() ? 0.0 : ms.back());
    std::fflush(stdout);
}

} // namespace
