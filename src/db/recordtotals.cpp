/*
 * Keeps sums of calls and fees per day and per month, split by calling number and settled flag.
 * Triggers on huadan and huadan_settled do the counting inside the database, so code that writes
 * records need not update the sums. The builders here only compose SQL: recordTotalsStatements()
 * hands it out for a new schema, buildRecordTotals() runs it together with a refill from the
 * stored records, and missingRecordTotalsParts() looks for the same object names in the database.
 */
#include "db/recordtotals.h"

#include "db/database.h"

#include <QSqlQuery>

namespace pbx::schema {

namespace {

struct Kept {
    const char* table;
    const char* settled; // the flag its records carry in the totals
    const char* prefix; // of its triggers' names
};
// A record moved from huadan to huadan_settled leaves the sums under flag 0 by the delete and
// enters them under flag 1 by the insert. The flag is part of the totals' primary key, so the two
// tables never share a totals row.
const Kept kKept[]
    = { { "huadan", "0", "huadan_totals" }, { "huadan_settled", "1", "huadan_settled_totals" } };

const char* const kTotalsTables[] = { "huadan_totals_day", "huadan_totals_month" };
const char* const kSqliteEvents[] = { "insert", "delete", "update" };

// By party: the calling number as the call-record window matches it
// (without leading zeros), then the end time, so one extension's records
// over any range are read in the grid's order.
const char* const kPartyIndexes[][2]
    = { { "idx_huadan_party", "huadan" }, { "idx_huadan_settled_party", "huadan_settled" } };

// The fee as a whole number of ten-thousandths, so a sum that is added to and taken from many
// times gathers no floating-point residue: 1.25 becomes 12500, and a NULL fee counts as 0. row is
// the column's prefix, "NEW." or "OLD." in a row trigger, empty elsewhere.
QString feeUnits(const QString& row)
{
    return QStringLiteral("COALESCE(CAST(round(%1\"totalfee\" * 10000) AS BIGINT), 0)").arg(row);
}

// Composes the statement that adds calls and fee to one totals table. length cuts the ISO text of
// endtime to the key: 10 characters leave yyyy-MM-dd, 7 leave yyyy-MM. A record without an end
// time is not counted, and a NULL calling number is kept as an empty text because the key column
// is NOT NULL. Counting out adds negative numbers, so a key whose last record goes keeps its row
// with calls 0.
QString upsert(const char* table, const char* keyColumn, int length, const QString& row,
    const QString& settled, const QString& calls, const QString& fee, const QString& from,
    const QString& tail)
{
    return QStringLiteral(
        "INSERT INTO \"%1\" (\"%2\", \"calling\", \"settled\", \"calls\", \"fee\")"
        " SELECT substr(%3\"endtime\", 1, %4), COALESCE(%3\"calling\", ''), %5, %6, %7%8"
        " WHERE %3\"endtime\" IS NOT NULL%9"
        " ON CONFLICT (\"%2\", \"calling\", \"settled\") DO UPDATE SET"
        " \"calls\" = \"%1\".\"calls\" + excluded.\"calls\", \"fee\" = \"%1\".\"fee\" + excluded.\"fee\"")
        .arg(QLatin1String(table), QLatin1String(keyColumn), row)
        .arg(length)
        .arg(settled, calls, fee, from, tail);
}

// One row (NEW. or OLD. in a SQLite trigger) counted in with sign +1 or out
// with -1.
QStringList rowStatements(const QString& row, const char* settled, int sign)
{
    const QString n = sign > 0 ? QStringLiteral("1") : QStringLiteral("-1");
    // The minus stands outside the rounding, so a record leaves with exactly the amount it
    // brought: 12500 in, -12500 out.
    const QString fee = (sign > 0 ? QString() : QStringLiteral("-")) + feeUnits(row);
    return { upsert("huadan_totals_day", "daykey", 10, row, QLatin1String(settled), n, fee, QString(),
                 QString()),
        upsert("huadan_totals_month", "monthkey", 7, row, QLatin1String(settled), n, fee, QString(),
            QString()) };
}

// The rows of a PostgreSQL transition table counted in or out at once.
QStringList tableStatements(const QString& transition, int sign)
{
    const QString s = sign > 0 ? QString() : QStringLiteral("-");
    // Grouping by key and calling number gives each totals row at most once, which PostgreSQL
    // requires of ON CONFLICT DO UPDATE within one statement. It also makes an empty transition
    // table yield no row at all. The "s" passed as the flag is the variable declared in
    // huadan_totals_keep.
    const QString tail = QStringLiteral(" GROUP BY 1, 2");
    const QString from = QStringLiteral(" FROM ") + transition;
    return { upsert("huadan_totals_day", "daykey", 10, QString(), QStringLiteral("s"),
                 s + QStringLiteral("count(*)"),
                 s + QStringLiteral("sum(") + feeUnits(QString()) + QLatin1Char(')'), from, tail),
        upsert("huadan_totals_month", "monthkey", 7, QString(), QStringLiteral("s"),
            s + QStringLiteral("count(*)"),
            s + QStringLiteral("sum(") + feeUnits(QString()) + QLatin1Char(')'), from, tail) };
}

// The primary key is also the conflict target upsert() names; the two must list the same columns.
QStringList createTables()
{
    QStringList out;
    for (const auto& [table, key] :
        { std::pair { "huadan_totals_day", "daykey" }, std::pair { "huadan_totals_month", "monthkey" } })
        out << QStringLiteral(
            "CREATE TABLE \"%1\" (\"%2\" TEXT NOT NULL, \"calling\" TEXT NOT NULL,"
            " \"settled\" INTEGER NOT NULL, \"calls\" BIGINT NOT NULL, \"fee\" BIGINT NOT NULL,"
            " PRIMARY KEY (\"%2\", \"calling\", \"settled\"))")
                   .arg(QLatin1String(table), QLatin1String(key));
    return out;
}

QStringList triggerStatements(Dialect d)
{
    QStringList out;
    if (d == Dialect::Sqlite) {
        // An update counts the old row out and then the new one in. If a fee goes from 1.5 to 2,
        // the row gets -1 and +1 calls and -15000 and +20000 fee, so only the fee moves, by 5000.
        // If the end time moves to another day, the two halves meet different rows.
        for (const Kept& k : kKept) {
            const QString n = QStringLiteral("NEW."), o = QStringLiteral("OLD.");
            const auto body
                = [](const QStringList& s) { return s.join(QStringLiteral("; ")) + QLatin1Char(';'); };
            out << QStringLiteral("CREATE TRIGGER \"%1_insert\" AFTER INSERT ON \"%2\" BEGIN %3 END")
                       .arg(QLatin1String(k.prefix), QLatin1String(k.table),
                           body(rowStatements(n, k.settled, 1)))
                << QStringLiteral("CREATE TRIGGER \"%1_delete\" AFTER DELETE ON \"%2\" BEGIN %3 END")
                       .arg(QLatin1String(k.prefix), QLatin1String(k.table),
                           body(rowStatements(o, k.settled, -1)))
                << QStringLiteral(
                       "CREATE TRIGGER \"%1_update\" AFTER UPDATE OF \"calling\", \"endtime\", \"totalfee\""
                       " ON \"%2\" BEGIN %3 END")
                       .arg(QLatin1String(k.prefix), QLatin1String(k.table),
                           body(rowStatements(o, k.settled, -1) + rowStatements(n, k.settled, 1)));
        }
        return out;
    }
    // On the server once per statement over its transition tables: a
    // settlement moving thousands of records runs two grouped statements
    // per table, not a function call per record.
    const QString taken = tableStatements(QStringLiteral("gone"), -1).join(QStringLiteral("; "));
    const QString added = tableStatements(QStringLiteral("came"), 1).join(QStringLiteral("; "));
    // TG_ARGV[0] is the settled flag given by the trigger. The TG_OP tests keep each half from
    // running where its transition table does not exist: "gone" is absent on insert, "came" on
    // delete. The result of an AFTER trigger is ignored, hence RETURN NULL.
    out << QStringLiteral("CREATE FUNCTION \"huadan_totals_keep\"() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                          "DECLARE s integer := CAST(TG_ARGV[0] AS integer);\nBEGIN\n"
                          "  IF TG_OP <> 'INSERT' THEN %1; END IF;\n"
                          "  IF TG_OP <> 'DELETE' THEN %2; END IF;\n"
                          "  RETURN NULL;\nEND\n$$")
               .arg(taken, added);
    // PostgreSQL allows transition tables only on a trigger for a single event without a column
    // list, so there is one trigger per event and the update one, unlike SQLite's, fires whichever
    // columns change.
    for (const Kept& k : kKept)
        for (const auto& [event, tables] :
            { std::pair { "insert", "NEW TABLE AS came" }, std::pair { "delete", "OLD TABLE AS gone" },
                std::pair { "update", "OLD TABLE AS gone NEW TABLE AS came" } })
            out << QStringLiteral(
                "CREATE TRIGGER \"%1_%2\" AFTER %3 ON \"%4\" REFERENCING %5 FOR EACH STATEMENT"
                " EXECUTE FUNCTION \"huadan_totals_keep\"('%6')")
                       .arg(QLatin1String(k.prefix), QLatin1String(event),
                           QString::fromLatin1(event).toUpper(), QLatin1String(k.table),
                           QLatin1String(tables), QLatin1String(k.settled));
    return out;
}

// A query uses the party indexes only if it writes the same ltrim expression; under it "00801" and
// "801" are one party.
QStringList indexStatements(Dialect d, bool ifMissing)
{
    const QString ifNot = ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString();
    QStringList out;
    for (const auto& i : kPartyIndexes)
        out << QStringLiteral("CREATE INDEX %1\"%2\" ON \"%3\" (ltrim(\"calling\", '0'), \"endtime\")")
                   .arg(ifNot, QLatin1String(i[0]), QLatin1String(i[1]));
    // SQLite's rowid is the table's key; the server's row number needs an
    // index of its own for the newest row and a snapshot's later rows.
    if (d == Dialect::Postgres)
        out << QStringLiteral("CREATE INDEX %1\"idx_huadan_rowid\" ON \"huadan\" (\"rowid\")").arg(ifNot);
    return out;
}

// The first column of the result as texts. A failed query gives an empty list, which the caller
// below reads as all names missing.
QStringList namesOf(Database& db, const QString& sql)
{
    QStringList out;
    QSqlQuery q(db.connection());
    if (db.run(q, sql))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// Must yield the names triggerStatements() creates; on the server the trigger function is listed
// with them.
QStringList triggerNames(Dialect d)
{
    QStringList out;
    for (const Kept& k : kKept)
        for (const char* e : kSqliteEvents)
            out << QStringLiteral("%1_%2").arg(QLatin1String(k.prefix), QLatin1String(e));
    if (d == Dialect::Postgres)
        out << QStringLiteral("huadan_totals_keep");
    return out;
}

} // namespace

// For a schema without these parts, after huadan and huadan_settled have been created. Nothing is
// filled in: records already stored need buildRecordTotals().
QStringList recordTotalsStatements(Dialect dialect)
{
    return createTables() + triggerStatements(dialect) + indexStatements(dialect, false);
}

// Drops the totals and their triggers, then makes and fills them anew, so it can be run over a
// partial or outdated set. It stops at the first statement that fails and opens no transaction
// itself.
bool buildRecordTotals(Database& db)
{
    const Dialect d = db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres;
    QStringList statements;
    if (d == Dialect::Sqlite) {
        for (const QString& t : triggerNames(d))
            statements << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(t);
    } else {
        // CASCADE takes the triggers that call the function along with it.
        statements << QStringLiteral("DROP FUNCTION IF EXISTS \"huadan_totals_keep\"() CASCADE");
    }
    for (const char* t : kTotalsTables)
        statements << QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(t));
    statements << createTables();
    // Filled before the triggers exist, which then keep them.
    for (const Kept& k : kKept)
        statements << QStringLiteral(
            "INSERT INTO \"huadan_totals_day\" (\"daykey\", \"calling\", \"settled\", \"calls\","
            " \"fee\") SELECT substr(\"endtime\", 1, 10), COALESCE(\"calling\", ''), %1,"
            " count(*), sum(%2) FROM \"%3\" WHERE \"endtime\" IS NOT NULL GROUP BY 1, 2")
                          .arg(QLatin1String(k.settled), feeUnits(QString()), QLatin1String(k.table));
    // Summed from the day rows just written, which already hold both flags and whole-number fees,
    // so the records are not read a second time and months agree with their days.
    statements << QStringLiteral(
        "INSERT INTO \"huadan_totals_month\" (\"monthkey\", \"calling\", \"settled\", \"calls\","
        " \"fee\") SELECT substr(\"daykey\", 1, 7), \"calling\", \"settled\", sum(\"calls\"),"
        " sum(\"fee\") FROM \"huadan_totals_day\" GROUP BY 1, 2, 3");
    // The indexes belong to the record tables and outlive the drops above, hence IF NOT EXISTS for
    // them alone.
    statements << triggerStatements(d) << indexStatements(d, true);
    return db.runAll(statements);
}

// Compares names only, without regard to case; a trigger or index that exists under its name with
// another definition counts as present. An empty list means nothing is missing.
QStringList missingRecordTotalsParts(Database& db)
{
    const Dialect d = db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres;
    const QStringList tables = db.connection().tables();
    QStringList missing;
    for (const char* t : kTotalsTables)
        if (!tables.contains(QLatin1String(t), Qt::CaseInsensitive))
            missing << QLatin1String(t);
    QStringList present;
    QStringList indexes;
    if (d == Dialect::Sqlite) {
        present = namesOf(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        indexes = namesOf(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    } else {
        // Limits the catalogue queries to the current schema, so objects of the same name in
        // another schema do not count.
        const QString here
            = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = current_schema())");
        present = namesOf(db,
                      QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal AND tgrelid IN"
                                     " (SELECT oid FROM pg_class WHERE relnamespace = %1)")
                          .arg(here))
            + namesOf(db, QStringLiteral("SELECT proname FROM pg_proc WHERE pronamespace = %1").arg(here));
        indexes = namesOf(
            db, QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"));
    }
    for (const QString& t : triggerNames(d))
        if (!present.contains(t, Qt::CaseInsensitive))
            missing << t;
    QStringList wanted;
    for (const auto& i : kPartyIndexes)
        wanted << QLatin1String(i[0]);
    if (d == Dialect::Postgres)
        wanted << QStringLiteral("idx_huadan_rowid");
    for (const QString& i : wanted)
        if (!indexes.contains(i, Qt::CaseInsensitive))
            missing << i;
    return missing;
}

} // namespace pbx::schema
