/*
 * Keeps running counts of calls and charges by hour, day, month and year, and of answered and
 * missed calls by day, so that statistics need not scan every record. The code builds SQL text for
 * SQLite and PostgreSQL and hands it to the database. A fill counts the rows already stored, and
 * triggers on huadan and laidian then carry each later insert or update into the same tables. The
 * fill and the triggers must count a row alike, or the totals would depend on when it was stored.
 * The trunk summaries come from db/trunksummary.h and are joined in at each stage. Builds follow a
 * fixed order: drop, create tables, fill, create triggers.
 */
#include "db/trafficsummary.h"

#include "db/database.h"
#include "db/trunksummary.h"

#include <QSqlQuery>

#include <tuple>

namespace pbx::schema {

namespace {

// Both the full drop and the check for missing parts walk this list. The CREATE TABLE statements
// have no IF NOT EXISTS, so a new summary table left out here would make the next rebuild fail on
// the table already there.
const char* const kSummaryTables[] = { "huadan_hour", "huadan_ext_day", "huadan_ext_month", "huadan_ext_year",
    "huadan_addr_day", "huadan_addr_month", "huadan_addr_year", "laidian_day", "huadan_trunk_event",
    "huadan_trunk_quarter", "huadan_trunk_block", "huadan_trunk_dirty" };
// The summaries by year, which a file of an earlier version lacks.
const char* const kYearTables[] = { "huadan_ext_year", "huadan_addr_year" };
// Summaries of earlier versions, dropped wherever they are left: calls by
// the quarters they touched, which could not tell how many were busy at once.
const char* const kFormerSummaryTables[] = { "huadan_quarter" };
// SQLite: one trigger per event; PostgreSQL: one trigger per table calling a
// function, and the function that reads a time as seconds. Removing a row
// has no trigger: a settled record or a cleared caller-log row still
// happened.
const char* const kSqliteTriggers[] = { "huadan_summary_insert", "huadan_summary_update",
    "laidian_summary_insert", "laidian_summary_update" };
// Triggers of earlier versions, dropped wherever they are left.
const char* const kFormerSqliteTriggers[] = { "huadan_summary_delete", "laidian_summary_delete" };
// These names serve the check for missing parts. The drop goes by function name and takes the
// triggers along through CASCADE.
const char* const kPostgresTriggers[] = { "huadan_summary", "laidian_summary" };
// The drop statements spell these function names out themselves, so a function added here needs
// its own DROP there as well.
const char* const kPostgresFunctions[] = { "huadan_summarize", "laidian_summarize", "wall_seconds" };

// The statistics read these wide indexes before the summaries existed.
const char* const kFormerIndexes[] = { "idx_huadan_statistics", "idx_laidian_statistics" };

// The huadan columns the summaries read, and the laidian ones.
const QString kHuadanColumns
    = QStringLiteral("\"calling\", \"endtime\", \"totalfee\", \"usetime\", \"addr\"");
// Both column lists go into the triggers' UPDATE OF clause: an update that sets none of the listed
// columns leaves the summaries alone. A column newly read by a summary must be added, or changes
// to it go uncounted. The huadan list is also what storedRecords selects from the settled rows.
const QString kLaidianColumns = QStringLiteral("\"ldlx\", \"talktime\"");

// The quotes are part of the value, as both texts are placed in the statements as SQL literals.
const QString kAnswered = QStringLiteral("'已接来电'");
const QString kMissed = QStringLiteral("'未接来电'");

// A column of the row: "NEW."/"OLD." in a trigger, nothing in a fill.
QString of(const QString& row, const char* column)
{
    // With row "NEW." and column "addr" this gives NEW."addr"; with an empty row just "addr".
    return row + QLatin1Char('"') + QLatin1String(column) + QLatin1Char('"');
}

// The charge in units of 0.0001, none counted as 0.
QString feeUnits(const QString& row)
{
    // A charge of 12.3456 counts as 123456. Whole units add and subtract exactly, so taking a row
    // out again cancels what it added, with no floating-point remainder. A call without a charge
    // still counts as a call.
    return QStringLiteral("COALESCE(CAST(round(%1 * 10000) AS BIGINT), 0)").arg(of(row, "totalfee"));
}

// Turns an INSERT into "add to the row if the key is there". The stored value is named with its
// table and the incoming one with excluded: a row with calls 5 that meets an incoming 1 becomes 6,
// and with -1 becomes 4. The key must be exactly the table's primary key, which ON CONFLICT needs
// to find the clash.
QString upsertTail(const char* table, const QString& key, const QStringList& sums)
{
    QStringList set;
    for (const QString& c : sums)
        set << QStringLiteral("\"%1\" = \"%2\".\"%1\" + excluded.\"%1\"").arg(c, QLatin1String(table));
    return QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2").arg(key, set.join(QStringLiteral(", ")));
}

// The statements that count one huadan row (row "NEW." or "OLD.") into the
// summaries with sign +1, or take it out again with -1.
QStringList huadanRow(const QString& row, int sign)
{
    const QString n = sign > 0 ? QStringLiteral("1") : QStringLiteral("-1");
    // The minus can stand directly before the expression because feeUnits yields a single COALESCE
    // call.
    const QString fee = sign > 0 ? feeUnits(row) : QStringLiteral("-") + feeUnits(row);
    const QString end = of(row, "endtime");
    // The keys are prefixes of the "yyyy-MM-dd HH:mm:ss" text: "2024-03-05 14:22:10" gives hour
    // "2024-03-05 14", day "2024-03-05", month "2024-03" and year "2024". As text they sort in
    // time order.
    const QString hour = QStringLiteral("substr(%1, 1, 13)").arg(end);
    const QString day = QStringLiteral("substr(%1, 1, 10)").arg(end);
    const QString month = QStringLiteral("substr(%1, 1, 7)").arg(end);
    const QString year = QStringLiteral("substr(%1, 1, 4)").arg(end);
    // The key columns are NOT NULL, so calls without a calling number are gathered under the empty
    // text. The fill does the same.
    const QString calling = QStringLiteral("COALESCE(%1, '')").arg(of(row, "calling"));
    const QString addr = of(row, "addr");
    const QStringList sums { QStringLiteral("calls"), QStringLiteral("fee") };

    QStringList out;
    // A SELECT without FROM gives one row, or none when its WHERE fails. A record with no endtime
    // is thus skipped quietly instead of breaking the NOT NULL key and with it the caller's own
    // write to huadan.
    out << QStringLiteral("INSERT INTO \"huadan_hour\" (\"hourkey\", \"calls\", \"fee\") SELECT %1, %2, %3"
                          " WHERE %4 IS NOT NULL")
                .arg(hour, n, fee, end)
            + upsertTail("huadan_hour", QStringLiteral("\"hourkey\""), sums);
    for (const auto& [table, key, keyColumn] : { std::tuple { "huadan_ext_day", day, "daykey" },
             std::tuple { "huadan_ext_month", month, "monthkey" },
             std::tuple { "huadan_ext_year", year, "yearkey" } })
        out << QStringLiteral("INSERT INTO \"%1\" (\"%2\", \"calling\", \"calls\", \"fee\")"
                              " SELECT %3, %4, %5, %6 WHERE %7 IS NOT NULL")
                    .arg(QLatin1String(table), QLatin1String(keyColumn), key, calling, n, fee, end)
                + upsertTail(
                    table, QStringLiteral("\"%1\", \"calling\"").arg(QLatin1String(keyColumn)), sums);
    // The test for an empty addr also drops a NULL one, since NULL <> '' is not true. Calls
    // without an addr therefore count in the hour and extension tables but not here, and the
    // totals of the two groups may differ.
    for (const auto& [table, key, keyColumn] : { std::tuple { "huadan_addr_day", day, "daykey" },
             std::tuple { "huadan_addr_month", month, "monthkey" },
             std::tuple { "huadan_addr_year", year, "yearkey" } })
        out << QStringLiteral("INSERT INTO \"%1\" (\"%2\", \"addr\", \"calls\", \"fee\")"
                              " SELECT %3, %4, %5, %6 WHERE %7 IS NOT NULL AND %4 <> ''")
                    .arg(QLatin1String(table), QLatin1String(keyColumn), key, addr, n, fee, end)
                + upsertTail(table, QStringLiteral("\"%1\", \"addr\"").arg(QLatin1String(keyColumn)), sums);
    // Taking out the last call of a key leaves a row with calls 0, which is removed so that no
    // empty keys pile up. This has to follow the statements above, which bring the count down. The
    // test is on calls and not on the fee, as calls free of charge have a fee of 0 too.
    if (sign < 0) {
        out << QStringLiteral("DELETE FROM \"huadan_hour\" WHERE \"hourkey\" = %1 AND \"calls\" = 0")
                   .arg(hour);
        // The values compared are the ones the inserts used, so a NULL calling finds its row under
        // the empty text. A NULL endtime or addr equals nothing and deletes nothing, which fits,
        // as no row was written for it.
        for (const auto& [table, key, keyColumn, column, value] :
            { std::tuple { "huadan_ext_day", day, "daykey", "calling", calling },
                std::tuple { "huadan_ext_month", month, "monthkey", "calling", calling },
                std::tuple { "huadan_ext_year", year, "yearkey", "calling", calling },
                std::tuple { "huadan_addr_day", day, "daykey", "addr", addr },
                std::tuple { "huadan_addr_month", month, "monthkey", "addr", addr },
                std::tuple { "huadan_addr_year", year, "yearkey", "addr", addr } })
            out << QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = %3 AND \"%4\" = %5 AND \"calls\" = 0")
                       .arg(
                           QLatin1String(table), QLatin1String(keyColumn), key, QLatin1String(column), value);
    }
    return out;
}

// The counterpart of huadanRow for the caller log, with the same meaning of sign. A row adds 1 to
// one of the two counters and 0 to the other; rows with a different ldlx or without a talktime are
// passed over.
QStringList laidianRow(const QString& row, int sign)
{
    const QString time = of(row, "talktime");
    const QString day = QStringLiteral("substr(%1, 1, 10)").arg(time);
    const QString ldlx = of(row, "ldlx");
    const QString s = sign > 0 ? QString() : QStringLiteral("-");
    QStringList out;
    out << QStringLiteral(
               "INSERT INTO \"laidian_day\" (\"daykey\", \"answered\", \"missed\")"
               " SELECT %1, %2(CASE WHEN %3 = %4 THEN 1 ELSE 0 END), %2(CASE WHEN %3 = %5 THEN 1 ELSE 0 END)"
               " WHERE %6 IS NOT NULL AND %3 IN (%4, %5)")
                .arg(day, s, ldlx, kAnswered, kMissed, time)
            + upsertTail("laidian_day", QStringLiteral("\"daykey\""),
                { QStringLiteral("answered"), QStringLiteral("missed") });
    // Both counters must be 0 before the day goes: a day with 0 answered and 3 missed calls stays.
    if (sign < 0)
        out << QStringLiteral("DELETE FROM \"laidian_day\" WHERE \"daykey\" = %1 AND \"answered\" = 0"
                              " AND \"missed\" = 0")
                   .arg(day);
    return out;
}

// The tables for all periods but the year, which has its own function so that it can be added
// alone to a database that has the others. The period leads each key, so a range of days lies
// together in the index. These statements fail on a table that exists, so drops must run first.
QStringList summaryTableStatements(Dialect d)
{
    // PostgreSQL's INTEGER has 32 bits and would overflow at a charge sum of about 214,748
    // (2147483647 units of 0.0001). SQLite's INTEGER already holds 64 bits.
    const QString count = d == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    // SQLite keeps a table of a key alone most compactly without a rowid.
    const QString tail = d == Dialect::Sqlite ? QStringLiteral(" WITHOUT ROWID") : QString();
    const QString sums = QStringLiteral("\"calls\" %1 NOT NULL, \"fee\" %1 NOT NULL").arg(count);
    return {
        QStringLiteral("CREATE TABLE \"huadan_hour\" (\"hourkey\" TEXT NOT NULL PRIMARY KEY, %1)%2")
            .arg(sums, tail),
        QStringLiteral(
            "CREATE TABLE \"huadan_ext_day\" (\"daykey\" TEXT NOT NULL, \"calling\" TEXT NOT NULL, %1,"
            " PRIMARY KEY (\"daykey\", \"calling\"))%2")
            .arg(sums, tail),
        QStringLiteral(
            "CREATE TABLE \"huadan_ext_month\" (\"monthkey\" TEXT NOT NULL, \"calling\" TEXT NOT NULL,"
            " %1, PRIMARY KEY (\"monthkey\", \"calling\"))%2")
            .arg(sums, tail),
        QStringLiteral(
            "CREATE TABLE \"huadan_addr_day\" (\"daykey\" TEXT NOT NULL, \"addr\" TEXT NOT NULL, %1,"
            " PRIMARY KEY (\"daykey\", \"addr\"))%2")
            .arg(sums, tail),
        QStringLiteral(
            "CREATE TABLE \"huadan_addr_month\" (\"monthkey\" TEXT NOT NULL, \"addr\" TEXT NOT NULL,"
            " %1, PRIMARY KEY (\"monthkey\", \"addr\"))%2")
            .arg(sums, tail),
        QStringLiteral(
            "CREATE TABLE \"laidian_day\" (\"daykey\" TEXT NOT NULL PRIMARY KEY, \"answered\" %1 NOT NULL,"
            " \"missed\" %1 NOT NULL)%2")
            .arg(count, tail),
    };
}

QStringList yearTableStatements(Dialect d)
{
    const QString count = d == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString tail = d == Dialect::Sqlite ? QStringLiteral(" WITHOUT ROWID") : QString();
    QStringList out;
    for (const auto& [table, column] :
        { std::pair { "huadan_ext_year", "calling" }, std::pair { "huadan_addr_year", "addr" } })
        out << QStringLiteral(
            "CREATE TABLE \"%1\" (\"yearkey\" TEXT NOT NULL, \"%2\" TEXT NOT NULL, \"calls\" %3 NOT NULL,"
            " \"fee\" %3 NOT NULL, PRIMARY KEY (\"yearkey\", \"%2\"))%4")
                   .arg(QLatin1String(table), QLatin1String(column), count, tail);
    return out;
}

// The years from the months.
QStringList yearFillStatements()
{
    QStringList out;
    // The names are prefixes, completed to "_year" and "_month" in the statement. The month tables
    // must be filled by then; rows for "2024-01" and "2024-02" with 3 and 4 calls become one row
    // "2024" with 7.
    for (const auto& [table, column] :
        { std::pair { "huadan_ext", "calling" }, std::pair { "huadan_addr", "addr" } })
        out << QStringLiteral("INSERT INTO \"%1_year\" (\"yearkey\", \"%2\", \"calls\", \"fee\")"
                              " SELECT substr(\"monthkey\", 1, 4), \"%2\", sum(\"calls\"), sum(\"fee\")"
                              " FROM \"%1_month\" GROUP BY 1, 2 ORDER BY 1, 2")
                   .arg(QLatin1String(table), QLatin1String(column));
    return out;
}

QStringList tableStatements(Dialect d)
{
    return summaryTableStatements(d) + yearTableStatements(d) + trunkTableStatements(d);
}

// The last statement needs its semicolon too, as END follows it in the trigger and function
// bodies.
QString body(const QStringList& statements)
{
    return statements.join(QStringLiteral("; ")) + QLatin1Char(';');
}

QStringList triggerStatements(Dialect d)
{
    const QString newRow = QStringLiteral("NEW."), oldRow = QStringLiteral("OLD.");
    if (d == Dialect::Sqlite) {
        const auto trigger
            = [](const char* name, const QString& event, const char* table, const QStringList& s) {
                  return QStringLiteral("CREATE TRIGGER \"%1\" AFTER %2 ON \"%3\" BEGIN %4 END")
                      .arg(QLatin1String(name), event, QLatin1String(table), body(s));
              };
        // An update takes the old row out and counts the new one. If endtime moves from March 5 to
        // March 6, the first day loses a call and the second gains one; if only the charge
        // changes, the calls come out as before and the fee shifts by the difference.
        const QString update = QStringLiteral("UPDATE OF ");
        return QStringList {
            trigger("huadan_summary_insert", QStringLiteral("INSERT"), "huadan", huadanRow(newRow, 1)),
            trigger("huadan_summary_update", update + kHuadanColumns, "huadan",
                huadanRow(oldRow, -1) + huadanRow(newRow, 1)),
            trigger("laidian_summary_insert", QStringLiteral("INSERT"), "laidian", laidianRow(newRow, 1)),
            trigger("laidian_summary_update", update + kLaidianColumns, "laidian",
                laidianRow(oldRow, -1) + laidianRow(newRow, 1)),
        }
        + trunkTriggerStatements(d);
    }
    // Called for inserts and updates only (see the triggers below).
    const auto function = [](const char* name, const QStringList& taken, const QStringList& added) {
        // Only an update has an old row to take out, hence the test of TG_OP. The server ignores
        // what an AFTER row trigger returns, so NULL does no harm.
        return QStringLiteral("CREATE FUNCTION \"%1\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                              " IF TG_OP = 'UPDATE' THEN %2 END IF;"
                              " %3"
                              " RETURN NULL; END $$")
            .arg(QLatin1String(name), body(taken), body(added));
    };
    const auto trigger
        = [](const char* name, const char* table, const QString& columns, const char* function) {
              return QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT OR UPDATE OF %2 ON \"%3\""
                                    " FOR EACH ROW EXECUTE FUNCTION \"%4\"()")
                  .arg(QLatin1String(name), columns, QLatin1String(table), QLatin1String(function));
          };
    // Each function comes before the trigger that names it, as CREATE TRIGGER requires the
    // function to exist.
    return QStringList {
        function("huadan_summarize", huadanRow(oldRow, -1), huadanRow(newRow, 1)),
        trigger("huadan_summary", "huadan", kHuadanColumns, "huadan_summarize"),
        function("laidian_summarize", laidianRow(oldRow, -1), laidianRow(newRow, 1)),
        trigger("laidian_summary", "laidian", kLaidianColumns, "laidian_summarize"),
    }
    + trunkTriggerStatements(d);
}

// What the fill and the triggers call: on PostgreSQL the reading of a time
// as seconds the statistics use, NULL for a text not in the form
// "yyyy-MM-dd HH:mm:ss" (such a row is stored, only left out of the quarter
// hours; a date that does not exist, 02-30, fails as the statistics' own
// reading would). A plain SQL function, which the server inlines: a plpgsql
// one catching the cast's error would open a subtransaction per row, and a
// statement touching many rows would crawl once those overflow the server's
// cache.
QStringList helperStatements(Dialect d)
{
    if (d == Dialect::Sqlite)
        return {};
    // The pattern is tested first, and the CASE without ELSE gives NULL for a text that does not
    // match, so the cast never sees it. '1970-01-02 00:00:10' gives 86410. The time is taken as
    // written, with no time zone applied.
    return { QStringLiteral(
        "CREATE FUNCTION \"wall_seconds\"(t text) RETURNS bigint LANGUAGE sql STABLE AS $$"
        " SELECT CASE WHEN t ~ '^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])"
        " ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$'"
        " THEN CAST(extract(epoch FROM CAST(t AS timestamp)) AS bigint) END $$") };
}

// Drops the triggers that keep the summaries (and their functions).
QStringList dropTriggerStatements(Dialect d)
{
    QStringList out;
    if (d == Dialect::Sqlite) {
        for (const char* t : kSqliteTriggers)
            out << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(t));
        for (const char* t : kFormerSqliteTriggers)
            out << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(t));
    } else {
        // The triggers go with their functions.
        out << QStringLiteral("DROP FUNCTION IF EXISTS \"huadan_summarize\"() CASCADE")
            << QStringLiteral("DROP FUNCTION IF EXISTS \"laidian_summarize\"() CASCADE");
    }
    // On PostgreSQL wall_seconds is left in place here, because callers that only renew the
    // triggers do not create it again.
    return out + dropTrunkTriggerStatements(d);
}

// Drops every part of the summaries there is.
QStringList dropStatements(Dialect d)
{
    // Triggers go before the tables they write to: with a trigger left behind, each later insert
    // into huadan or laidian would fail on the missing table.
    QStringList out = dropTriggerStatements(d);
    if (d == Dialect::Postgres)
        out << QStringLiteral("DROP FUNCTION IF EXISTS \"wall_seconds\"(text) CASCADE");
    for (const char* t : kSummaryTables)
        out << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t));
    for (const char* t : kFormerSummaryTables)
        out << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t));
    return out;
}

// Counts the rows already stored into the empty summaries: the call records
// in huadan and, where the database has them, the settled ones (records).
// In the order of their keys, so that on PostgreSQL a range of days reads
// neighbouring pages (the triggers add later rows in time order too).
QStringList fillStatements(Dialect d, const QString& records)
{
    // Each charge is rounded to whole units before the sum, just as the triggers do it for single
    // rows. Summing first and rounding once could give a different total.
    const QString fee = QStringLiteral("sum(%1)").arg(feeUnits(QString()));
    const QString calling = QStringLiteral("COALESCE(\"calling\", '')");
    QStringList out {
        QStringLiteral("INSERT INTO \"huadan_hour\" (\"hourkey\", \"calls\", \"fee\")"
                       " SELECT substr(\"endtime\", 1, 13), count(*), %1 FROM @records@"
                       " WHERE \"endtime\" IS NOT NULL GROUP BY 1 ORDER BY 1")
            .arg(fee),
        QStringLiteral("INSERT INTO \"huadan_ext_day\" (\"daykey\", \"calling\", \"calls\", \"fee\")"
                       " SELECT substr(\"endtime\", 1, 10), %1, count(*), %2 FROM @records@"
                       " WHERE \"endtime\" IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2")
            .arg(calling, fee),
        QStringLiteral("INSERT INTO \"huadan_addr_day\" (\"daykey\", \"addr\", \"calls\", \"fee\")"
                       " SELECT substr(\"endtime\", 1, 10), \"addr\", count(*), %1 FROM @records@"
                       " WHERE \"endtime\" IS NOT NULL AND \"addr\" <> '' GROUP BY 1, 2 ORDER BY 1, 2")
            .arg(fee),
        // The months from the days.
        QStringLiteral("INSERT INTO \"huadan_ext_month\" (\"monthkey\", \"calling\", \"calls\", \"fee\")"
                       " SELECT substr(\"daykey\", 1, 7), \"calling\", sum(\"calls\"), sum(\"fee\")"
                       " FROM \"huadan_ext_day\" GROUP BY 1, 2 ORDER BY 1, 2"),
        QStringLiteral("INSERT INTO \"huadan_addr_month\" (\"monthkey\", \"addr\", \"calls\", \"fee\")"
                       " SELECT substr(\"daykey\", 1, 7), \"addr\", sum(\"calls\"), sum(\"fee\")"
                       " FROM \"huadan_addr_day\" GROUP BY 1, 2 ORDER BY 1, 2"),
        QStringLiteral("INSERT INTO \"laidian_day\" (\"daykey\", \"answered\", \"missed\")"
                       " SELECT substr(\"talktime\", 1, 10), sum(CASE WHEN \"ldlx\" = %1 THEN 1 ELSE 0 END),"
                       " sum(CASE WHEN \"ldlx\" = %2 THEN 1 ELSE 0 END) FROM \"laidian\""
                       " WHERE \"talktime\" IS NOT NULL AND \"ldlx\" IN (%1, %2) GROUP BY 1 ORDER BY 1")
            .arg(kAnswered, kMissed),
    };
    // The months read the day tables and the caller log reads laidian, so neither carries the
    // placeholder.
    out.replaceInStrings(QStringLiteral("@records@"), records);
    // The years are summed from the month tables, so they must come after the statements above.
    return out + yearFillStatements() + trunkFillStatements(d, records);
}

// Every call record stored: huadan's and, where the database has them, the
// settled ones.
QString storedRecords(Database& db)
{
    // A statement naming a table that does not exist would fail, so the settled records are joined
    // in only when their table is there.
    const bool settledKept
        = db.connection().tables().contains(QLatin1String(kSettledTable), Qt::CaseInsensitive);
    // The result stands after FROM, either as a plain table or as a subquery with the alias that
    // PostgreSQL has long demanded. UNION ALL keeps duplicates: two calls alike in all these
    // columns are still two calls, and UNION would count them once.
    return settledKept
        ? QStringLiteral("(SELECT %1 FROM \"huadan\" UNION ALL SELECT %1 FROM \"%2\") AS \"records\"")
              .arg(kHuadanColumns, QLatin1String(kSettledTable))
        : QStringLiteral("\"huadan\"");
}

// A failed query gives an empty list, which missingSummaryParts then reports as every trigger
// missing.
QStringList namesOf(Database& db, const QString& sql)
{
    QStringList out;
    QSqlQuery q(db.connection());
    if (db.run(q, sql))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

} // namespace

// Creates the summaries empty, with no fill, so it suits a database whose huadan and laidian exist
// but hold no rows yet. The tables and helpers come before the triggers that use them.
QStringList summaryStatements(Dialect dialect)
{
    return tableStatements(dialect) + helperStatements(dialect) + triggerStatements(dialect);
}

// Rebuilds everything from the stored rows, whatever state the summaries were in. Since deleting a
// row takes nothing out of the counts, a rebuild can lower them: caller-log rows cleared earlier
// are no longer there to be counted.
bool buildSummaries(Database& db)
{
    const Dialect d = db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres;
    QStringList statements = dropStatements(d);
    for (const char* i : kFormerIndexes)
        statements << QStringLiteral("DROP INDEX IF EXISTS \"%1\"").arg(QLatin1String(i));
    // Filled before the triggers exist, which then keep them.
    statements << tableStatements(d) << helperStatements(d) << fillStatements(d, storedRecords(db))
               << triggerStatements(d);
    return db.runAll(statements);
}

// Adds the year and trunk summaries and keeps the hour, day and month tables with their counts.
// The month tables must be present and complete, as the years are summed from them. All triggers
// are dropped and made anew, because the huadan trigger writes the year tables too.
bool buildYearAndTrunkSummaries(Database& db)
{
    const Dialect d = db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres;
    QStringList statements = dropTriggerStatements(d);
    for (const char* t : kYearTables)
        statements << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t));
    for (const char* t : kTrunkTables)
        statements << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t));
    for (const char* t : kFormerSummaryTables)
        statements << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t));
    statements << yearTableStatements(d) << trunkTableStatements(d) << yearFillStatements()
               << trunkFillStatements(d, storedRecords(db)) << triggerStatements(d);
    return db.runAll(statements);
}

bool orderSummaries(Database& db)
{
    if (db.isSqlite())
        return true; // its tables are kept in the order of their keys
    // CLUSTER rewrites a table in the order of an index; "_pkey" is the ending PostgreSQL gives an
    // unnamed primary key. The order is set once and not kept up for later rows. The first failure
    // ends the loop.
    QSqlQuery q(db.connection());
    for (const char* t : { "huadan_hour", "huadan_ext_day", "huadan_ext_month", "huadan_addr_day",
             "huadan_addr_month", "laidian_day" })
        if (!db.run(q, QStringLiteral("CLUSTER \"%1\" USING \"%1_pkey\"").arg(QLatin1String(t))))
            return false;
    return true;
}

// Renews the triggers and leaves tables and counts alone, for when only the trigger text differs.
// The summary tables must already exist. No other write to huadan or laidian may come between the
// drop and the creation, as nothing would count it.
bool replaceSummaryTriggers(Database& db)
{
    const Dialect d = db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres;
    return db.runAll(dropTriggerStatements(d) + triggerStatements(d));
}

// Looks for parts by name only: a table with other columns or a trigger with an older body passes
// as present. An empty list means that every expected name was found.
QStringList missingSummaryParts(Database& db)
{
    const QStringList tables = db.connection().tables();
    QStringList missing;
    for (const char* t : kSummaryTables)
        if (!tables.contains(QLatin1String(t), Qt::CaseInsensitive))
            missing << QLatin1String(t);
    QStringList present;
    QStringList wanted;
    if (db.isSqlite()) {
        present = namesOf(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        for (const char* t : kSqliteTriggers)
            wanted << QLatin1String(t);
        for (const char* t : kTrunkSqliteTriggers)
            wanted << QLatin1String(t);
    } else {
        // Limits the search to the current schema, so that parts of the same name in another
        // schema of the database do not count as present.
        const QString here
            = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = current_schema())");
        // Internal triggers, such as those the server makes for foreign keys, are left out.
        present = namesOf(db,
                      QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal AND tgrelid IN"
                                     " (SELECT oid FROM pg_class WHERE relnamespace = %1)")
                          .arg(here))
            + namesOf(db, QStringLiteral("SELECT proname FROM pg_proc WHERE pronamespace = %1").arg(here));
        for (const char* t : kPostgresTriggers)
            wanted << QLatin1String(t);
        for (const char* f : kPostgresFunctions)
            wanted << QLatin1String(f);
        for (const char* t : kTrunkPostgresTriggers)
            wanted << QLatin1String(t);
        for (const char* f : kTrunkPostgresFunctions)
            wanted << QLatin1String(f);
    }
    // Trigger and function names share one list on PostgreSQL, so a trigger must not be named like
    // a function, or the one would hide the absence of the other.
    for (const QString& w : wanted)
        if (!present.contains(w, Qt::CaseInsensitive))
            missing << w;
    return missing;
}

} // namespace pbx::schema
