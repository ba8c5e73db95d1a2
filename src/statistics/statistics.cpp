#include "statistics/statistics.h"

#include "billing/charge.h"
#include "core/errorlog.h"
#include "db/database.h"
#include "db/trunksummary.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace pbx {

static_assert(TrafficStatistics::TrunkCount == schema::TrunkCount
        && TrafficStatistics::MaxCallSeconds == schema::TrunkMaxCallSeconds
        && TrafficStatistics::QuartersPerDay == schema::TrunkQuartersPerDay,
    "the statistics read the trunk summaries as the database keeps them");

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

// The quarter of the day (0 is 00:00-00:15) of a quarter counted from 1970.
int quarterOfDay(qint64 quarter)
{
    return int(((quarter % TrafficStatistics::QuartersPerDay) + TrafficStatistics::QuartersPerDay)
        % TrafficStatistics::QuartersPerDay);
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

// A stretch of a summary's keys, [first, after), counted in (sign 1) or
// taken out again (sign -1); level names the summary and its key column
// ("day": huadan_*_day.daykey).
struct SummarySpan {
    const char* level;
    QString first, after;
    int sign;
};

QDate monthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// The whole days [first, after) as spans of the day, month and year
// summaries, each end rounded to the border of its month (and then of its
// year) whichever way reads fewer rows: the days up to the border counted
// in, or the whole month counted and the days before the range taken out
// again. Only a range holding a whole month (a whole year) is rounded so.
QList<SummarySpan> summarySpans(const QDate& first, const QDate& after)
{
    const QString dayKey = QStringLiteral("yyyy-MM-dd"), monthKey = QStringLiteral("yyyy-MM");
    QList<SummarySpan> out;
    const auto days = [&](const QDate& a, const QDate& b, int sign) {
        out.append({ "day", a.toString(dayKey), b.toString(dayKey), sign });
    };
    const auto months = [&](const QDate& a, const QDate& b, int sign) {
        out.append({ "month", a.toString(monthKey), b.toString(monthKey), sign });
    };
    if (first >= after)
        return out;
    const QDate m0 = monthOf(first), m1 = monthOf(after);
    if ((first == m0 ? m0 : m0.addMonths(1)) >= m1) { // no whole month inside
        days(first, after, 1);
        return out;
    }
    QDate startMonth = m0, endMonth = m1;
    if (first != m0) {
        if (first.day() - 1 < first.daysInMonth() - first.day() + 1) {
            days(m0, first, -1);
        } else {
            startMonth = m0.addMonths(1);
            days(first, startMonth, 1);
        }
    }
    if (after != m1) {
        if (after.day() - 1 <= after.daysInMonth() - after.day() + 1) {
            days(m1, after, 1);
        } else {
            endMonth = m1.addMonths(1);
            days(after, endMonth, -1);
        }
    }
    const QDate y0(startMonth.year(), 1, 1), y1(endMonth.year(), 1, 1);
    if ((startMonth == y0 ? y0 : y0.addYears(1)) >= y1) { // no whole year inside
        months(startMonth, endMonth, 1);
        return out;
    }
    QDate startYear = y0, endYear = y1;
    if (startMonth != y0) {
        if (startMonth.month() - 1 < 12 - startMonth.month() + 1) {
            months(y0, startMonth, -1);
        } else {
            startYear = y0.addYears(1);
            months(startMonth, startYear, 1);
        }
    }
    if (endMonth != y1) {
        if (endMonth.month() - 1 <= 12 - endMonth.month() + 1) {
            months(y1, endMonth, 1);
        } else {
            endYear = y1.addYears(1);
            months(endMonth, endYear, -1);
        }
    }
    out.append({ "year", QString::number(startYear.year()), QString::number(endYear.year()), 1 });
    return out;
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
        found.insert(d, { d, q->value(1).toLongLong(), q->value(2).toDouble() / FeeUnits, d });
    }
    for (QDate d = from.date(); d <= to.date(); d = d.addDays(1))
        out->append(found.value(d, DayTraffic { d, 0, 0, d }));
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
    const QString& extraCondition, const QString& keyCondition, const QVariantList& keyParams,
    const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    // The whole days from the day, month and year summaries (see
    // summarySpans), the partial days at the ends from the records. count
    // and the key break ties, so the same data always ranks alike.
    const Cut c = cut(from, to, DaySeconds);
    QList<SummarySpan> spans;
    if (c.first <= c.last)
        spans = summarySpans(QDateTime::fromSecsSinceEpoch(c.first, Qt::UTC).date(),
            QDateTime::fromSecsSinceEpoch(c.last, Qt::UTC).date().addDays(1));
    // The first member names the columns: the years, none when there are none.
    QString members = QStringLiteral("SELECT %1 AS k, calls AS c, fee AS f FROM %2_year WHERE 1 = 0")
                          .arg(keyColumn, summary);
    QVariantList params;
    for (const SummarySpan& span : spans) {
        const QString sign = span.sign > 0 ? QString() : QStringLiteral("-");
        members += QStringLiteral(
            " UNION ALL SELECT %1, %3calls, %3fee FROM %2_%4 WHERE %4key >= ? AND %4key < ?")
                       .arg(keyColumn, summary, sign, QLatin1String(span.level));
        params << span.first << span.after;
    }
    const QString sql
        = QStringLiteral("SELECT k, sum(c), sum(f) FROM (%1%2) AS u%3"
                         " GROUP BY k HAVING sum(c) > 0 ORDER BY 3 DESC, 2 DESC, 1 LIMIT %4")
              .arg(members,
                  edgeRows(QStringLiteral("SELECT %1, 1, %2 FROM huadan_history").arg(recordKey, kFee),
                      QStringLiteral("endtime"), extraCondition),
                  keyCondition)
              .arg(RankSize);
    auto q = run(sql, params + c.edges + keyParams);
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
        QStringLiteral("COALESCE(calling, '')"), QString(), QString(), {}, from, to, out);
}

bool TrafficStatistics::topDestinations(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out)
{
    // A call cut by a dropped link ranks under its place ("上海[断线]" with
    // 上海); an unpriced one has no place, like one without a place name,
    // and is left out with those. The mark is a fixed text of this program.
    const QString place = QStringLiteral("replace(addr, '%1', '')").arg(linkDropMark());
    return ranked(QStringLiteral("huadan_addr"), place, place, QStringLiteral(" AND addr <> ''"),
        QStringLiteral(" WHERE k <> '' AND k <> ?"), { unpricedPlace() }, from, to, out);
}

bool TrafficStatistics::trunkLoad(const QDateTime& from, const QDateTime& to, QList<QuarterLoad>* out)
{
    out->clear();
    if (!usableRange(from, to))
        return false;
    for (int i = 0; i < QuartersPerDay; ++i)
        out->append({ i, 0, 0 });
    // The range in wall-clock seconds, [begin, end): `to` counts to its last second.
    const qint64 begin = wallSeconds(from), end = wallSeconds(to) + 1;
    if (end <= begin)
        return true;
    // The console works the figures out as it commits; rows another program
    // wrote may still wait for theirs. Read as they are if that cannot be
    // done now (another writer holds the file).
    schema::refreshTrunkFiguresNow(m_db);

    // Trunk-seconds and the highest number in use, per quarter hour of the
    // day; the seconds of each quarter of the day the range covers.
    std::vector<qint64> trunkSeconds(QuartersPerDay, 0), covered(QuartersPerDay, 0);
    std::vector<int> peak(QuartersPerDay, 0);
    for (qint64 k = quarterOfSeconds(begin); k * QuarterSeconds < end; ++k)
        covered[size_t(quarterOfDay(k))]
            += std::min(end, (k + 1) * QuarterSeconds) - std::max(begin, k * QuarterSeconds);

    // The whole quarters inside the range from the summaries: whole blocks
    // of days from huadan_trunk_block, the quarters beside them from
    // huadan_trunk_quarter.
    const qint64 first = -floorDiv(-begin, QuarterSeconds), last = floorDiv(end, QuarterSeconds) - 1;
    if (first <= last) {
        const qint64 block = schema::TrunkBlockQuarters;
        const qint64 firstBlock = -floorDiv(-first, block), lastBlock = floorDiv(last + 1, block) - 1;
        QVariantList params;
        if (firstBlock <= lastBlock)
            params = { firstBlock, lastBlock, first, firstBlock * block - 1, (lastBlock + 1) * block, last };
        else
            params = { 1, 0, first, last, 1, 0 };
        const QString slot = schema::trunkSlotOf(QStringLiteral("\"q\""));
        auto q = run(
            QStringLiteral("SELECT s, sum(t), max(p) FROM ("
                           "SELECT \"slot\" AS s, \"secs\" AS t, \"peak\" AS p FROM \"huadan_trunk_block\""
                           " WHERE \"block\" BETWEEN ? AND ?"
                           " UNION ALL SELECT %1, \"secs\", \"peak\" FROM \"huadan_trunk_quarter\" WHERE "
                           "\"q\" BETWEEN ? AND ?"
                           " UNION ALL SELECT %1, \"secs\", \"peak\" FROM \"huadan_trunk_quarter\" WHERE "
                           "\"q\" BETWEEN ? AND ?"
                           ") AS u GROUP BY s")
                .arg(slot),
            params);
        if (!q)
            return false;
        while (q->next()) {
            const int s = q->value(0).toInt();
            if (s < 0 || s >= QuartersPerDay)
                continue;
            trunkSeconds[size_t(s)] += q->value(1).toLongLong();
            peak[size_t(s)] = std::max(peak[size_t(s)], q->value(2).toInt());
        }
    }

    // The part quarters at either end from the trunks busy as the quarter
    // begins and the calls begun and ended within it.
    const auto partQuarter = [&](qint64 k, qint64 lo, qint64 hi) {
        auto c
            = run(QStringLiteral("SELECT \"carried\" FROM \"huadan_trunk_quarter\" WHERE \"q\" = ?"), { k });
        if (!c)
            return false;
        qint64 busy = c->next() ? c->value(0).toLongLong() : 0;
        auto e = run(QStringLiteral(
                         "SELECT \"t\", \"delta\" FROM \"huadan_trunk_event\" WHERE \"t\" >= ? AND \"t\" < ?"
                         " ORDER BY \"t\""),
            { k * QuarterSeconds, hi });
        if (!e)
            return false;
        const size_t slot = size_t(quarterOfDay(k));
        // The stretch [at, until) with `busy` calls in progress.
        qint64 at = k * QuarterSeconds;
        const auto stretch = [&](qint64 until) {
            const qint64 a = std::max(at, lo);
            const int inUse = int(std::min<qint64>(std::max<qint64>(busy, 0), TrunkCount));
            if (until > a && inUse > 0) {
                trunkSeconds[slot] += inUse * (until - a);
                peak[slot] = std::max(peak[slot], inUse);
            }
        };
        while (e->next()) {
            const qint64 t = e->value(0).toLongLong();
            stretch(t);
            busy += e->value(1).toLongLong();
            at = t;
        }
        stretch(hi);
        return true;
    };
    const qint64 head = quarterOfSeconds(begin), tail = quarterOfSeconds(end - 1);
    if (first > last || begin % QuarterSeconds != 0) {
        if (!partQuarter(head, begin, std::min(end, (head + 1) * QuarterSeconds)))
            return false;
    }
    if (tail != head && end % QuarterSeconds != 0) {
        if (!partQuarter(tail, tail * QuarterSeconds, end))
            return false;
    }

    for (int i = 0; i < QuartersPerDay; ++i) {
        (*out)[i].average = covered[size_t(i)] ? double(trunkSeconds[size_t(i)]) / double(covered[size_t(i)]) : 0;
        (*out)[i].peak = peak[size_t(i)];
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
        found.insert(d, { d, q->value(1).toLongLong(), q->value(2).toLongLong(), d });
    }
    for (QDate d = from.date(); d <= to.date(); d = d.addDays(1))
        out->append(found.value(d, IncomingDay { d, 0, 0, d }));
    return true;
}

TrafficFigures TrafficStatistics::all(const QDateTime& from, const QDateTime& to)
{
    TrafficFigures f;
    f.ok = perDay(from, to, &f.days) && perHour(from, to, &f.hours) && topExtensions(from, to, &f.extensions)
        && topDestinations(from, to, &f.destinations) && trunkLoad(from, to, &f.trunkLoad)
        && incomingPerDay(from, to, &f.incoming);
    f.period = periodFor(from.date(), to.date());
    f.days = grouped(f.days, f.period);
    f.incoming = grouped(f.incoming, f.period);
    return f;
}

Period TrafficStatistics::periodFor(const QDate& first, const QDate& last)
{
    const qint64 days = first.daysTo(last) + 1;
    return days <= DayPeriodLimit ? Period::Day : days <= WeekPeriodLimit ? Period::Week : Period::Month;
}

namespace {
QDate periodStart(const QDate& day, Period period)
{
    switch (period) {
    case Period::Week:
        return day.addDays(1 - day.dayOfWeek());
    case Period::Month:
        return QDate(day.year(), day.month(), 1);
    case Period::Day:
        break;
    }
    return day;
}

// Sums consecutive per-day entries of the same period; add(a, b) adds b's
// counts into a.
template <class Entry, class Add> QList<Entry> groupDays(const QList<Entry>& days, Period period, Add add)
{
    QList<Entry> out;
    for (const Entry& d : days) {
        if (!out.isEmpty() && periodStart(out.last().day, period) == periodStart(d.day, period)) {
            add(out.last(), d);
            out.last().last = d.day;
            continue;
        }
        Entry e = d;
        e.last = d.day;
        out.append(e);
    }
    return out;
}
} // namespace

QList<DayTraffic> TrafficStatistics::grouped(const QList<DayTraffic>& days, Period period)
{
    return groupDays(days, period, [](DayTraffic& a, const DayTraffic& b) {
        a.calls += b.calls;
        a.charge += b.charge;
    });
}

QList<IncomingDay> TrafficStatistics::grouped(const QList<IncomingDay>& days, Period period)
{
    return groupDays(days, period, [](IncomingDay& a, const IncomingDay& b) {
        a.answered += b.answered;
        a.missed += b.missed;
    });
}

QString TrafficStatistics::periodLabel(const QDate& day, const QDate& last, Period period)
{
    switch (period) {
    case Period::Week:
        return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至")
            + last.toString(day.year() == last.year() ? QStringLiteral("MM-dd") : QStringLiteral("yyyy-MM-dd"));
    case Period::Month:
        return day.toString(QStringLiteral("yyyy-MM"));
    case Period::Day:
        break;
    }
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<FigureTable> TrafficStatistics::tables(const TrafficFigures& f)
{
    QList<FigureTable> out;

    const QString periodTitle = f.period == Period::Week ? QStringLiteral("周")
        : f.period == Period::Month                     ? QStringLiteral("月份")
                                                        : QStringLiteral("日期");
    FigureTable days { QStringLiteral("每日话务"),
        { periodTitle, QStringLiteral("通话次数"), QStringLiteral("话费") }, {} };
    for (const DayTraffic& d : f.days)
        days.rows.append({ periodLabel(d.day, d.last, f.period), d.calls, d.charge });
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
        { periodTitle, QStringLiteral("已接来电"), QStringLiteral("未接来电") }, {} };
    for (const IncomingDay& d : f.incoming)
        incoming.rows.append(
            { periodLabel(d.day, d.last, f.period), d.answered, d.missed });
    out << incoming;
    return out;
}

} // namespace pbx
