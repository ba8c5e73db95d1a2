#include "statistics/statistics.h"

#include "db/database.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace pbx {

namespace {

const char* const kStamp = "yyyy-MM-dd HH:mm:ss";
constexpr qint64 QuarterSeconds = 15 * 60;
// A range longer than this is refused rather than charted day by day.
constexpr qint64 MaxDays = 20 * 366;

QVariantList rangeParams(const QDateTime& from, const QDateTime& to)
{
    return { from.toString(QLatin1String(kStamp)), to.toString(QLatin1String(kStamp)) };
}

bool usableRange(const QDateTime& from, const QDateTime& to)
{
    return from.isValid() && to.isValid() && from.date().daysTo(to.date()) <= MaxDays;
}

// The same wall-clock reading as TrafficStatistics::secondsOf gives in SQL.
qint64 wallSeconds(const QDateTime& t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

qint64 quarterOfSeconds(qint64 seconds)
{
    return seconds >= 0 ? seconds / QuarterSeconds : (seconds - QuarterSeconds + 1) / QuarterSeconds;
}

// The record's seconds, a negative or missing one read as none.
const QString kDuration = QStringLiteral("CASE WHEN usetime > 0 THEN usetime ELSE 0 END");

} // namespace

TrafficStatistics::TrafficStatistics(Database& db)
    : m_db(db)
{
}

QString TrafficStatistics::dayOf(const QString& column) const
{
    // SQLite keeps the "yyyy-MM-dd HH:mm:ss" text; PostgreSQL may keep a
    // timestamp, and reads such a text as one too.
    if (m_db.isSqlite())
        return QStringLiteral("substr(%1, 1, 10)").arg(column);
    return QStringLiteral("to_char(CAST(%1 AS timestamp), 'YYYY-MM-DD')").arg(column);
}

QString TrafficStatistics::hourOf(const QString& column) const
{
    if (m_db.isSqlite())
        return QStringLiteral("CAST(substr(%1, 12, 2) AS INTEGER)").arg(column);
    return QStringLiteral("CAST(extract(hour FROM CAST(%1 AS timestamp)) AS integer)").arg(column);
}

QString TrafficStatistics::secondsOf(const QString& column) const
{
    if (m_db.isSqlite())
        return QStringLiteral("CAST(strftime('%s', %1) AS INTEGER)").arg(column);
    return QStringLiteral("CAST(extract(epoch FROM CAST(%1 AS timestamp)) AS bigint)").arg(column);
}

bool TrafficStatistics::perDay(const QDateTime& from, const QDateTime& to, QList<DayTraffic>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    const QString day = dayOf(QStringLiteral("endtime"));
    auto q = m_db.query(QStringLiteral("SELECT %1, count(*), sum(totalfee) FROM huadan"
                                       " WHERE endtime BETWEEN ? AND ? GROUP BY 1")
                            .arg(day),
        rangeParams(from, to));
    if (!q)
        return false;
    QHash<QDate, DayTraffic> found;
    while (q->next()) {
        const QDate d = QDate::fromString(q->value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        found.insert(d, { d, q->value(1).toLongLong(), q->value(2).toDouble() });
    }
    for (QDate d = from.date(); d <= to.date(); d = d.addDays(1))
        out->append(found.value(d, DayTraffic { d, 0, 0 }));
    return true;
}

bool TrafficStatistics::perHour(const QDateTime& from, const QDateTime& to, QList<HourTraffic>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    auto q = m_db.query(QStringLiteral("SELECT %1, count(*), sum(totalfee) FROM huadan"
                                       " WHERE endtime BETWEEN ? AND ? GROUP BY 1")
                            .arg(hourOf(QStringLiteral("endtime"))),
        rangeParams(from, to));
    if (!q)
        return false;
    for (int h = 0; h < 24; ++h)
        out->append({ h, 0, 0 });
    while (q->next()) {
        bool ok = false;
        const int h = q->value(0).toInt(&ok);
        if (ok && h >= 0 && h < 24)
            (*out)[h] = { h, q->value(1).toLongLong(), q->value(2).toDouble() };
    }
    return true;
}

bool TrafficStatistics::ranked(const QString& keyColumn, const QString& extraCondition, const QDateTime& from,
    const QDateTime& to, QList<RankedCharge>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    // count(*) and the key break ties, so the same data always ranks alike.
    auto q = m_db.query(QStringLiteral("SELECT %1, count(*), sum(totalfee) FROM huadan"
                                       " WHERE endtime BETWEEN ? AND ?%2 GROUP BY %1"
                                       " ORDER BY 3 DESC, 2 DESC, 1 LIMIT %3")
                            .arg(keyColumn, extraCondition)
                            .arg(RankSize),
        rangeParams(from, to));
    if (!q)
        return false;
    while (q->next())
        out->append({ q->value(0).toString(), q->value(1).toLongLong(), q->value(2).toDouble() });
    return true;
}

bool TrafficStatistics::topExtensions(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    return ranked(QStringLiteral("calling"), QString(), from, to, out);
}

bool TrafficStatistics::topDestinations(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    return ranked(
        QStringLiteral("addr"), QStringLiteral(" AND addr IS NOT NULL AND addr <> ''"), from, to, out);
}

bool TrafficStatistics::trunkLoad(const QDateTime& from, const QDateTime& to, QList<QuarterLoad>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    const qint64 first = quarterOfSeconds(wallSeconds(from));
    const qint64 last = quarterOfSeconds(wallSeconds(to));
    for (int i = 0; i < QuartersPerDay; ++i)
        out->append({ i, 0, 0 });
    if (last < first)
        return true;

    // Each call touches the quarters from the one it started in to the one
    // holding its last second. The database counts the calls per (first,
    // last) quarter pair; the calls in progress in every quarter of the range
    // then follow from a running sum over those few rows.
    const QString end = secondsOf(QStringLiteral("endtime"));
    QString startQuarter, endQuarter;
    if (m_db.isSqlite()) {
        startQuarter = QStringLiteral("(%1 - %2) / %3").arg(end, kDuration).arg(QuarterSeconds);
        endQuarter = QStringLiteral("(%1 - CASE WHEN usetime > 0 THEN 1 ELSE 0 END) / %2")
                         .arg(end)
                         .arg(QuarterSeconds);
    } else {
        startQuarter = QStringLiteral("CAST(floor((%1 - %2) / %3.0) AS bigint)")
                           .arg(end, kDuration)
                           .arg(QuarterSeconds);
        endQuarter
            = QStringLiteral("CAST(floor((%1 - CASE WHEN usetime > 0 THEN 1 ELSE 0 END) / %2.0) AS bigint)")
                  .arg(end)
                  .arg(QuarterSeconds);
    }
    auto q = m_db.query(QStringLiteral("SELECT %1, %2, count(*) FROM huadan WHERE endtime BETWEEN ? AND ?"
                                       " GROUP BY 1, 2")
                            .arg(startQuarter, endQuarter),
        rangeParams(from, to));
    if (!q)
        return false;

    const qint64 span = last - first + 1;
    std::vector<qint64> change(size_t(span) + 1, 0);
    while (q->next()) {
        if (q->value(0).isNull() || q->value(1).isNull())
            continue;
        // Quarters before the range are not shown: a call that began there
        // counts from the range's first quarter.
        const qint64 s = std::max(q->value(0).toLongLong(), first);
        const qint64 e = std::min(q->value(1).toLongLong(), last);
        if (s > e)
            continue;
        const qint64 n = q->value(2).toLongLong();
        change[size_t(s - first)] += n;
        change[size_t(e - first + 1)] -= n;
    }

    std::vector<qint64> sum(QuartersPerDay, 0), seen(QuartersPerDay, 0);
    std::vector<qint64> peak(QuartersPerDay, 0);
    qint64 busy = 0;
    for (qint64 i = 0; i < span; ++i) {
        busy += change[size_t(i)];
        const qint64 k = first + i;
        const int quarter = int(((k % QuartersPerDay) + QuartersPerDay) % QuartersPerDay);
        sum[quarter] += busy;
        ++seen[quarter];
        peak[quarter] = std::max(peak[quarter], busy);
    }
    for (int i = 0; i < QuartersPerDay; ++i) {
        (*out)[i].average = seen[i] ? double(sum[i]) / double(seen[i]) : 0;
        (*out)[i].peak = int(peak[i]);
    }
    return true;
}

bool TrafficStatistics::incomingPerDay(const QDateTime& from, const QDateTime& to, QList<IncomingDay>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    QVariantList params { QStringLiteral("已接来电"), QStringLiteral("未接来电") };
    params << rangeParams(from, to);
    auto q = m_db.query(QStringLiteral("SELECT %1, sum(CASE WHEN ldlx = ? THEN 1 ELSE 0 END),"
                                       " sum(CASE WHEN ldlx = ? THEN 1 ELSE 0 END)"
                                       " FROM laidian WHERE talktime BETWEEN ? AND ? GROUP BY 1")
                            .arg(dayOf(QStringLiteral("talktime"))),
        params);
    if (!q)
        return false;
    QHash<QDate, IncomingDay> found;
    while (q->next()) {
        const QDate d = QDate::fromString(q->value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        found.insert(d, { d, q->value(1).toLongLong(), q->value(2).toLongLong() });
    }
    for (QDate d = from.date(); d <= to.date(); d = d.addDays(1))
        out->append(found.value(d, IncomingDay { d, 0, 0 }));
    return true;
}

TrafficFigures TrafficStatistics::all(const QDateTime& from, const QDateTime& to)
{
    TrafficFigures f;
    f.ok = perDay(from, to, &f.days) && perHour(from, to, &f.hours) && topExtensions(from, to, &f.extensions)
        && topDestinations(from, to, &f.destinations) && trunkLoad(from, to, &f.trunkLoad)
        && incomingPerDay(from, to, &f.incoming);
    return f;
}

QList<FigureTable> TrafficStatistics::tables(const TrafficFigures& f)
{
    const QString day = QStringLiteral("yyyy-MM-dd");
    QList<FigureTable> out;

    FigureTable days { QStringLiteral("每日话务"),
        { QStringLiteral("日期"), QStringLiteral("通话次数"), QStringLiteral("话费") }, {} };
    for (const DayTraffic& d : f.days)
        days.rows.append({ d.day.toString(day), d.calls, d.charge });
    out << days;

    FigureTable hours { QStringLiteral("时段话务"),
        { QStringLiteral("时段"), QStringLiteral("通话次数"), QStringLiteral("话费") }, {} };
    for (const HourTraffic& h : f.hours)
        hours.rows.append(
            { QStringLiteral("%1:00").arg(h.hour, 2, 10, QLatin1Char('0')), h.calls, h.charge });
    out << hours;

    FigureTable ext { QStringLiteral("分机话费排行"),
        { QStringLiteral("分机号"), QStringLiteral("通话次数"), QStringLiteral("话费") }, {} };
    for (const RankedCharge& r : f.extensions)
        ext.rows.append({ r.key, r.calls, r.charge });
    out << ext;

    FigureTable dest { QStringLiteral("地区话费排行"),
        { QStringLiteral("被叫地址"), QStringLiteral("通话次数"), QStringLiteral("话费") }, {} };
    for (const RankedCharge& r : f.destinations)
        dest.rows.append({ r.key, r.calls, r.charge });
    out << dest;

    FigureTable load { QStringLiteral("中继占用"),
        { QStringLiteral("时段"), QStringLiteral("平均占用"), QStringLiteral("最高占用") }, {} };
    for (const QuarterLoad& l : f.trunkLoad)
        load.rows.append({ QStringLiteral("%1:%2")
                               .arg(l.quarter / 4, 2, 10, QLatin1Char('0'))
                               .arg(l.quarter % 4 * 15, 2, 10, QLatin1Char('0')),
            l.average, l.peak });
    out << load;

    FigureTable incoming { QStringLiteral("来电统计"),
        { QStringLiteral("日期"), QStringLiteral("已接来电"), QStringLiteral("未接来电") }, {} };
    for (const IncomingDay& d : f.incoming)
        incoming.rows.append({ d.day.toString(day), d.answered, d.missed });
    out << incoming;
    return out;
}

} // namespace pbx
