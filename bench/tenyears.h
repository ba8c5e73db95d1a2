#pragma once

// Ten years of a 256-room hotel: 10,000,000 call records (2017-01-01 to
// 2026-12-31, busier by day, spread unevenly over the extensions 8001..8256
// and about 3,000 places) and 2,000,000 caller-log rows, built once and
// reused. The records of the extensions 8193..8256 that ended before 2023
// are settled (huadan_settled, stamped on the first of the next month), about
// 15 % of all; every other record is in huadan. About 60 % of the records
// carry a record key, as exchange records do.
//
// On SQLite the fixture is the switch.mdb of the program folder
// <work>/tenyears; on PostgreSQL the database "pbx_tenyears" on the server
// of PBX_TEST_PG_HOST, _PORT, _USER and _PASSWORD. A fixture that is not
// complete (no row in bench_tenyears) is emptied and built again.
//
//     QString error;
//     if (!tenyears::open(Database::shared(), tenyears::Engine::Sqlite, work, &error)) ...
//
// Filling drops the triggers and the record indexes, inserts the rows in
// large transactions (multi-row inserts), then opens the database again:
// the schema's own completion brings back the indexes, rebuilds each
// extension's charges and the traffic summaries from the rows. Afterwards
// the tables are analysed.

#include "core/programfolder.h"
#include "db/database.h"
#include "db/dbconfig.h"
#include "db/services.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tenyears {

enum class Engine { Sqlite, Postgres };

constexpr qint64 kRecords = 10000000;
constexpr qint64 kCallerLog = 2000000;
inline const QDate kFirstDay(2017, 1, 1);
inline const QDate kLastDay(2026, 12, 31);
inline const QDate kSettledBefore(2023, 1, 1);
constexpr int kFirstSettledExtension = 8193;
inline const char* const kPgDatabase = "pbx_tenyears";

inline pbx::DbConfig serverConfig(const QString& database)
{
    pbx::DbConfig cfg;
    cfg.backend = pbx::DbConfig::Backend::Postgres;
    cfg.host = qEnvironmentVariable("PBX_TEST_PG_HOST");
    cfg.port = qEnvironmentVariableIntValue("PBX_TEST_PG_PORT");
    cfg.user = qEnvironmentVariable("PBX_TEST_PG_USER");
    cfg.password = qEnvironmentVariable("PBX_TEST_PG_PASSWORD");
    cfg.database = database;
    return cfg;
}

inline bool serverConfigured()
{
    return qEnvironmentVariableIsSet("PBX_TEST_PG_HOST") && qEnvironmentVariableIsSet("PBX_TEST_PG_PORT")
        && qEnvironmentVariableIsSet("PBX_TEST_PG_USER");
}

// The SQLite fixture's program folder.
inline QString sqliteFolder(const QString& work)
{
    return work + QStringLiteral("/tenyears");
}

namespace detail {

inline bool onCatalogue(const QString& sql, QString* error)
{
    const QString name = QStringLiteral("tenyears_catalogue");
    bool ok = false;
    {
        QSqlDatabase c = pbx::addServerConnection(serverConfig(QString()), name, QStringLiteral("postgres"));
        if (c.open()) {
            QSqlQuery q(c);
            ok = q.exec(sql);
            if (!ok)
                *error = q.lastError().text();
        } else {
            *error = c.lastError().text();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

inline bool connect(pbx::Database& db, Engine engine, const QString& work, QString* error)
{
    bool ok;
    if (engine == Engine::Sqlite) {
        QDir().mkpath(sqliteFolder(work));
        pbx::ProgramFolder::set(sqliteFolder(work));
        ok = pbx::ConnectDatabase(db);
    } else {
        ok = pbx::ConnectDatabase(serverConfig(QString::fromLatin1(kPgDatabase)), db);
    }
    if (!ok)
        *error = db.lastError();
    return ok;
}

inline bool complete(pbx::Database& db)
{
    return db.connection().tables().contains(QStringLiteral("bench_tenyears"))
        && db.scalar(QStringLiteral("SELECT count(*) FROM bench_tenyears")).toLongLong() > 0;
}

// Times of one day's calls, sorted: three in four between 08:00 and 22:00.
inline std::vector<int> dayTimes(QRandomGenerator& rng, int count)
{
    std::vector<int> t(static_cast<size_t>(std::max(count, 0)));
    for (int& s : t)
        s = rng.bounded(4) == 0 ? rng.bounded(86400) : 8 * 3600 + rng.bounded(14 * 3600);
    std::sort(t.begin(), t.end());
    return t;
}

inline QString stamp(const QString& day, int seconds)
{
    char b[24];
    std::snprintf(b, sizeof b, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return day + QLatin1String(b);
}

// How many of `total` rows fall on each day from kFirstDay to kLastDay:
// fewer at weekends, more in summer and around the new year, exactly total
// in all.
inline std::vector<int> perDay(QRandomGenerator& rng, qint64 total)
{
    const int days = int(kFirstDay.daysTo(kLastDay)) + 1;
    std::vector<double> cumulative(size_t(days) + 1, 0.0);
    for (int d = 0; d < days; ++d) {
        const QDate date = kFirstDay.addDays(d);
        double w = date.dayOfWeek() >= 6 ? 0.8 : 1.0;
        w *= 1.0 + 0.25 * std::sin((date.dayOfYear() - 100) * 2 * M_PI / 365.0);
        w *= 0.85 + 0.3 * rng.generateDouble();
        cumulative[size_t(d) + 1] = cumulative[size_t(d)] + w;
    }
    std::vector<int> out(static_cast<size_t>(days));
    for (int d = 0; d < days; ++d)
        out[size_t(d)] = int(std::llround(total * cumulative[size_t(d) + 1] / cumulative.back())
            - std::llround(total * cumulative[size_t(d)] / cumulative.back()));
    return out;
}

// Multi-row inserts of `columns` values per row, `rows` rows a statement
// (the last one shorter); the caller holds the transaction.
class Inserter {
public:
    Inserter(pbx::Database& db, const QString& head, int columns, int rows)
        : m_head(head)
        , m_columns(columns)
        , m_rows(rows)
        , m_full(db.connection())
        , m_part(db.connection())
    {
        m_full.prepare(sql(rows));
    }
    bool add(const QVariantList& row)
    {
        m_pending.append(row);
        if (m_pending.size() == m_columns * m_rows)
            return flush();
        return m_ok;
    }
    bool flush()
    {
        const int rows = int(m_pending.size()) / m_columns;
        if (rows == 0)
            return m_ok;
        QSqlQuery& q = rows == m_rows ? m_full : m_part;
        if (rows != m_rows)
            q.prepare(sql(rows));
        for (int i = 0; i < m_pending.size(); ++i)
            q.bindValue(i, m_pending.at(i));
        if (!q.exec()) {
            std::fprintf(stderr, "tenyears: %s\n", qPrintable(q.lastError().text()));
            m_ok = false;
        }
        m_pending.clear();
        return m_ok;
    }

private:
    QString sql(int rows) const
    {
        QString one = QStringLiteral("(?") + QStringLiteral(",?").repeated(m_columns - 1) + QLatin1Char(')');
        QStringList all;
        for (int i = 0; i < rows; ++i)
            all << one;
        return m_head + QStringLiteral(" VALUES ") + all.join(QLatin1Char(','));
    }
    QString m_head;
    int m_columns, m_rows;
    QSqlQuery m_full, m_part;
    QVariantList m_pending;
    bool m_ok = true;
};

// Commits every ~250,000 rows and begins the next transaction.
class Batches {
public:
    explicit Batches(pbx::Database& db)
        : m_db(db)
    {
        m_db.transaction();
    }
    void row()
    {
        if (++m_rows % 250000 == 0)
            next();
    }
    bool next()
    {
        const bool ok = m_db.commit();
        if (!ok)
            std::fprintf(stderr, "tenyears: commit: %s\n", qPrintable(m_db.lastError()));
        m_db.transaction();
        return ok;
    }
    bool finish() { return m_db.commit(); }

private:
    pbx::Database& m_db;
    qint64 m_rows = 0;
};

inline bool fill(pbx::Database& db, Engine engine)
{
    const bool sqlite = engine == Engine::Sqlite;
    QStringList drop;
    if (sqlite)
        drop << QStringLiteral("PRAGMA synchronous=OFF") << QStringLiteral("PRAGMA cache_size=-400000")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_summary_insert")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_summary_update")
             << QStringLiteral("DROP TRIGGER IF EXISTS laidian_summary_insert")
             << QStringLiteral("DROP TRIGGER IF EXISTS laidian_summary_update")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_spent_insert")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_spent_delete")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_spent_update")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_trunk_insert")
             << QStringLiteral("DROP TRIGGER IF EXISTS huadan_trunk_update");
    else
        drop << QStringLiteral("DROP FUNCTION IF EXISTS huadan_summarize() CASCADE")
             << QStringLiteral("DROP FUNCTION IF EXISTS laidian_summarize() CASCADE")
             << QStringLiteral("DROP FUNCTION IF EXISTS huadan_spent_keep() CASCADE")
             << QStringLiteral("DROP FUNCTION IF EXISTS huadan_trunk_keep() CASCADE");
    drop << QStringLiteral("DROP TABLE IF EXISTS huadan_spent")
         << QStringLiteral("DROP TABLE IF EXISTS bench_tenyears");
    for (const char* i : { "idx_huadan_endtime", "idx_huadan_calling", "idx_huadan_recordkey",
             "idx_laidian_talktime", "idx_huadan_settled_endtime", "idx_huadan_settled_recordkey" })
        drop << QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(i);
    drop << QStringLiteral("DELETE FROM huadan") << QStringLiteral("DELETE FROM huadan_settled")
         << QStringLiteral("DELETE FROM laidian");
    for (const QString& sql : drop)
        if (!db.exec(sql))
            return false;

    QRandomGenerator rng(20170101);
    // Rooms are not equally busy.
    std::vector<double> extWeight(256);
    double sum = 0;
    for (double& w : extWeight) {
        sum += 0.5 + rng.generateDouble();
        w = sum;
    }
    auto extension = [&] {
        const double x = rng.generateDouble() * sum;
        return 8001 + int(std::lower_bound(extWeight.begin(), extWeight.end(), x) - extWeight.begin());
    };
    // A few places take most of the long-distance calls.
    auto place = [&] { return int(std::pow(rng.generateDouble(), 2.5) * 3000); };

    const QString columns = QStringLiteral("calling, endtime, \"type\", price, totalfee, calledno, "
                                           "handlefee, addr, usetime, flag, zhanghao, addfee, recordkey");
    const int rowsPer = sqlite ? 400 : 1000;
    Inserter records(db, QStringLiteral("INSERT INTO huadan (%1)").arg(columns), 13, rowsPer);
    Inserter settled(db, QStringLiteral("INSERT INTO huadan_settled (%1, settledat, settledby)").arg(columns),
        15, rowsPer);
    const std::vector<int> days = perDay(rng, kRecords);
    Batches batches(db);
    qint64 n = 0;
    QElapsedTimer progress;
    progress.start();
    for (size_t d = 0; d < days.size(); ++d) {
        const QDate date = kFirstDay.addDays(qint64(d));
        const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString year = day.left(4);
        const QDate next = QDate(date.year(), date.month(), 1).addMonths(1);
        const QString settledAt = next.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
        for (int s : dayTimes(rng, days[d])) {
            const int ext = extension();
            const bool local = rng.bounded(10) < 4;
            const int p = place();
            const int seconds = rng.bounded(10) == 0
                ? 0
                : std::min(3600, int(-std::log(1 - rng.generateDouble()) * 120) + 1);
            const double price = local ? 0.2 : 0.1 + 0.05 * (p % 12);
            const int units = local ? (seconds + 179) / 180 : (seconds + 59) / 60;
            const double fee = std::round(price * units * 100) / 100;
            const QString number = local
                ? QString::number(20000000 + rng.bounded(70000000))
                : QStringLiteral("0%1%2").arg(1000 + p).arg(rng.bounded(10000000), 7, 10, QLatin1Char('0'));
            const quint64 mixed = quint64(n) * 0x9E3779B97F4A7C15ull;
            const QVariant key = rng.bounded(10) < 6
                ? QVariant(year + QStringLiteral(" EA62%1EB").arg(mixed, 16, 16, QLatin1Char('0')).toUpper())
                : QVariant(QMetaType(QMetaType::QString));
            QVariantList row { QString::number(ext), stamp(day, s), 1 + rng.bounded(32), price, fee, number,
                1, local ? QStringLiteral("本地") : QStringLiteral("地区%1").arg(p, 4, 10, QLatin1Char('0')),
                seconds, rng.bounded(4), rng.bounded(50) == 0 ? 1 + rng.bounded(50) : 0, 0, key };
            ++n;
            batches.row();
            const bool ok = ext >= kFirstSettledExtension && date < kSettledBefore
                ? settled.add(row << settledAt << QStringLiteral("前台"))
                : records.add(row);
            if (!ok)
                return false;
        }
        if (progress.elapsed() > 10000) {
            std::fprintf(stderr, "tenyears: %lld records\n", n);
            progress.restart();
        }
    }
    if (!records.flush() || !settled.flush())
        return false;

    const std::vector<int> calls = perDay(rng, kCallerLog);
    Inserter log(db, QStringLiteral("INSERT INTO laidian (ldlx, calling, callendo, talktime)"), 4, rowsPer);
    for (size_t d = 0; d < calls.size(); ++d) {
        const QString day = kFirstDay.addDays(qint64(d)).toString(QStringLiteral("yyyy-MM-dd"));
        for (int s : dayTimes(rng, calls[d])) {
            if (!log.add({ rng.bounded(4) == 0 ? QStringLiteral("未接来电") : QStringLiteral("已接来电"),
                    QStringLiteral("139%1").arg(rng.bounded(100000000), 8, 10, QLatin1Char('0')),
                    QString::number(extension()), stamp(day, s) }))
                return false;
            batches.row();
        }
    }
    return log.flush() && batches.finish();
}

} // namespace detail

// Opens the fixture on db, building it first when it is not complete
// (several minutes). False with error on failure.
inline bool open(pbx::Database& db, Engine engine, const QString& work, QString* error)
{
    if (engine == Engine::Postgres) {
        if (!serverConfigured()) {
            *error = QStringLiteral("PBX_TEST_PG_* not set");
            return false;
        }
        QString ignored;
        detail::onCatalogue(QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(kPgDatabase)), &ignored);
    }
    if (!detail::connect(db, engine, work, error))
        return false;
    if (detail::complete(db))
        return true;
    QElapsedTimer t;
    t.start();
    std::fprintf(
        stderr, "tenyears: building the fixture (%s)\n", engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
    if (!detail::fill(db, engine)) {
        *error = QStringLiteral("filling failed: ") + db.lastError();
        return false;
    }
    std::fprintf(stderr, "tenyears: rows stored in %.0f s\n", t.elapsed() / 1000.0);
    // Opening again completes the schema: indexes, the extensions' charges
    // and the traffic summaries, built from the rows.
    db.close();
    if (!detail::connect(db, engine, work, error))
        return false;
    std::fprintf(stderr, "tenyears: indexes and summaries built after %.0f s\n", t.elapsed() / 1000.0);
    if (engine == Engine::Sqlite) {
        db.exec(QStringLiteral("ANALYZE"));
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } else {
        db.exec(QStringLiteral("VACUUM ANALYZE"));
    }
    if (!db.exec(QStringLiteral("CREATE TABLE bench_tenyears (built TEXT)"))
        || !db.exec(QStringLiteral("INSERT INTO bench_tenyears (built) VALUES (?)"),
            { QDateTime::currentDateTime().toString(Qt::ISODate) })) {
        *error = db.lastError();
        return false;
    }
    std::fprintf(stderr, "tenyears: fixture complete in %.0f s\n", t.elapsed() / 1000.0);
    return true;
}

} // namespace tenyears
