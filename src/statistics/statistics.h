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

// Traffic and revenue figures over a stretch of time, every one computed by
// the database from aggregates (no call record is read into the program):
// the whole hours, days and quarter hours of a range from the summaries the
// database keeps (db/trafficsummary.h), the part hours or days at its ends
// from the records themselves, so a range over a million records costs a
// scan of a few thousand summary rows.
//
// A range holds the records whose end time lies in [from, to], both ends
// included to the second; times are the wall-clock texts the console stores.

struct DayTraffic {
    QDate day;
    qlonglong calls = 0;
    double charge = 0;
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

// Calls in progress during one quarter hour of the day (0 is 00:00-00:15),
// over the quarters of that time of day within the range: their mean and the
// highest. A call counts for every quarter it touches, from its start (end
// time less its seconds) to its end.
struct QuarterLoad {
    int quarter = 0;
    double average = 0;
    int peak = 0;
};

struct IncomingDay {
    QDate day;
    qlonglong answered = 0;
    qlonglong missed = 0;
};

// Every figure of the statistics window; ok is false when a statement failed
// (the failure is in the error log).
struct TrafficFigures {
    bool ok = false;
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

    explicit TrafficStatistics(Database& db);

    // Calls and charges per calendar day of the range, every day listed
    // (days without calls as zeros), oldest first.
    bool perDay(const QDateTime& from, const QDateTime& to, QList<DayTraffic>* out);
    // Calls and charges per hour of the day, all 24 hours.
    bool perHour(const QDateTime& from, const QDateTime& to, QList<HourTraffic>* out);
    // The extensions with the highest charges, highest first (ties by number).
    bool topExtensions(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out);
    // The place names with the highest charges; records without a place name
    // are left out.
    bool topDestinations(const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out);
    // Trunk occupancy over the day, all 96 quarter hours.
    bool trunkLoad(const QDateTime& from, const QDateTime& to, QList<QuarterLoad>* out);
    // Answered and missed incoming calls per day from the caller log, every
    // day listed.
    bool incomingPerDay(const QDateTime& from, const QDateTime& to, QList<IncomingDay>* out);

    TrafficFigures all(const QDateTime& from, const QDateTime& to);

    // The SQL expression of a stored date-time column's wall-clock time as
    // seconds for this connection's engine (the wall clock read as if it
    // were UTC, so a day is always 86400 of them).
    QString secondsOf(const QString& column) const;

    // The figures as tables with their titles, in the window's order.
    static QList<FigureTable> tables(const TrafficFigures& figures);

private:
    std::optional<QSqlQuery> run(const QString& sql, const QVariantList& params);
    std::optional<QSqlQuery> hourly(const QDateTime& from, const QDateTime& to, int position, int length);
    bool ranked(const QString& summary, const QString& keyColumn, const QString& recordKey,
        const QString& extraCondition, const QDateTime& from, const QDateTime& to, QList<RankedCharge>* out);

    Database& m_db;
};

} // namespace pbx
