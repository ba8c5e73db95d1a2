#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

namespace pbx {

class Database;

// Traffic and revenue figures over a stretch of time. The counts and charges
// are computed by the database from aggregates: the whole hours, days,
// months and years of a range from the summaries the database keeps
// (db/trafficsummary.h), the part hours or days at its ends from the records
// themselves, so a range over ten million records costs a scan of some
// thousands of summary rows. Trunk
// occupancy is kept to the second (db/trunksummary.h): whole quarter hours
// from the summaries, the part quarters at the ends from the calls begun and
// ended within them.
//
// A range holds the records whose end time lies in [from, to], both ends
// included to the second; times are the wall-clock texts the console stores.

// How the per-day figures of a range are drawn and exported: one entry per
// day up to about two months (DayPeriodLimit days), per calendar week
// (Monday to Sunday) up to about a year (WeekPeriodLimit days), per calendar
// month beyond; the first and last entries hold only the range's days.
enum class Period { Day, Week, Month };

struct DayTraffic {
    QDate day; // the entry's first day within the range
    qlonglong calls = 0;
    double charge = 0;
    QDate last; // its last day within the range (the same day when by day)
};

struct HourTraffic {
    int hour = 0; // 0..23, by the hour the call ended
    qlonglong calls = 0;
    double charge = 0;
};

// One extension (calling) or one destination (addr) with its charges.
struct RankedCharge {
    QString key;
    qlonglong calls = 0;
    double charge = 0;
};

// Trunks in use during one quarter hour of the day (0 is 00:00-00:15), over
// the quarters of that time of day within the range: the mean number in use
// (trunk-seconds over the quarter's seconds, 900 for a whole quarter) and the
// highest number in use at one moment. A call holds a trunk from its start
// (end time less its seconds, at most MaxCallSeconds) to its end; every call
// that overlaps the range counts, also one still running at its end.
struct QuarterLoad {
    int quarter = 0;
    double average = 0;
    int peak = 0;
};

struct IncomingDay {
    QDate day; // as DayTraffic
    qlonglong answered = 0;
    qlonglong missed = 0;
    QDate last;
};

// Every figure of the statistics window; ok is false when a statement failed
// (the failure is in the error log).
struct TrafficFigures {
    bool ok = false;
    Period period = Period::Day; // of days and incoming
    QList<DayTraffic> days;
    QList<HourTraffic> hours;
    QList<RankedCharge> extensions;
    QList<RankedCharge> destinations;
    QList<QuarterLoad> trunkLoad;
    QList<IncomingDay> incoming;
};

// One table of figures as it is exported: a sheet name, column titles and
// rows of plain values.
struct FigureTable {
    QString name;
    QStringList titles;
    QList<QVariantList> rows;
};

class TrafficStatistics {
public:
    // How many entries the two rankings hold.
    static constexpr int RankSize = 10;
    static constexpr int QuartersPerDay = 96;
    // The exchange's trunks: never more in use at once.
    static constexpr int TrunkCount = 32;
    // The longest a call holds a trunk (a week: longer records are errors,
    // counted as a week up to their end).
    static constexpr qint64 MaxCallSeconds = 7 * 86400;

    explicit TrafficStatistics(Database& db);

    // Calls and charges per calendar day of the range, every day listed
    // (days without calls as zeros), oldest first.
    bool perDay(const QDateTime& from, const QDateTime& to, QList<DayTraffic>* out);
    // Calls and charges per hour of the day, all 24 hours.
    bool perHour(const QDateTime& from, const QDateTime& to, QList<HourTraffic>* out);
    // The extensions with the highest charges, highest first (ties by number).
    bool topExtensions(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out);
    // The place names with the highest charges, a call cut by a dropped link
    // under its place without the mark ("上海[断线]" as 上海); records without
    // a place name, and unpriced ones, are left out.
    bool topDestinations(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out);
    // Trunk occupancy over the day, all 96 quarter hours, of every call that
    // overlaps the range.
    bool trunkLoad(const QDateTime& from, const QDateTime& to, QList<QuarterLoad>* out);
    // Answered and missed incoming calls per day from the caller log, every
    // day listed.
    bool incomingPerDay(const QDateTime& from, const QDateTime& to, QList<IncomingDay>* out);

    // Every figure; the per-day ones grouped by periodFor the range.
    TrafficFigures all(const QDateTime& from, const QDateTime& to);

    static constexpr int DayPeriodLimit = 62;
    static constexpr int WeekPeriodLimit = 300;
    static Period periodFor(const QDate& first, const QDate& last);
    // The per-day entries (every day listed, oldest first) summed into the
    // period's entries.
    static QList<DayTraffic> grouped(const QList<DayTraffic>& days, Period period);
    static QList<IncomingDay> grouped(const QList<IncomingDay>& days, Period period);
    // An entry's name: "2024-02-01" by day, "2024-01-29至02-04" by week (its
    // days within the range), "2024-02" by month.
    static QString periodLabel(const QDate& day, const QDate& last, Period period);

    // The SQL expression of a stored date-time column's wall-clock time as
    // seconds for this connection's engine (the wall clock read as if it
    // were UTC, so a day is always 86400 of them).
    QString secondsOf(const QString& column) const;

    // The figures as tables with their titles, in the window's order.
    static QList<FigureTable> tables(const TrafficFigures& figures);

private:
    std::optional<QSqlQuery> run(const QString& sql, const QVariantList& params);
    std::optional<QSqlQuery> hourly(const QDateTime& from, const QDateTime& to, int position, int length);
    // keyCondition (" WHERE k ...", its parameters keyParams) chooses among
    // the keys after they are computed.
    bool ranked(const QString& summary, const QString& keyColumn, const QString& recordKey,
        const QString& extraCondition, const QString& keyCondition, const QVariantList& keyParams,
        const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out);

    Database& m_db;
};

} // namespace pbx
