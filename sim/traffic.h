#pragma once

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>

#include <array>
#include <queue>
#include <vector>

namespace pbx::sim {

struct TrafficEvent
{
    qint64 atMs = 0; // from the start of the traffic
    QString hex;
};

// Random call traffic over ports 1..256 and trunks 1..30 that stays
// consistent: a port or trunk is in at most one call at a time and every call
// ends. The same seed gives the same events. Calls that find no free port or
// trunk are dropped, and combinations whose messages the console's framing
// would cut early (a byte EB, a port 256 that wraps to 0) are not used.
class TrafficGenerator
{
public:
    static constexpr int kTrafficTrunks = 30;

    TrafficGenerator(double callsPerMinute, quint32 seed, int maxTalkSeconds = 120,
                     const QDateTime &start = QDateTime::currentDateTime());

    // The next event in time order; calls keep arriving until stopArrivals().
    TrafficEvent next();
    bool hasNext() const;
    void stopArrivals() { m_arrivals = false; }

private:
    enum class Kind { Outgoing, IncomingAnswered, IncomingMissed, Record };
    struct Pending
    {
        qint64 atMs;
        quint64 seq;
        QString hex;
        bool operator>(const Pending &o) const { return atMs != o.atMs ? atMs > o.atMs : seq > o.seq; }
    };
    using Call = std::vector<Pending>;

    void arrive(qint64 atMs);
    int pickPort(qint64 atMs);
    int pickTrunk(qint64 atMs);
    QString randomNumber(bool outgoing);
    qint64 uniform(qint64 low, qint64 high); // inclusive
    void schedule(Call &call);

    QRandomGenerator m_rng;
    double m_meanGapMs;
    int m_maxTalkMs;
    QDateTime m_start;
    bool m_arrivals = true;
    qint64 m_nextArrival = 0;
    quint64 m_seq = 0;
    std::array<qint64, 257> m_portFreeAt;
    std::array<qint64, kTrafficTrunks + 1> m_trunkFreeAt;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> m_pending;
};

} // namespace pbx::sim
