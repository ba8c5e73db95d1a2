// The statistics window's figures, measured: every chart computed over a
// huadan table of N records (default 1,000,000) spread over a year, and a
// caller log of N/10 calls, for a range of a month and of the whole year.
// The filled database is kept in the work folder and reused by later runs.
//
// Usage: bench_statistics [records, default 1000000] [work folder]

#include "benchfill.h"
#include "core/programfolder.h"
#include "db/database.h"
#include "db/services.h"
#include "statistics/statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace pbx;

namespace {

// Local midnight at the start of 2024. randomEnd counts days and seconds from here, so the
// whole-year range in main has to span the same year.
const QDateTime kFirst(QDate(2024, 1, 1), QTime(0, 0, 0));
// Year first and zero-padded, so the stored text sorts in time order.
const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

// Calls at random moments of 2024, busier by day than by night.
QString randomEnd(QRandomGenerator& rng)
{
    // 2024 is a leap year: offsets 0 to 365 reach from 1 January to 31 December.
    const int day = rng.bounded(366);
    // One draw in four takes any of the 24 hours, the others an hour from 8 to 19, so about 7
    // calls in 8 (3/4 + 1/4 x 12/24) fall in the daytime hours.
    const int hour = rng.bounded(4) == 0 ? rng.bounded(24) : 8 + rng.bounded(12);
    return kFirst.addDays(day).addSecs(hour * 3600 + rng.bounded(3600)).toString(QLatin1String(kStamp));
}

// The constants in the VALUES list take no bound value. The seven addBindValue calls must
// therefore keep the order of the seven question marks: calling, endtime, type, totalfee,
// calledno, addr, usetime.
void fillRecords(Database& db, qint64 target, QRandomGenerator& rng)
{
    fillTable(db, QStringLiteral("huadan"),
              QStringLiteral("INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, calledno,"
                             " handlefee, addr, usetime, flag, zhanghao) VALUES (?, ?, ?, 0.5, ?, ?, 1, ?, ?, 1, 0)"),
              target, [&rng](QSqlQuery& q, qint64) {
                  q.addBindValue(QString::number(8001 + rng.bounded(256)));
                  q.addBindValue(randomEnd(rng));
                  q.addBindValue(1 + rng.bounded(32));
                  q.addBindValue(double(rng.bounded(2000)) / 100.0);
                  // Drawn from 100 million values, so called numbers seldom repeat, while each of
                  // the 300 area names below recurs some 3,300 times at the default size.
                  q.addBindValue(QStringLiteral("0%1").arg(rng.bounded(100000000)));
                  q.addBindValue(QStringLiteral("地区%1").arg(rng.bounded(300)));
                  q.addBindValue(rng.bounded(900));
              });
}

void fillCallerLog(Database& db, qint64 target, QRandomGenerator& rng)
{
    fillTable(db, QStringLiteral("laidian"),
              QStringLiteral("INSERT INTO laidian (ldlx, calling, callendo, talktime) VALUES (?, ?, ?, ?)"), target,
              [&rng](QSqlQuery& q, qint64) {
                  q.addBindValue(rng.bounded(5) == 0 ? QStringLiteral("未接来电") : QStringLiteral("已接来电"));
                  q.addBindValue(QStringLiteral("139%1").arg(rng.bounded(100000000)));
                  // The same 256 extensions, 8001 to 8256, that fillRecords uses as callers.
                  q.addBindValue(QString::number(8001 + rng.bounded(256)));
                  q.addBindValue(randomEnd(rng));
              });
}

// Runs work once and returns its wall time in milliseconds, fractions kept. work() stands left of
// the && so that it still runs, and is still timed, after an earlier failure; *ok can only go from
// true to false.
double timed(const std::function<bool()>& work, bool* ok)
{
    QElapsedTimer t;
    t.start();
    *ok = work() && *ok;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 records.
    const qint64 records = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    // Deletes its folder at the end of main, so without a work folder argument nothing is left for
    // a later run.
    QTemporaryDir scratch;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(folder + QStringLiteral("/statistics"));
    // Set before ConnectDatabase, so that the database is opened in the work folder.
    ProgramFolder::set(folder + QStringLiteral("/statistics"));
    // Opening a file of an older version builds its traffic summaries.
    QElapsedTimer opening;
    opening.start();
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "bench_statistics: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    Database& db = Database::shared();
    std::printf("statistics: database opened in %.1f s\n", opening.elapsed() / 1000.0);
    // A fixed seed repeats the same sequence of draws. Both fills share the generator, so the
    // caller log's rows also depend on how many draws fillRecords made.
    QRandomGenerator rng(20240517);
    QElapsedTimer fill;
    fill.start();
    fillRecords(db, records, rng);
    fillCallerLog(db, records / 10, rng);
    // Run after the fills, so the query planner's statistics describe the full tables; its time
    // counts towards the fill time printed below.
    db.exec(QStringLiteral("ANALYZE"));
    std::printf("statistics: %lld call records, %lld incoming calls (filled in %.1f s)\n",
        db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong(),
        db.scalar(QStringLiteral("SELECT count(*) FROM laidian")).toLongLong(), fill.elapsed() / 1000.0);

    TrafficStatistics stats(db);
    struct Range {
        const char* name;
        QDateTime from, to;
    };
    const Range ranges[] = {
        { "one month", QDateTime(QDate(2024, 6, 1), QTime(0, 0)),
            QDateTime(QDate(2024, 6, 30), QTime(23, 59, 59)) },
        { "whole year", QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
            QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) },
    };
    for (const Range& r : ranges) {
        // Fresh for each range, so a failure in the month does not mark the year as failed.
        bool ok = true;
        QList<DayTraffic> days;
        QList<HourTraffic> hours;
        QList<RankedCharge> extensions, destinations;
        QList<QuarterLoad> load;
        QList<IncomingDay> incoming;
        // A braced list is evaluated from left to right, so the charts run in this order, which
        // names[] below must repeat.
        const double t[] = {
            timed([&] { return stats.perDay(r.from, r.to, &days); }, &ok),
            timed([&] { return stats.perHour(r.from, r.to, &hours); }, &ok),
            timed([&] { return stats.topExtensions(r.from, r.to, &extensions); }, &ok),
            timed([&] { return stats.topDestinations(r.from, r.to, &destinations); }, &ok),
            timed([&] { return stats.trunkLoad(r.from, r.to, &load); }, &ok),
            timed([&] { return stats.incomingPerDay(r.from, r.to, &incoming); }, &ok),
        };
        // Counted after the six timings and outside timed(), so this query adds to none of the
        // figures.
        const qint64 inRange
            = db.scalar(QStringLiteral("SELECT count(*) FROM huadan WHERE endtime BETWEEN ? AND ?"),
                    { r.from, r.to })
                  .toLongLong();
        double total = 0;
        for (double v : t)
            total += v;
        std::printf("statistics: %s (%lld records)%s\n", r.name, inRange, ok ? "" : " FAILED");
        const char* names[] = { "calls and charges per day", "per hour of the day", "top ten extensions",
            "top ten destinations", "trunk occupancy", "incoming calls per day" };
        for (int i = 0; i < 6; ++i)
            std::printf("  %-28s %9.1f ms\n", names[i], t[i]);
        std::printf("  %-28s %9.1f ms\n", "every chart", total);
    }
    // Closed while the scratch folder still exists; its destructor removes the files when main
    // returns.
    db.close();
    return 0;
}
