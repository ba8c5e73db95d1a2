#include "db/trunksummary.h"

#include "core/errorlog.h"
#include "db/database.h"

#include <QSqlQuery>

namespace pbx::schema {

namespace {

// x divided by n rounded down, also for a time before 1970.
QString floorDiv(const QString& x, qint64 n)
{
    return QStringLiteral("((%1) - ((((%1) % %2) + %2) % %2)) / %2").arg(x, QString::number(n));
}

QString quarterOf(const QString& seconds)
{
    return floorDiv(seconds, TrunkQuarterSeconds);
}

QString blockOf(const QString& quarter)
{
    return floorDiv(quarter, TrunkBlockQuarters);
}

// The trunks busy counted: never more than the exchange has.
QString capped(const QString& busy)
{
    return QStringLiteral("CASE WHEN %1 > %2 THEN %2 WHEN %1 > 0 THEN %1 ELSE 0 END")
        .arg(busy)
        .arg(TrunkCount);
}

// The numbers 0 to count - 1 as a FROM item "k" with the column "key"
// (SQLite allows no WITH in a trigger: a JSON array of count zeros).
QString series(Dialect d, const QString& count)
{
    if (d == Dialect::Sqlite)
        return QStringLiteral(
            "json_each('[' || substr(replace(printf('%.*c', %1, 'x'), 'x', ',0'), 2) || ']') AS k")
            .arg(count);
    return QStringLiteral("generate_series(0, (%1) - 1) AS k(key)").arg(count);
}

QString wallSeconds(Dialect d, const QString& time)
{
    if (d == Dialect::Sqlite)
        return QStringLiteral("CAST(strftime('%s', %1) AS INTEGER)").arg(time);
    return QStringLiteral("\"wall_seconds\"(%1)").arg(time);
}

// A record's seconds on a trunk: none when zero or below, at most a week.
QString callSeconds(const QString& usetime)
{
    return QStringLiteral("CASE WHEN %1 > %2 THEN %2 WHEN %1 > 0 THEN %1 ELSE 0 END")
        .arg(usetime)
        .arg(TrunkMaxCallSeconds);
}

// The call of a row (prefix "NEW."/"OLD.", or none in a fill of `from`) as a
// derived table "c": its end e and seconds d, its first and last quarter fs
// and fe (the one its end falls in), only if it held a trunk at all.
QString callSource(Dialect d, const QString& row, const QString& from = QString())
{
    return QStringLiteral("(SELECT e, d, %1 AS fs, %2 AS fe FROM (SELECT %3 AS e, %4 AS d%5) AS r"
                          " WHERE e IS NOT NULL AND d > 0) AS c")
        .arg(quarterOf(QStringLiteral("e - d")), quarterOf(QStringLiteral("e")),
            wallSeconds(d, row + QStringLiteral("\"endtime\"")),
            callSeconds(row + QStringLiteral("\"usetime\"")), from);
}

// The trunk-seconds and the peak of the quarter row of huadan_trunk_quarter
// being changed, from what it carries in and the events within it.
QString quarterFigures()
{
    const QString q = QStringLiteral("\"huadan_trunk_quarter\".\"q\"");
    const QString start = QStringLiteral("%1 * %2").arg(q).arg(TrunkQuarterSeconds);
    const QString stop = QStringLiteral("(%1 + %2)").arg(start).arg(TrunkQuarterSeconds);
    const QString within
        = QStringLiteral("FROM \"huadan_trunk_event\" WHERE \"t\" >= %1 AND \"t\" < %2").arg(start, stop);
    const QString carried = QStringLiteral("\"huadan_trunk_quarter\".\"carried\"");
    return QStringLiteral(
        "SELECT COALESCE(sum((%1) * (t1 - t0)), 0), COALESCE(max(CASE WHEN t1 > t0 THEN %1 END), 0) FROM ("
        "SELECT %2 AS t0, COALESCE((SELECT min(\"t\") %3), %4) AS t1, %5 AS a"
        " UNION ALL SELECT \"t\", COALESCE(lead(\"t\") OVER (ORDER BY \"t\"), %4),"
        " %5 + sum(\"delta\") OVER (ORDER BY \"t\" ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) %3)"
        " AS g")
        .arg(capped(QStringLiteral("a")), start, within, stop, carried);
}

// The 8 quarters of a slot within a block, as an IN list.
QString blockQuarters(const QString& block, const QString& slot)
{
    QStringList out;
    for (int day = 0; day < TrunkBlockDays; ++day)
        out << QStringLiteral("%1 * %2 + %3 + %4")
                   .arg(block)
                   .arg(TrunkBlockQuarters)
                   .arg(slot)
                   .arg(day * TrunkQuartersPerDay);
    return out.join(QStringLiteral(", "));
}

// The statements that count the call of a row in (sign "1") or take it out
// ("-1"): its two events and what the quarters from its first to the one its
// end falls in carry, and those quarters marked for their figures to be
// worked out afresh (trunkRefreshStatements). Working a quarter's figures out
// reads every event within it: done once per transaction for the quarters
// its rows changed rather than for every row, a burst of records in a busy
// hour reads each quarter once instead of once per call.
QStringList callStatements(Dialect d, const QString& row, const QString& sign)
{
    const QString c = callSource(d, row);
    const QString quarters = QStringLiteral("SELECT fs + k.key AS q, k.key AS n, e FROM %1, %2")
                                 .arg(c, series(d, QStringLiteral("c.fe - c.fs + 1")));
    QStringList out;
    out << QStringLiteral("INSERT INTO \"huadan_trunk_event\" (\"t\", \"delta\")"
                          " SELECT CASE WHEN n.i = 0 THEN e - d ELSE e END,"
                          " CASE WHEN n.i = 0 THEN %1 ELSE -(%1) END"
                          " FROM %2, (SELECT 0 AS i UNION ALL SELECT 1) AS n WHERE true"
                          " ON CONFLICT (\"t\") DO UPDATE"
                          " SET \"delta\" = \"huadan_trunk_event\".\"delta\" + excluded.\"delta\"")
               .arg(sign, c)
        << QStringLiteral("DELETE FROM \"huadan_trunk_event\""
                          " WHERE \"delta\" = 0"
                          " AND \"t\" IN (SELECT e - d FROM %1 UNION ALL SELECT e FROM %1)")
               .arg(c)
        << QStringLiteral("INSERT INTO \"huadan_trunk_quarter\" (\"q\", \"carried\", \"secs\", \"peak\")"
                          " SELECT x.q, CASE WHEN x.n > 0 THEN %1 ELSE 0 END, 0, 0 FROM (%2) AS x WHERE true"
                          " ON CONFLICT (\"q\") DO UPDATE"
                          " SET \"carried\" = \"huadan_trunk_quarter\".\"carried\" + excluded.\"carried\"")
               .arg(sign, quarters)
        << QStringLiteral("INSERT INTO \"huadan_trunk_dirty\" (\"q\") SELECT x.q FROM (%1) AS x WHERE true"
                          " ON CONFLICT (\"q\") DO NOTHING")
               .arg(quarters);
    return out;
}

QString body(const QStringList& statements)
{
    return statements.join(QStringLiteral("; ")) + QLatin1Char(';');
}

} // namespace

QString trunkSlotOf(const QString& quarter)
{
    return QStringLiteral("((((%1) % %2) + %2) % %2)").arg(quarter, QString::number(TrunkQuartersPerDay));
}

QString trunkMarksTableStatement(Dialect d)
{
    return QStringLiteral("CREATE TABLE \"huadan_trunk_dirty\" (\"q\" %1 NOT NULL PRIMARY KEY)%2")
        .arg(d == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT"),
            d == Dialect::Sqlite ? QStringLiteral(" WITHOUT ROWID") : QString());
}

QStringList trunkTableStatements(Dialect d)
{
    const QString n = d == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString tail = d == Dialect::Sqlite ? QStringLiteral(" WITHOUT ROWID") : QString();
    return {
        QStringLiteral(
            "CREATE TABLE \"huadan_trunk_event\" (\"t\" %1 NOT NULL PRIMARY KEY, \"delta\" %1 NOT NULL)%2")
            .arg(n, tail),
        QStringLiteral(
            "CREATE TABLE \"huadan_trunk_quarter\" (\"q\" %1 NOT NULL PRIMARY KEY, \"carried\" %1 NOT NULL,"
            " \"secs\" %1 NOT NULL, \"peak\" %1 NOT NULL)%2")
            .arg(n, tail),
        QStringLiteral("CREATE TABLE \"huadan_trunk_block\" (\"block\" %1 NOT NULL, \"slot\" %1 NOT NULL,"
                       " \"secs\" %1 NOT NULL, \"peak\" %1 NOT NULL, PRIMARY KEY (\"block\", \"slot\"))%2")
            .arg(n, tail),
        trunkMarksTableStatement(d),
    };
}

QStringList trunkFillStatements(Dialect d, const QString& records)
{
    // The events from the calls; then the stretches between consecutive
    // events with the trunks busy over them, cut at the quarters' borders.
    const QString c = callSource(d, QString(), QStringLiteral(" FROM %1").arg(records));
    const QString lo
        = QStringLiteral("CASE WHEN t0 > x.q * %1 THEN t0 ELSE x.q * %1 END").arg(TrunkQuarterSeconds);
    const QString hi = QStringLiteral("CASE WHEN t1 < (x.q + 1) * %1 THEN t1 ELSE (x.q + 1) * %1 END")
                           .arg(TrunkQuarterSeconds);
    return {
        QStringLiteral(
            "INSERT INTO \"huadan_trunk_event\" (\"t\", \"delta\") SELECT t, sum(v) FROM ("
            "SELECT CASE WHEN n.i = 0 THEN e - d ELSE e END AS t, CASE WHEN n.i = 0 THEN 1 ELSE -1 END AS v"
            " FROM %1, (SELECT 0 AS i UNION ALL SELECT 1) AS n) AS u GROUP BY t HAVING sum(v) <> 0")
            .arg(c),
        QStringLiteral(
            "INSERT INTO \"huadan_trunk_quarter\" (\"q\", \"carried\", \"secs\", \"peak\")"
            " SELECT x.q, sum(CASE WHEN x.q > x.fs THEN a ELSE 0 END), sum((%1) * ((%3) - (%2))),"
            " max(CASE WHEN (%3) > (%2) THEN %1 ELSE 0 END) FROM ("
            "SELECT s.fs + k.key AS q, s.fs, t0, t1, a FROM ("
            "SELECT t0, t1, a, %4 AS fs, %5 AS fe FROM ("
            "SELECT \"t\" AS t0, lead(\"t\") OVER (ORDER BY \"t\") AS t1,"
            " sum(\"delta\") OVER (ORDER BY \"t\" ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS a"
            " FROM \"huadan_trunk_event\") AS w WHERE a > 0 AND t1 IS NOT NULL) AS s, %6) AS x GROUP BY x.q")
            .arg(capped(QStringLiteral("a")), lo, hi, quarterOf(QStringLiteral("t0")),
                quarterOf(QStringLiteral("t1")), series(d, QStringLiteral("s.fe - s.fs + 1"))),
        QStringLiteral("INSERT INTO \"huadan_trunk_block\" (\"block\", \"slot\", \"secs\", \"peak\")"
                       " SELECT %1, %2, sum(\"secs\"), max(\"peak\") FROM \"huadan_trunk_quarter\""
                       " GROUP BY 1, 2 HAVING sum(\"secs\") > 0")
            .arg(blockOf(QStringLiteral("\"q\"")), trunkSlotOf(QStringLiteral("\"q\""))),
    };
}

QStringList trunkTriggerStatements(Dialect d)
{
    const QString newRow = QStringLiteral("NEW."), oldRow = QStringLiteral("OLD.");
    const QString plus = QStringLiteral("1"), minus = QStringLiteral("-1");
    const QString columns = QStringLiteral("\"endtime\", \"usetime\"");
    if (d == Dialect::Sqlite)
        return {
            QStringLiteral("CREATE TRIGGER \"huadan_trunk_insert\" AFTER INSERT ON \"huadan\" BEGIN %1 END")
                .arg(body(callStatements(d, newRow, plus))),
            QStringLiteral(
                "CREATE TRIGGER \"huadan_trunk_update\" AFTER UPDATE OF %1 ON \"huadan\" BEGIN %2 END")
                .arg(columns, body(callStatements(d, oldRow, minus) + callStatements(d, newRow, plus))),
        };
    return {
        // The planner cannot tell how few events a quarter holds and costs
        // the figures' statement high enough to compile it to machine code
        // first, which takes longer than running it (a tenth of a second at
        // every record stored).
        QStringLiteral("CREATE FUNCTION \"huadan_trunk_keep\"() RETURNS trigger LANGUAGE plpgsql SET jit = "
                       "off AS $$ BEGIN"
                       " IF TG_OP = 'UPDATE' THEN %1 END IF; %2 RETURN NULL; END $$")
            .arg(body(callStatements(d, oldRow, minus)), body(callStatements(d, newRow, plus))),
        QStringLiteral("CREATE TRIGGER \"huadan_trunk\" AFTER INSERT OR UPDATE OF %1 ON \"huadan\""
                       " FOR EACH ROW EXECUTE FUNCTION \"huadan_trunk_keep\"()")
            .arg(columns),
    };
}

QStringList trunkRefreshStatements(Dialect d)
{
    // The marked rows by their keys. PostgreSQL cannot tell how few the
    // marks are and would join them against every quarter (a scan of
    // hundreds of thousands of rows per block of records): given as an array
    // they are looked up one by one.
    const auto among = [d](const QString& column, const QString& values) {
        return d == Dialect::Sqlite
            ? QStringLiteral("%1 IN (SELECT %2 FROM \"huadan_trunk_dirty\")").arg(column, values)
            : QStringLiteral("%1 = ANY (ARRAY(SELECT DISTINCT %2 FROM \"huadan_trunk_dirty\"))").arg(column, values);
    };
    const QString marked = among(QStringLiteral("\"q\""), QStringLiteral("\"q\""));
    const QString block = blockOf(QStringLiteral("\"q\""));
    return {
        QStringLiteral("UPDATE \"huadan_trunk_quarter\" SET (\"secs\", \"peak\") = (%1) WHERE %2")
            .arg(quarterFigures(), marked),
        // A quarter a call taken out left with nothing, and a block of days
        // whose quarters hold nothing, are not kept.
        QStringLiteral("DELETE FROM \"huadan_trunk_quarter\" WHERE %1 AND \"carried\" = 0 AND \"secs\" = 0")
            .arg(marked),
        QStringLiteral(
            "INSERT INTO \"huadan_trunk_block\" (\"block\", \"slot\", \"secs\", \"peak\")"
            " SELECT b, s, (SELECT COALESCE(sum(\"secs\"), 0) FROM \"huadan_trunk_quarter\""
            " WHERE \"q\" IN (%1)),"
            " (SELECT COALESCE(max(\"peak\"), 0) FROM \"huadan_trunk_quarter\" WHERE \"q\" IN (%1))"
            " FROM (SELECT DISTINCT %2 AS b, %3 AS s FROM \"huadan_trunk_dirty\") AS y WHERE true"
            " ON CONFLICT (\"block\", \"slot\") DO UPDATE"
            " SET \"secs\" = excluded.\"secs\", \"peak\" = excluded.\"peak\"")
            .arg(blockQuarters(QStringLiteral("b"), QStringLiteral("s")), block,
                trunkSlotOf(QStringLiteral("\"q\""))),
        QStringLiteral("DELETE FROM \"huadan_trunk_block\" WHERE \"secs\" = 0 AND %1")
            .arg(among(QStringLiteral("\"block\""), block)),
        QStringLiteral("DELETE FROM \"huadan_trunk_dirty\""),
    };
}

namespace {

// Whether any quarter is marked (false too when the table is missing: a
// file from before the marks, whose triggers keep the figures themselves).
// looked: whether the lookup ran at all.
bool anyMarked(QSqlQuery& q, bool* looked = nullptr)
{
    const bool ran = q.exec(QStringLiteral("SELECT 1 FROM \"huadan_trunk_dirty\" LIMIT 1"));
    const bool marked = ran && q.next();
    q.finish();
    if (looked)
        *looked = ran;
    return marked;
}

} // namespace

bool refreshTrunkFigures(Database& db)
{
    // Within the caller's transaction, undone alone if it fails: the records
    // written with it are kept, and their quarters stay marked for the next
    // time. On a server a failed statement spoils the whole transaction, so
    // there even the lookup goes within the savepoint.
    const bool server = !db.isSqlite();
    const QString savepoint = QStringLiteral("SAVEPOINT \"trunk_figures\"");
    const QString release = QStringLiteral("RELEASE SAVEPOINT \"trunk_figures\"");
    const QString undo = QStringLiteral("ROLLBACK TO SAVEPOINT \"trunk_figures\"");
    QSqlQuery q(db.connection());
    if (server && !db.run(q, savepoint))
        return false;
    // Nothing to do is the common case: one lookup.
    bool looked = false;
    if (!anyMarked(q, &looked)) {
        if (server && !looked)
            db.run(q, undo);
        return !server || db.run(q, release);
    }
    if (!server && !db.run(q, savepoint))
        return false;
    // As in the triggers' function: the planner cannot tell how few events a
    // quarter holds, costs the figures high enough to compile them to machine
    // code first, and that takes a fifth of a second every time. (Until the
    // transaction ends; the record path's other statements are small.)
    if (server)
        db.run(q, QStringLiteral("SET LOCAL jit = off"));
    for (const QString& sql : trunkRefreshStatements(server ? Dialect::Postgres : Dialect::Sqlite))
        if (!db.run(q, sql)) {
            const QString why = db.lastError();
            db.run(q, undo);
            db.run(q, release);
            WriteErrorLog(QStringLiteral("trunk occupancy not worked out (tried again later): ") + why);
            return false;
        }
    return db.run(q, release);
}

bool refreshTrunkFiguresNow(Database& db)
{
    // No transaction (and on SQLite no write lock) when nothing waits.
    QSqlQuery q(db.connection());
    if (!anyMarked(q))
        return true;
    if (!db.transaction())
        return false;
    if (!refreshTrunkFigures(db)) {
        db.rollback();
        return false;
    }
    return db.commit();
}

QStringList dropTrunkTriggerStatements(Dialect d)
{
    QStringList out;
    if (d == Dialect::Sqlite) {
        for (const char* t : kTrunkSqliteTriggers)
            out << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(t));
    } else {
        out << QStringLiteral("DROP FUNCTION IF EXISTS \"huadan_trunk_keep\"() CASCADE");
    }
    return out;
}

} // namespace pbx::schema
