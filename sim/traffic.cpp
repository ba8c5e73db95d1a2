/*
 * Produces random calls as a single stream of events in time order. next() lets calls arrive one
 * after another; each arrival builds the messages of a whole call at once, reserves its port and
 * trunk and puts the messages into a queue, from which next() takes the earliest. The random
 * choices draw on one generator in a fixed order, so an added or moved draw changes what follows
 * for a given seed. Repeating a run exactly also takes the same start time, since records derive
 * their end from it.
 */
#include "traffic.h"

#include "hex.h"
#include "messages.h"

#include <cmath>

namespace pbx::sim {

namespace {

bool usablePort(int port)
{
    // 235 is the byte EB and 256 does not fit in the one-byte port field.
    return port >= 1 && port <= 255 && port != 0xEB;
}

} // namespace

// The mean gap is 60000 over the rate, so 30 calls a minute give 2000 ms; a rate of 0 or less
// means no calls. The talk limit is at least 3 s because arrive() draws from 3000 ms upwards and
// needs a range that is not reversed.
TrafficGenerator::TrafficGenerator(double callsPerMinute, quint32 seed, int maxTalkSeconds, const QDateTime &start)
    : m_rng(seed)
    , m_meanGapMs(callsPerMinute > 0 ? 60000.0 / callsPerMinute : 0)
    , m_maxTalkMs(qMax(3, maxTalkSeconds) * 1000)
    , m_start(start)
    , m_arrivals(callsPerMinute > 0)
{
    // Below 0 so that ports and trunks pass the strict comparison for the first call at time 0.
    m_portFreeAt.fill(-1);
    m_trunkFreeAt.fill(-1);
}

// bounded() excludes its upper end, hence the + 1. Needs low <= high and a span that fits 32 bits.
qint64 TrafficGenerator::uniform(qint64 low, qint64 high)
{
    return low + qint64(m_rng.bounded(quint32(high - low + 1)));
}

// After stopArrivals() this stays true until the queue is empty, so calls under way still get
// their ending.
bool TrafficGenerator::hasNext() const
{
    return m_arrivals || !m_pending.empty();
}

TrafficEvent TrafficGenerator::next()
{
    // Create calls until the earliest pending event precedes the next arrival.
    while (m_arrivals && (m_pending.empty() || m_pending.top().atMs >= m_nextArrival)) {
        arrive(m_nextArrival);
        const double u = 1.0 - m_rng.generateDouble(); // (0, 1]
        // Exponential gaps: with a mean of 2000 ms, u = 0.5 gives 1386 ms. Leaving 0 out of u
        // avoids log(0), and at least 1 ms keeps time moving when u is 1.
        m_nextArrival += qMax<qint64>(1, qint64(-std::log(u) * m_meanGapMs));
    }
    if (m_pending.empty())
        return {};
    const Pending top = m_pending.top();
    m_pending.pop();
    return TrafficEvent{top.atMs, top.hex};
}

// Searches from a random port and wraps round: from 255 it goes on to 256 and then 1. Nothing is
// reserved here; arrive() does that once the call is accepted. Returns 0 if no port is free.
int TrafficGenerator::pickPort(qint64 atMs)
{
    const int first = int(uniform(1, 256));
    for (int i = 0; i < 256; ++i) {
        const int port = (first - 1 + i) % 256 + 1;
        if (usablePort(port) && m_portFreeAt[port] < atMs)
            return port;
    }
    return 0;
}

int TrafficGenerator::pickTrunk(qint64 atMs)
{
    const int first = int(uniform(1, kTrafficTrunks));
    for (int i = 0; i < kTrafficTrunks; ++i) {
        const int trunk = (first - 1 + i) % kTrafficTrunks + 1;
        // Strictly less, so a trunk whose last event is at 5000 can be taken again from 5001.
        if (m_trunkFreeAt[trunk] < atMs)
            return trunk;
    }
    return 0;
}

QString TrafficGenerator::randomNumber(bool outgoing)
{
    QString number;
    const int kind = int(uniform(0, 2));
    if (kind == 0) { // mobile
        number = QStringLiteral("1") + QString::number(uniform(3, 9));
        for (int i = 0; i < 9; ++i)
            number += QString::number(uniform(0, 9));
    } else if (kind == 1 && outgoing) { // long distance
        // Mobile and long distance numbers have 11 digits, local ones 8. An incoming call that
        // draws kind 1 falls through to local.
        number = QStringLiteral("0") + QString::number(uniform(10, 99));
        for (int i = 0; i < 8; ++i)
            number += QString::number(uniform(0, 9));
    } else { // local
        number = QString::number(uniform(2, 8));
        for (int i = 0; i < 7; ++i)
            number += QString::number(uniform(0, 9));
    }
    return number;
}

void TrafficGenerator::schedule(Call &call)
{
    for (Pending &p : call) {
        // Numbered only when a call is accepted. The number breaks ties, so events with equal
        // times come out in the order they were scheduled.
        p.seq = m_seq++;
        m_pending.push(p);
    }
}

void TrafficGenerator::arrive(qint64 t)
{
    const int roll = int(uniform(0, 99));
    // Out of 100 arrivals about 45 are outgoing, 30 answered, 15 missed and 10 records. Kind and
    // talk time are drawn once, so a retry does not shift this mix.
    const Kind kind = roll < 45 ? Kind::Outgoing
                      : roll < 75 ? Kind::IncomingAnswered
                      : roll < 90 ? Kind::IncomingMissed
                                  : Kind::Record;
    const qint64 talk = uniform(3000, m_maxTalkMs);

    // A few tries to find a port and trunk whose messages all frame cleanly.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Call call;
        qint64 at = t;
        // Delays add up: each counts from the previous message, and at ends as the time of the
        // last one.
        const auto add = [&](qint64 delay, const QString &hex) {
            at += delay;
            call.push_back(Pending{at, 0, hex});
        };
        int port = 0;
        int trunk = 0;
        qint64 portUntil = -1;
        switch (kind) {
        case Kind::Outgoing: {
            port = pickPort(t);
            trunk = pickTrunk(t);
            // Gives up instead of trying again, since nothing becomes free between attempts at the
            // same t.
            if (!port || !trunk)
                return;
            add(0, msg::offHook(port));
            add(uniform(300, 1500), msg::trunkSeized(port, trunk));
            for (QChar d : randomNumber(true))
                add(uniform(150, 400), msg::digit(trunk, d));
            add(talk, msg::onHook(port));
            // The port is free after it hangs up, while the trunk stays taken until its release
            // 100 to 300 ms later.
            portUntil = at;
            add(uniform(100, 300), msg::trunkReleased(trunk));
            break;
        }
        case Kind::IncomingAnswered:
        case Kind::IncomingMissed: {
            trunk = pickTrunk(t);
            if (kind == Kind::IncomingAnswered)
                port = pickPort(t);
            if (!trunk || (kind == Kind::IncomingAnswered && !port))
                return;
            const QString caller = randomNumber(false);
            const int rings = int(uniform(1, 4));
            for (int i = 0; i < rings; ++i)
                add(i ? uniform(2000, 4000) : 0, msg::incomingCall(trunk, caller));
            if (port) {
                add(uniform(500, 2000), msg::offHook(port));
                add(uniform(100, 300), msg::incomingAnswered(trunk, port));
                add(talk, msg::onHook(port));
                portUntil = at;
            } else {
                add(uniform(2000, 4000), msg::trunkIdle(trunk));
            }
            add(uniform(100, 300), msg::trunkReleased(trunk));
            break;
        }
        case Kind::Record: {
            port = pickPort(t);
            if (!port)
                return;
            msg::ExchangeRecord r;
            r.port = port;
            // Stored only in the record. The local trunk stays 0, so the record reserves no trunk
            // either.
            r.trunk = int(uniform(1, kTrafficTrunks));
            r.minutes = int(uniform(1, 15));
            r.end = m_start.addMSecs(t);
            r.digits = randomNumber(true);
            add(0, msg::recordEa62(r));
            port = 0; // a record occupies no port
            break;
        }
        }
        bool clean = true;
        // One message that does not frame cleanly rejects the whole call, before anything is
        // reserved or queued. After eight such attempts the arrival is dropped.
        for (const Pending &p : call)
            clean = clean && framesCleanly(p.hex);
        if (!clean)
            continue;
        if (port)
            m_portFreeAt[port] = portUntil;
        if (trunk)
            m_trunkFreeAt[trunk] = at;
        schedule(call);
        return;
    }
}

} // namespace pbx::sim
