#include "statistics/statistics.h"

#include "core/errorlog.h"
#include "db/database.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace pbx {

namespace {

const char* const kStamp = "yyyy-MM-dd HH:mm:ss";
constexpr qint64 QuarterSeconds = 15 * 60;
constexpr qint64 HourSeconds = 3600;
constexpr qint64 DaySeconds = 86400;
// Charges are summed in units of 0.0001 (money has four decimals).
constexpr double FeeUnits = 10000;
// A range longer than this is refused rather than charted day by day.
constexpr qint64 MaxDays = 20 * 366;

bool usableRange(const QDateTime& from, const QDateTime& to)
{
    return from.isValid() && to.isValid() && from.date().daysTo(to.date()) <= MaxDays;
}

// The same wall-clock reading as TrafficStatistics::secondsOf gives in SQL.
qint64 wallSeconds(const QDateTime& t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

QString wallText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QLatin1String(kStamp));
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : (a - b + 1) / b;
}

qint64 quarterOfSeconds(qint64 seconds)
{
    return floorDiv(seconds, QuarterSeconds);
}

// A range cut along whole units (hours, days, quarter hours) of the wall
// clock: the whole units inside it, which the summaries hold, and the rest at
// either end, read from the rows ("edges": end times in [from, inner) and in
// [outer, to]).
struct Cut {
    qint64 first = 0, last = -1; // the whole units' starts in seconds, last < first for none
    QVariantList edges; // from, inner, outer, to
};

Cut cut(const QDateTime& from, const QDateTime& to, qint64 unit)
{
    const qint64 f = wallSeconds(from), t = wallSeconds(to);
    Cut c;
    const qint64 inner = -floorDiv(-f, unit) * unit; // the first unit's start at or after from
    const qint64 outer = floorDiv(t + 1, unit) * unit; // the end of the last unit ending by to
    const QString fromText = wallText(f), toText = wallText(t);
    if (inner < outer) {
        c.first = inner;
        c.last = outer - unit;
        c.edges = { fromText, wallText(inner), wallText(outer), toText };
    } else {
        c.edges = { fromText, fromText, fromText, toText };
    }
    return c;
}

// The summaries' keys of the whole units, from the first to the last.
QVariantList textKeys(const Cut& c, int length)
{
    if (c.last < c.first)
        return { QStringLiteral("1"), QStringLiteral("0") }; // an empty BETWEEN
    return { wallText(c.first).left(length), wallText(c.last).left(length) };
}

// The rows at the edges of a range: the statement of the columns as a
// UNION ALL member for each edge.
QString edgeRows(const QString& select, const QString& timeColumn, const QString& extraCondition = QString())
{
    return QStringLiteral(" UNION ALL %1 WHERE %2 >= ? AND %2 < ?%3 UNION ALL %1 WHERE %2 >= ? AND %2 <= ?%3")
        .arg(select, timeColumn, extraCondition);
}

// A record's charge in the summaries' units, none counted as 0.
const QString kFee = QStringLiteral("COALESCE(CAST(round(totalfee * 10000) AS BIGINT), 0)");

// The record's seconds, a negative or missing one read as none.
const QString kDuration = QStringLiteral("CASE WHEN usetime > 0 THEN usetime ELSE 0 END");

} // namespace

TrafficStatistics::TrafficStatistics(Database& db)
    : m_db(db)
{
}

QString TrafficStatistics::secondsOf(const QString& column) const
{
    if (m_db.isSqlite())
        return QStringLiteral("CAST(strftime('%s', %1) AS INTEGER)").arg(column);
    return QStringLiteral("CAST(extract(epoch FROM CAST(%1 AS timestamp)) AS bigint)").arg(column);
}

std::optional<QSqlQuery> TrafficStatistics::run(const QString& sql, const QVariantList& params)
{
    // Read once, front to back: the driver need not keep the rows.
    QSqlQuery q(m_db.connection());
    q.setForwardOnly(true);
    if (m_db.run(q, sql, params))
        return q;
    WriteErrorLog(m_db.lastError());
    return std::nullopt;
}

// Calls and charges by the hour they ended: whole hours from huadan_hour,
// the partial hours at the ends of the range from the records; grouped by
// the first `length` characters of the hour's key from position `position`.
std::optional<QSqlQuery> TrafficStatistics::hourly(
    const QDateTime& from, const QDateTime& to, int position, int length)
{
    const Cut c = cut(from, to, HourSeconds);
    const QString sql
        = QStringLiteral("SELECT substr(k, %1, %2), sum(c), sum(f) FROM ("
                         "SELECT hourkey AS k, calls AS c, fee AS f FROM huadan_hour"
                         " WHERE hourkey BETWEEN ? AND ?%3) AS u GROUP BY 1")
              .arg(position)
              .arg(length)
              .arg(edgeRows(QStringLiteral("SELECT substr(endtime, 1, 13), 1, %1 FROM huadan_history").arg(kFee),
                  QStringLiteral("endtime")));
    return run(sql, textKeys(c, 13) + c.edges);
}

bool TrafficStatistics::perDay(const QDateTime& from, const QDateTime& to, QList<DayTraffic>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    auto q = hourly(from, to, 1, 10);
    if (!q)
        return false;
    QHash<QDate, DayTraffic> found;
    while (q->next()) {
        const QDate d = QDate::fromString(q->value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        found.insert(d, { d, q->value(1).toLongLong(), q->value(2).toDouble() / FeeUnits });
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
    auto q = hourly(from, to, 12, 2);
    if (!q)
        return false;
    for (int h = 0; h < 24; ++h)
        out->append({ h, 0, 0 });
    while (q->next()) {
        bool ok = false;
        const int h = q->value(0).toString().toInt(&ok);
        if (ok && h >= 0 && h < 24)
            (*out)[h] = { h, q->value(1).toLongLong(), q->value(2).toDouble() / FeeUnits };
    }
    return true;
}

bool TrafficStatistics::ranked(const QString& summary, const QString& keyColumn, const QString& recordKey,
    const QString& extraCondition, const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    // Whole months from the month summary, the other whole days from the day
    // summary, the partial days at the ends from the records. count and the
    // key break ties, so the same data always ranks alike.
    const Cut c = cut(from, to, DaySeconds);
    const QString none = QStringLiteral("1"), nothing = QStringLiteral("0"); // an empty range of keys
    QVariantList months { none, nothing }, days { none, nothing, none, nothing };
    if (c.first <= c.last) {
        const QDate firstDay = QDateTime::fromSecsSinceEpoch(c.first, Qt::UTC).date();
        const QDate lastDay = QDateTime::fromSecsSinceEpoch(c.last, Qt::UTC).date();
        const QDate firstMonth
            = firstDay.day() == 1 ? firstDay : QDate(firstDay.year(), firstDay.month(), 1).addMonths(1);
        const QDate afterMonths
            = QDate(lastDay.year(), lastDay.month(), 1).addMonths(lastDay.addDays(1).day() == 1 ? 1 : 0);
        const QString dayKey = QStringLiteral("yyyy-MM-dd");
        if (firstMonth < afterMonths) {
            months = { firstMonth.toString(QStringLiteral("yyyy-MM")),
                afterMonths.addMonths(-1).toString(QStringLiteral("yyyy-MM")) };
            days = { firstDay.toString(dayKey), firstMonth.toString(dayKey), afterMonths.toString(dayKey),
                lastDay.toString(dayKey) };
        } else {
            days = { firstDay.toString(dayKey), lastDay.addDays(1).toString(dayKey), none, nothing };
        }
    }
    const QString sql = QStringLiteral(
        "SELECT k, sum(c), sum(f) FROM (SELECT %1 AS k, calls AS c, fee AS f FROM %2_month"
        " WHERE monthkey BETWEEN ? AND ?"
        " UNION ALL SELECT %1, calls, fee FROM %2_day WHERE daykey >= ? AND daykey < ?"
        " UNION ALL SELECT %1, calls, fee FROM %2_day WHERE daykey >= ? AND daykey <= ?%3) AS u"
        " GROUP BY k HAVING sum(c) > 0 ORDER BY 3 DESC, 2 DESC, 1 LIMIT %4")
                            .arg(keyColumn, summary,
                                edgeRows(QStringLiteral("SELECT %1, 1, %2 FROM huadan_history").arg(recordKey, kFee),
                                    QStringLiteral("endtime"), extraCondition))
                            .arg(RankSize);
    auto q = run(sql, months + days + c.edges);
    if (!q)
        return false;
    while (q->next())
        out->append({ q->value(0).toString(), q->value(1).toLongLong(), q->value(2).toDouble() / FeeUnits });
    return true;
}

bool TrafficStatistics::topExtensions(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    // A record without a calling number counts under the empty one.
    return ranked(QStringLiteral("huadan_ext"), QStringLiteral("calling"),
        QStringLiteral("COALESCE(calling, '')"), QString(), from, to, out);
}

bool TrafficStatistics::topDestinations(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    return ranked(QStringLiteral("huadan_addr"), QStringLiteral("addr"), QStringLiteral("addr"),
        QStringLiteral(" AND addr <> ''"), from, to, out);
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
    // holding its last second. huadan_quarter counts the calls per (first,
    // last) quarter pair by the quarter they ended in; the quarters at the
    // ends of the range come from the records. The calls in progress in every
    // quarter of the range then follow from a running sum over those rows.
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
    const QString edge
        = QStringLiteral("SELECT %1, %2, count(*) FROM huadan_history WHERE %3 >= ? AND %3 %4 ? GROUP BY 1, 2");
    const QString sql
        = QStringLiteral("SELECT firstq, lastq, calls FROM huadan_quarter WHERE endq BETWEEN ? AND ?")
        + QStringLiteral(" UNION ALL ")
        + edge.arg(startQuarter, endQuarter, QStringLiteral("endtime"), QStringLiteral("<"))
        + QStringLiteral(" UNION ALL ")
        + edge.arg(startQuarter, endQuarter, QStringLiteral("endtime"), QStringLiteral("<="));
    const Cut c = cut(from, to, QuarterSeconds);
    QVariantList params;
    if (c.last < c.first)
        params << qint64(1) << qint64(0);
    else
        params << c.first / QuarterSeconds << c.last / QuarterSeconds;
    auto q = run(sql, params + c.edges);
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
    // Whole days from laidian_day, the partial days at the ends from the log.
    const Cut c = cut(from, to, DaySeconds);
    const QString sql
        = QStringLiteral("SELECT d, sum(a), sum(m) FROM (SELECT daykey AS d, answered AS a, missed AS m"
                         " FROM laidian_day WHERE daykey BETWEEN ? AND ?%1) AS u GROUP BY d")
              .arg(edgeRows(
                  QStringLiteral(
                      "SELECT substr(talktime, 1, 10), CASE WHEN ldlx = '已接来电' THEN 1 ELSE 0 END,"
                      " CASE WHEN ldlx = '未接来电' THEN 1 ELSE 0 END FROM laidian"),
                  QStringLiteral("talktime")));
    auto q = run(sql, textKeys(c, 10) + c.edges);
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
