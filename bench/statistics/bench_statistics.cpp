// The statistics window's figures, measured: every chart computed for a
// month, a year and ten years, on SQLite or on PostgreSQL (--pg: the server
// of PBX_TEST_PG_*).
//
// By default over the ten-year fixture (bench/tenyears.h: 10,000,000 call
// records, 2,000,000 caller-log rows), on a copy of it, since opening a file
// of an older version builds its summaries: the SQLite file copied to
// WORK/statistics, the PostgreSQL database "pbx_statistics" made from the
// fixture's as a template. With a number of records instead, that many
// spread over the same ten years (and a caller log of a tenth of them) in
// WORK/statistics-N (or the database "pbx_statistics_N"), filled through
// the triggers as the console stores them. Each is made once and reused;
// the opening time printed includes building the summaries the first time.
//
// Usage: bench_statistics [--pg] [records] [work folder]
// PBX_BENCH_FIGURES=FILE writes every figure to FILE as text, to compare
// the results of two versions.
// PBX_TENYEARS_WORK names the work folder of the SQLite fixture when it is
// not the same.

#include "benchfill.h"
#include "core/programfolder.h"
#include "db/database.h"
#include "db/services.h"
#include "statistics/statistics.h"
#include "tenyears.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <functional>

using namespace pbx;

namespace {

const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

// Calls at random moments of the ten years, busier by day than by night.
QString randomEnd(QRandomGenerator& rng)
{
    const int days = int(tenyears::kFirstDay.daysTo(tenyears::kLastDay)) + 1;
    const int day = rng.bounded(days);
    const int hour = rng.bounded(4) == 0 ? rng.bounded(24) : 8 + rng.bounded(12);
    return QDateTime(tenyears::kFirstDay.addDays(day), QTime(0, 0))
        .addSecs(hour * 3600 + rng.bounded(3600))
        .toString(QLatin1String(kStamp));
}

void fillRecords(Database& db, qint64 target, QRandomGenerator& rng)
{
    fillTable(db, QStringLiteral("huadan"),
        QStringLiteral(
            "INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, calledno,"
            " handlefee, addr, usetime, flag, zhanghao) VALUES (?, ?, ?, 0.5, ?, ?, 1, ?, ?, 1, 0)"),
        target, [&rng](QSqlQuery& q, qint64) {
            q.addBindValue(QString::number(8001 + rng.bounded(256)));
            q.addBindValue(randomEnd(rng));
            q.addBindValue(1 + rng.bounded(32));
            q.addBindValue(double(rng.bounded(2000)) / 100.0);
            q.addBindValue(QStringLiteral("0%1").arg(rng.bounded(100000000)));
            q.addBindValue(QStringLiteral("地区%1").arg(rng.bounded(3000)));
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

bool fail(const QString& what)
{
    std::fprintf(stderr, "bench_statistics: %s\n", qPrintable(what));
    return false;
}

// Whether the server has the database (asked on the server's catalogue).
bool serverHas(const QString& database)
{
    const QString name = QStringLiteral("statistics_catalogue");
    bool found = false;
    {
        QSqlDatabase c
            = addServerConnection(tenyears::serverConfig(QString()), name, QStringLiteral("postgres"));
        QSqlQuery q(c);
        found = c.open()
            && q.exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(database))
            && q.next();
        q = QSqlQuery();
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

// Opens the copy of the ten-year fixture, making it first (and the fixture
// too where there is none). The fixture itself is only read: opening it
// with this program would bring it to this version.
bool openFixtureCopy(Database& db, bool pg, const QString& work, const QString& fixtureWork)
{
    QString error;
    if (pg) {
        const QString name = QStringLiteral("pbx_statistics");
        if (!serverHas(name)) {
            if (!serverHas(QLatin1String(tenyears::kPgDatabase))) {
                if (!tenyears::open(db, tenyears::Engine::Postgres, work, &error))
                    return fail(error);
                db.close();
            }
            std::printf("statistics: copying the fixture to the database %s\n", qPrintable(name));
            std::fflush(stdout);
            if (!tenyears::detail::onCatalogue(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                                   .arg(name, QLatin1String(tenyears::kPgDatabase)),
                    &error))
                return fail(error);
        }
        return ConnectDatabase(tenyears::serverConfig(name), db) || fail(db.lastError());
    }
    const QString folder = work + QStringLiteral("/statistics");
    const QString file = folder + QStringLiteral("/switch.mdb");
    if (!QFile::exists(file)) {
        QString source = tenyears::sqliteFolder(fixtureWork) + QStringLiteral("/switch.mdb");
        if (!QFile::exists(source)) {
            if (!tenyears::open(db, tenyears::Engine::Sqlite, work, &error))
                return fail(error);
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
            source = tenyears::sqliteFolder(work) + QStringLiteral("/switch.mdb");
        }
        QDir().mkpath(folder);
        std::printf("statistics: copying the fixture %s to %s\n", qPrintable(source), qPrintable(file));
        std::fflush(stdout);
        if (!QFile::copy(source, file + QStringLiteral(".part"))
            || !QFile::rename(file + QStringLiteral(".part"), file))
            return fail(QStringLiteral("cannot copy ") + source);
    }
    ProgramFolder::set(folder);
    return ConnectDatabase(db) || fail(db.lastError());
}

// Opens the database of `records` generated records, filling it first.
bool openGenerated(Database& db, bool pg, const QString& work, qint64 records)
{
    if (pg) {
        const QString name = QStringLiteral("pbx_statistics_%1").arg(records);
        QString ignored;
        tenyears::detail::onCatalogue(QStringLiteral("CREATE DATABASE %1").arg(name), &ignored);
        if (!ConnectDatabase(tenyears::serverConfig(name), db))
            return fail(db.lastError());
    } else {
        const QString folder = work + QStringLiteral("/statistics-%1").arg(records);
        QDir().mkpath(folder);
        ProgramFolder::set(folder);
        if (!ConnectDatabase(db))
            return fail(db.lastError());
    }
    QRandomGenerator rng(20240517);
    QElapsedTimer fill;
    fill.start();
    const qint64 before = db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong();
    fillRecords(db, records, rng);
    fillCallerLog(db, records / 10, rng);
    if (db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong() > before) {
        db.exec(QStringLiteral("ANALYZE"));
        std::printf("statistics: filled through the triggers in %.1f s\n", fill.elapsed() / 1000.0);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool pg = args.removeAll(QStringLiteral("--pg")) > 0;
    bool generated = false;
    const qint64 records = args.value(0).toLongLong(&generated);
    if (generated)
        args.removeFirst();
    const QString work = args.value(0, QDir::currentPath() + QStringLiteral("/build-bench/work"));
    // The fixture's own work folder, when another tree keeps it.
    const QString fixtureWork = qEnvironmentVariable("PBX_TENYEARS_WORK", work);
    if (pg && !tenyears::serverConfigured()) {
        fail(QStringLiteral("--pg needs PBX_TEST_PG_HOST, _PORT, _USER and _PASSWORD"));
        return 1;
    }
    QDir().mkpath(work);

    Database& db = Database::shared();
    QElapsedTimer opening;
    opening.start();
    if (!(generated ? openGenerated(db, pg, work, records) : openFixtureCopy(db, pg, work, fixtureWork)))
        return 1;
    std::printf("statistics (%s): database opened in %.1f s\n", pg ? "PostgreSQL" : "SQLite",
        opening.elapsed() / 1000.0);
    std::printf("statistics: %lld call records (%lld settled), %lld incoming calls\n",
        db.scalar(QStringLiteral("SELECT count(*) FROM huadan_history")).toLongLong(),
        db.scalar(QStringLiteral("SELECT count(*) FROM huadan_settled")).toLongLong(),
        db.scalar(QStringLiteral("SELECT count(*) FROM laidian")).toLongLong());

    // PBX_BENCH_FIGURES names a file that receives every figure, to compare
    // two versions' results.
    QFile figures(qEnvironmentVariable("PBX_BENCH_FIGURES"));
    if (!figures.fileName().isEmpty() && !figures.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("cannot write ") + figures.fileName());
        return 1;
    }
    TrafficStatistics stats(db);
    struct Range {
        const char* name;
        QDateTime from, to;
    };
    const Range ranges[] = {
        { "one month", QDateTime(QDate(2024, 6, 1), QTime(0, 0)),
            QDateTime(QDate(2024, 6, 30), QTime(23, 59, 59)) },
        { "one year", QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
            QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) },
        { "ten years", QDateTime(tenyears::kFirstDay, QTime(0, 0)),
            QDateTime(tenyears::kLastDay, QTime(23, 59, 59)) },
        // Part hours and days at both ends.
        { "ten years less a bit", QDateTime(tenyears::kFirstDay, QTime(9, 7, 30)),
            QDateTime(tenyears::kLastDay, QTime(17, 52, 10)) },
    };
    for (const Range& r : ranges) {
        bool ok = true;
        QList<DayTraffic> days;
        QList<HourTraffic> hours;
        QList<RankedCharge> extensions, destinations;
        QList<QuarterLoad> load;
        QList<IncomingDay> incoming;
        const double t[] = {
            timed([&] { return stats.perDay(r.from, r.to, &days); }, &ok),
            timed([&] { return stats.perHour(r.from, r.to, &hours); }, &ok),
            timed([&] { return stats.topExtensions(r.from, r.to, &extensions); }, &ok),
            timed([&] { return stats.topDestinations(r.from, r.to, &destinations); }, &ok),
            timed([&] { return stats.trunkLoad(r.from, r.to, &load); }, &ok),
            timed([&] { return stats.incomingPerDay(r.from, r.to, &incoming); }, &ok),
        };
        qlonglong calls = 0;
        for (const DayTraffic& d : days)
            calls += d.calls;
        double total = 0;
        for (double v : t)
            total += v;
        std::printf("statistics: %s (%lld records)%s\n", r.name, calls, ok ? "" : " FAILED");
        const char* names[] = { "calls and charges per day", "per hour of the day", "top ten extensions",
            "top ten destinations", "trunk occupancy", "incoming calls per day" };
        for (int i = 0; i < 6; ++i)
            std::printf("  %-28s %9.1f ms\n", names[i], t[i]);
        std::printf("  %-28s %9.1f ms\n", "every chart", total);
        if (figures.isOpen()) {
            QTextStream out(&figures);
            out << r.name << ":\n";
            for (const DayTraffic& d : days)
                out << d.day.toString(Qt::ISODate) << ' ' << d.calls << ' '
                    << QString::number(d.charge, 'f', 4) << '\n';
            for (const HourTraffic& h : hours)
                out << h.hour << ' ' << h.calls << ' ' << QString::number(h.charge, 'f', 4) << '\n';
            for (const QList<RankedCharge>* ranks : { &extensions, &destinations })
                for (const RankedCharge& c : *ranks)
                    out << c.key << ' ' << c.calls << ' ' << QString::number(c.charge, 'f', 4) << '\n';
            for (const QuarterLoad& l : load)
                out << l.quarter << ' ' << QString::number(l.average, 'g', 12) << ' ' << l.peak << '\n';
            for (const IncomingDay& d : incoming)
                out << d.day.toString(Qt::ISODate) << ' ' << d.answered << ' ' << d.missed << '\n';
        }
        // The busiest quarter of the day, as a check of the figures.
        const auto busiest = std::max_element(load.begin(), load.end(),
            [](const QuarterLoad& a, const QuarterLoad& b) { return a.average < b.average; });
        if (busiest != load.end())
            std::printf("  busiest quarter %02d:%02d: %.3f trunks on average, %d at most\n",
                busiest->quarter / 4, busiest->quarter % 4 * 15, busiest->average, busiest->peak);
        std::fflush(stdout);
    }
    db.close();
    return 0;
}
