#include "schema.h"

#include "changenotifier.h"
#include "core/errorlog.h"
#include "database.h"
#include "recordtotals.h"
#include "trafficsummary.h"
#include "trunksummary.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <tuple>

namespace pbx::schema {

namespace {

Column col(const char *name, Type type, const char *def = nullptr)
{
    return Column { QString::fromUtf8(name), type, def };
}

std::vector<Column> textColumns(const char *prefix, int from, int to)
{
    std::vector<Column> out;
    for (int i = from; i <= to; ++i)
        out.push_back(Column { QString::fromLatin1(prefix) + QString::number(i), Type::Text });
    return out;
}

std::vector<Table> buildTables()
{
    using T = Type;
    std::vector<Table> t;
    t.push_back({ "yonghu",
                  { col("part", T::Int), col("usernumber", T::Int), col("username", T::Text),
                    col("password", T::Text), col("level", T::Int, "0"), col("levelb", T::Int, "0"),
                    col("iszhibo", T::Text), col("wxfz", T::Int, "0"), col("on", T::Flag, "0"),
                    col("iscityon", T::Flag, "0"), col("ispasswordon", T::Flag, "0"), col("yue", T::Int, "0"),
                    col("limitmoney", T::Money, "0"), col("istefuquan", T::Flag, "0"),
                    col("huchushixian", T::Int, "0") } });

    Table trk { "trk",
                { col("part", T::Int), col("xllb", T::Text), col("on", T::Text), col("jifeitype", T::Text),
                  col("hurutype", T::Text), col("specgroup", T::Int, "0") } };
    for (const Column &c : textColumns("xunizongji", 1, 4))
        trk.columns.push_back(c);
    trk.columns.push_back(col("fahaotype", T::Text));
    for (const Column &c : textColumns("zx", 1, 4))
        trk.columns.push_back(c);
    t.push_back(trk);

    t.push_back({ "huadan",
                  { col("calling", T::Text), col("endtime", T::DateTime), col("type", T::Int),
                    col("price", T::Money), col("totalfee", T::Money), col("calledno", T::Text),
                    col("handlefee", T::Int), col("addr", T::Text), col("usetime", T::Int), col("flag", T::Int),
                    col("zhanghao", T::Int), col("addfee", T::Money, "0"), col("recordkey", T::Text) } });

    // What settlement takes out of huadan, kept: the record as it was, and
    // when and by which operator it was settled.
    Table settled { QString::fromLatin1(kSettledTable), t.back().columns };
    settled.columns.push_back(col("settledat", T::DateTime));
    settled.columns.push_back(col("settledby", T::Text));
    t.push_back(settled);

    t.push_back({ "laidian",
                  { col("ldlx", T::Text), col("calling", T::Text), col("callendo", T::Text),
                    col("talktime", T::DateTime, "now") } });

    t.push_back({ "telecode",
                  { col("code", T::Text), col("addr", T::Text), col("type", T::Int),
                    col("firsttime", T::Int, "0"), col("firstrate", T::Int, "0"), col("everytime", T::Int, "0"),
                    col("everyrate", T::Int, "0"), col("handlefeefixed", T::Int, "0") } });

    t.push_back({ "jieri", { col("yue", T::Int), col("ri", T::Int), col("zhekou", T::Int) } });

    t.push_back({ "xiangling",
                  { col("wlh", T::Text), col("sj", T::Text), col("xiang", T::Text), col("fjh", T::Text),
                    col("chang", T::Int, "0"), col("rq", T::DateTime, "now") } });

    Table info { "info", {} };
    for (const char *n : { "name", "sex", "company", "bumen", "zw", "address", "fax", "dh", "sj", "home", "rq",
                           "bz", "khid", "kouwei", "birthday", "bz3" })
        info.columns.push_back(col(n, T::Text));
    t.push_back(info);

    Table dhfj { "dhfj", { col("编号", T::Int), col("shuzi", T::Text) } };
    for (const Column &c : textColumns("fj", 1, 8))
        dhfj.columns.push_back(c);
    t.push_back(dhfj);

    Table zxfj { "zxfj", { col("wx", T::Text) } };
    for (const Column &c : textColumns("fj", 1, 8))
        zxfj.columns.push_back(c);
    t.push_back(zxfj);

    t.push_back({ "zhmy", { col("zhanhao", T::Text), col("kaiguan", T::Text) } });
    t.push_back({ "xianyong", { col("xianbohaoma", T::Text), col("bz", T::Text) } });
    t.push_back({ "operator", { col("name", T::Text), col("password", T::Text), col("laidian", T::Text) } });
    t.push_back({ "t_base_userinfo", { col("uif_no", T::Text), col("uif_powerstr", T::Text) } });
    // Exchange records that are no call (line noise: a called number that is
    // empty or holds what no dialled digit is), kept whole and never billed.
    t.push_back({ "rejected_records",
                  { col("received", T::DateTime, "now"), col("code", T::Text), col("calling", T::Text),
                    col("calledno", T::Text), col("message", T::Text), col("reason", T::Text) } });
    // Record lines still owed to the forwarding device and hd.txt of a desk
    // (its program folder): written with their record, removed once sent,
    // so that a restart sends what a crash cut off, in order.
    t.push_back({ "record_lines", { col("desk", T::Text), col("seq", T::Int), col("line", T::Text) } });
    return t;
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString typeName(Type type, Dialect d)
{
    switch (type) {
    case Type::Int:
    case Type::Flag:
        return QStringLiteral("INTEGER");
    case Type::Text:
        return QStringLiteral("TEXT");
    case Type::Money:
        return QStringLiteral("NUMERIC(14,4)");
    case Type::DateTime:
        // The console binds, compares and sorts date-times as
        // "yyyy-MM-dd HH:mm:ss" texts; a text column keeps them that way on
        // both engines (a timestamp would come back in another form).
        Q_UNUSED(d);
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString defaultClause(const Column &c, Dialect d)
{
    if (!c.defaultValue)
        return QString();
    if (qstrcmp(c.defaultValue, "now") == 0) {
        // Local time, in the same text form the console binds.
        return d == Dialect::Sqlite
            ? QStringLiteral(" DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime'))")
            : QStringLiteral(" DEFAULT to_char(LOCALTIMESTAMP(0), 'YYYY-MM-DD HH24:MI:SS')");
    }
    return QStringLiteral(" DEFAULT ") + QString::fromLatin1(c.defaultValue);
}

struct Index {
    const char *table;
    const char *column;
};
// The columns the console sorts and looks up by: newest records, tariff
// prefixes, caller lookups, newest incoming calls, the extension of every
// record (its deposit check). Records by extension are found through the
// party index (recordtotals). A file that lacks one gets it when it is opened.
const Index kIndexes[] = {
    { "huadan", "endtime" }, { "telecode", "code" }, { "info", "dh" }, { "laidian", "talktime" },
    { "yonghu", "usernumber" },
    // A rejected record sent again is found by its message; a record line
    // that went out is removed by its number.
    { "rejected_records", "message" }, { "record_lines", "seq" },
    { "huadan_settled", "endtime" }, { "huadan_settled", "recordkey" },
};

// Tables whose statements order or bound their rows by SQLite's rowid (the
// newest records of a settlement, tariffs in the order they were entered).
// PostgreSQL has no such number: there these tables carry a "rowid" column
// numbered on insertion.
const char *const kRowNumbered[] = { "huadan", "huadan_settled", "telecode", "jieri" };

bool isRowNumbered(const QString &table)
{
    for (const char *t : kRowNumbered)
        if (table == QLatin1String(t))
            return true;
    return false;
}

const QString kRowIdColumn = QStringLiteral("\"rowid\" BIGINT GENERATED BY DEFAULT AS IDENTITY");

QString columnDefinition(const Column &c, Dialect d)
{
    return quoted(c.name) + QLatin1Char(' ') + typeName(c.type, d) + defaultClause(c, d);
}

QString createTable(const Table &t, Dialect d)
{
    QStringList cols;
    if (d == Dialect::Postgres && isRowNumbered(t.name))
        cols << kRowIdColumn;
    for (const Column &c : t.columns)
        cols << columnDefinition(c, d);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(t.name), cols.join(QStringLiteral(", ")));
}

// A call record the exchange sends again after a lost connection has the
// key of the row already stored, and its insert does nothing. Rows without a
// key (the console's own calls, rows from before the column) never collide
// and are left out of the index: every insert of one would otherwise add an
// entry that nothing ever looks up.
QString recordKeyIndex(const QString &ifNot)
{
    return QStringLiteral("CREATE UNIQUE INDEX %1\"idx_huadan_recordkey\" ON \"huadan\" (\"recordkey\") "
                          "WHERE \"recordkey\" IS NOT NULL")
        .arg(ifNot);
}

QStringList indexStatements(bool ifMissing)
{
    const QString ifNot = ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString();
    QStringList out;
    for (const Index &i : kIndexes)
        out << QStringLiteral("CREATE INDEX %1\"idx_%2_%3\" ON %4 (%5)")
                   .arg(ifNot, QLatin1String(i.table), QLatin1String(i.column), quoted(i.table), quoted(i.column));
    out << recordKeyIndex(ifNot);
    return out;
}

QVariantList row(std::initializer_list<QVariant> values)
{
    return QVariantList(values);
}

QString insertSql(const char *table, const QStringList &columns)
{
    QStringList names, marks;
    for (const QString &c : columns) {
        names << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(QString::fromLatin1(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << prefix + QString::number(i);
    return out;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

Dialect dialectOf(Database &db)
{
    return db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres;
}

bool createBase(Database &db)
{
    if (!db.runAll(createStatements(dialectOf(db))))
        return false;
    QSqlQuery q(db.connection());
    for (const Seed &seed : seeds())
        for (const QVariantList &r : seed.rows)
            if (!db.run(q, seed.sql, r))
                return false;
    return true;
}

bool hasTable(Database &db, const QString &table)
{
    return db.connection().tables().contains(table, Qt::CaseInsensitive);
}

bool recordHas(const QSqlRecord &r, const QString &column)
{
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasColumn(Database &db, const QString &table, const QString &column)
{
    return recordHas(db.connection().record(table), column);
}

const Table &tableNamed(const char *name)
{
    for (const Table &t : tables())
        if (t.name == QLatin1String(name))
            return t;
    Q_UNREACHABLE();
}

// Every call record there is, settled or not, with huadan's columns: what
// the statistics read where they read records.
QString historyViewStatement()
{
    QStringList names;
    for (const Column &c : tableNamed("huadan").columns)
        names << quoted(c.name);
    return QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM \"huadan\" UNION ALL SELECT %2 FROM %3")
        .arg(quoted(QLatin1String(kHistoryView)), names.join(QStringLiteral(", ")),
             quoted(QLatin1String(kSettledTable)));
}

bool hasView(Database &db, const QString &view)
{
    return db.connection().tables(QSql::Views).contains(view, Qt::CaseInsensitive);
}

bool createHistoryView(Database &db)
{
    QSqlQuery q(db.connection());
    return db.run(q, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoted(QLatin1String(kHistoryView))))
        && db.run(q, historyViewStatement());
}

// Wake-up calls get a row key, so finishing one call of a room leaves that
// room's other calls pending.
bool keyWakeUpCalls(Database &db)
{
    QSqlQuery q(db.connection());
    if (!db.isSqlite())
        return db.run(q, QStringLiteral("ALTER TABLE \"xiangling\" ADD COLUMN \"id\" BIGSERIAL PRIMARY KEY"));
    // SQLite cannot add a key column in place: copy into a keyed twin.
    QStringList cols, names;
    cols << QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const Column &c : tableNamed("xiangling").columns) {
        cols << columnDefinition(c, Dialect::Sqlite);
        names << quoted(c.name);
    }
    const QString list = names.join(QLatin1Char(','));
    return db.run(q, QStringLiteral("CREATE TABLE \"xiangling_keyed\" (%1)").arg(cols.join(QStringLiteral(", "))))
        && db.run(q, QStringLiteral("INSERT INTO \"xiangling_keyed\" (%1) SELECT %1 FROM \"xiangling\" ORDER BY rowid")
                         .arg(list))
        && db.run(q, QStringLiteral("DROP TABLE \"xiangling\""))
        && db.run(q, QStringLiteral("ALTER TABLE \"xiangling_keyed\" RENAME TO \"xiangling\""));
}

// Version 2: the wake-up call key. (It also added a deposit sum index on
// (calling, totalfee), which version 5 drops where a file still has it: it is
// no longer built only to be dropped.)
bool addWakeUpKey(Database &db)
{
    return !hasTable(db, QStringLiteral("xiangling")) || keyWakeUpCalls(db);
}

// A database that has lost or never had some tables or columns (a partial
// import, a hand-edited file) gets them back in the shape of the first
// version, missing tables with their pre-filled rows, so that no statement
// later meets a missing name. Rows already there are left alone.
bool addMissingTablesAndColumns(Database &db)
{
    QSqlQuery q(db.connection());
    const Dialect d = dialectOf(db);
    const std::vector<Seed> allSeeds = seeds();
    for (const Table &t : tables()) {
        if (!hasTable(db, t.name)) {
            if (!db.run(q, createTable(t, d)))
                return false;
            for (const Seed &seed : allSeeds)
                if (seed.table == t.name)
                    for (const QVariantList &r : seed.rows)
                        if (!db.run(q, seed.sql, r))
                            return false;
            continue;
        }
        // One look at the table's columns (a catalogue query on a server).
        const QSqlRecord present = db.connection().record(t.name);
        for (const Column &c : t.columns)
            if (!recordHas(present, c.name)
                && !db.run(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(t.name), columnDefinition(c, d))))
                return false;
        if (d == Dialect::Postgres && isRowNumbered(t.name) && !recordHas(present, QStringLiteral("rowid"))
            && !db.run(q, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(t.name), kRowIdColumn)))
            return false;
    }
    return db.runAll(indexStatements(true));
}

// Each extension's stored charges in ten-thousandths, kept by the engine at
// every insert, delete and change of a record: the deposit check reads one
// row however long the extension's history is.
const char *const kSpentTable = "huadan_spent";
const QString kSpentFee = QStringLiteral("coalesce(cast(round(%1.\"totalfee\" * 10000) as bigint), 0)");

QStringList spentStatements(Dialect d)
{
    QStringList out;
    out << QStringLiteral("CREATE TABLE \"huadan_spent\" (\"calling\" TEXT PRIMARY KEY, \"spent\" BIGINT NOT NULL)");
    const QString add = QStringLiteral("INSERT INTO \"huadan_spent\" (\"calling\", \"spent\") SELECT new.\"calling\", %1 "
                                       "WHERE new.\"calling\" IS NOT NULL ON CONFLICT (\"calling\") DO UPDATE SET "
                                       "\"spent\" = \"huadan_spent\".\"spent\" + excluded.\"spent\"")
                            .arg(kSpentFee.arg(QStringLiteral("new")));
    const QString take = QStringLiteral("UPDATE \"huadan_spent\" SET \"spent\" = \"spent\" - %1 WHERE \"calling\" = old.\"calling\"")
                             .arg(kSpentFee.arg(QStringLiteral("old")));
    if (d == Dialect::Sqlite) {
        out << QStringLiteral("CREATE TRIGGER \"huadan_spent_insert\" AFTER INSERT ON \"huadan\" BEGIN %1; END").arg(add)
            << QStringLiteral("CREATE TRIGGER \"huadan_spent_delete\" AFTER DELETE ON \"huadan\" BEGIN %1; END").arg(take)
            << QStringLiteral("CREATE TRIGGER \"huadan_spent_update\" AFTER UPDATE OF \"calling\", \"totalfee\" ON "
                              "\"huadan\" BEGIN %1; %2; END")
                   .arg(take, add);
        return out;
    }
    // On the server once per statement, over its transition tables: a
    // settlement of thousands of an extension's records changes its row once
    // (a row changed once per record would pile up a version per record in
    // the one transaction, each later change walking past the earlier ones).
    const QString taken = QStringLiteral("UPDATE \"huadan_spent\" SET \"spent\" = \"huadan_spent\".\"spent\" - g.\"fee\""
                                         " FROM (SELECT \"calling\", sum(%1) AS \"fee\" FROM gone WHERE \"calling\" IS NOT"
                                         " NULL GROUP BY \"calling\") AS g WHERE \"huadan_spent\".\"calling\" = g.\"calling\"")
                              .arg(kSpentFee.arg(QStringLiteral("gone")));
    const QString added = QStringLiteral("INSERT INTO \"huadan_spent\" (\"calling\", \"spent\") SELECT \"calling\", sum(%1)"
                                         " FROM came WHERE \"calling\" IS NOT NULL GROUP BY \"calling\" ON CONFLICT"
                                         " (\"calling\") DO UPDATE SET \"spent\" = \"huadan_spent\".\"spent\" + excluded.\"spent\"")
                              .arg(kSpentFee.arg(QStringLiteral("came")));
    out << QStringLiteral("CREATE FUNCTION \"huadan_spent_keep\"() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                          "  IF TG_OP <> 'INSERT' THEN\n    %1;\n  END IF;\n"
                          "  IF TG_OP <> 'DELETE' THEN\n    %2;\n  END IF;\n"
                          "  RETURN NULL;\nEND\n$$")
               .arg(taken, added);
    // The insert's trigger keeps the name of the one trigger earlier
    // versions had, which they look for: a console of an earlier version
    // sharing the database finds the charges kept and leaves them so.
    for (const auto &[name, event, tables] :
         { std::tuple { "keep", "INSERT", "NEW TABLE AS came" }, std::tuple { "delete", "DELETE", "OLD TABLE AS gone" },
           std::tuple { "update", "UPDATE", "OLD TABLE AS gone NEW TABLE AS came" } })
        out << QStringLiteral("CREATE TRIGGER \"huadan_spent_%1\" AFTER %2 ON \"huadan\" REFERENCING %3 FOR EACH"
                              " STATEMENT EXECUTE FUNCTION \"huadan_spent_keep\"()")
                   .arg(QLatin1String(name), QLatin1String(event), QLatin1String(tables));
    return out;
}

bool spentIsKept(Database &db)
{
    if (!hasTable(db, QString::fromLatin1(kSpentTable)))
        return false;
    const QString sql = db.isSqlite()
        ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'huadan_spent_%'")
        : QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE tgname IN ('huadan_spent_keep',"
                         " 'huadan_spent_delete', 'huadan_spent_update')");
    QSqlQuery q(db.connection());
    return db.run(q, sql) && q.next() && q.value(0).toInt() == 3;
}

// The totals and what keeps them, made anew from the stored records.
bool keepSpent(Database &db)
{
    QSqlQuery q(db.connection());
    QStringList drop;
    if (db.isSqlite())
        drop << QStringLiteral("DROP TRIGGER IF EXISTS \"huadan_spent_insert\"")
             << QStringLiteral("DROP TRIGGER IF EXISTS \"huadan_spent_delete\"")
             << QStringLiteral("DROP TRIGGER IF EXISTS \"huadan_spent_update\"");
    else
        drop << QStringLiteral("DROP FUNCTION IF EXISTS \"huadan_spent_keep\"() CASCADE");
    drop << QStringLiteral("DROP TABLE IF EXISTS \"huadan_spent\"");
    if (!db.runAll(drop + spentStatements(dialectOf(db))))
        return false;
    return db.run(q, QStringLiteral("INSERT INTO \"huadan_spent\" (\"calling\", \"spent\") SELECT \"calling\", "
                                    "sum(%1) FROM \"huadan\" WHERE \"calling\" IS NOT NULL GROUP BY \"calling\"")
                         .arg(kSpentFee.arg(QStringLiteral("\"huadan\""))));
}

// What the later versions added, where it is missing: a wake-up table
// re-created above has no key yet.
bool addMissingLaterParts(Database &db)
{
    QSqlQuery q(db.connection());
    if (!hasColumn(db, QStringLiteral("xiangling"), QStringLiteral("id")) && !keyWakeUpCalls(db))
        return false;
    if (version(db) >= 3 && !spentIsKept(db) && !keepSpent(db))
        return false;
    if (version(db) >= 6 && !hasView(db, QLatin1String(kHistoryView)) && !createHistoryView(db))
        return false;
    // Totals that lost a table or a trigger may have missed changes: they
    // are built afresh from the records.
    if (version(db) >= 8 && !missingRecordTotalsParts(db).isEmpty() && !buildRecordTotals(db))
        return false;
    return true;
}

// Version 6: settlement keeps what it takes out of huadan (the table itself
// and its index come with the missing tables above), and the summaries
// describe the calls that happened: removing records or caller-log rows no
// longer takes them out, while a changed record still moves them.
bool keepSettledRecords(Database &db)
{
    return createHistoryView(db) && replaceSummaryTriggers(db);
}

// Version 9: trunk occupancy summed to the second per quarter hour, with the
// most trunks busy at once, in place of the calls counted by the quarters
// they touched; the rankings' charges summed by year too, and on a server
// the summaries by day and month put in the order of their keys. A file
// whose summaries were built by an earlier step of this same opening has
// them already.
bool keepTrunkOccupancy(Database &db)
{
    if (hasTable(db, QStringLiteral("huadan_trunk_quarter")))
        return replaceSummaryTriggers(db);
    return buildYearAndTrunkSummaries(db) && orderSummaries(db);
}

// Version 10: the triggers mark the quarters a call changes, and the figures
// of those quarters and their blocks are worked out once per transaction
// (refreshTrunkFigures) instead of at every row. The figures the file holds
// are right as they are.
bool markTrunkQuarters(Database &db)
{
    if (!hasTable(db, QStringLiteral("huadan_trunk_quarter")))
        return true; // no trunk summaries to keep: the summaries' repair builds them whole
    QSqlQuery q(db.connection());
    return (hasTable(db, QStringLiteral("huadan_trunk_dirty"))
               || db.run(q, trunkMarksTableStatement(db.isSqlite() ? Dialect::Sqlite : Dialect::Postgres)))
        && replaceSummaryTriggers(db);
}

// Version 3: the record key index held an entry for every record without a
// key. Each extension's charges are kept summed (huadan_spent). (It also
// dropped the calling index, which version 5 brought back and version 11
// drops for good.)
bool trimRecordIndexes(Database &db)
{
    QSqlQuery q(db.connection());
    return !hasTable(db, QStringLiteral("huadan"))
        || (db.run(q, QStringLiteral("DROP INDEX IF EXISTS \"idx_huadan_recordkey\""))
            && db.run(q, recordKeyIndex(QString())) && keepSpent(db));
}

// Version 5: the charges are summed in huadan_spent, so nothing reads
// totalfee through an index any more, and an index ending in the charge put
// every new record at a random place among its extension's entries: with a
// long history each insert touched (and each checkpoint wrote) pages all
// over the index. (It also made the index on the extension alone, which
// version 11 drops: a file no longer builds it only to drop it.)
bool narrowCallingIndex(Database &db)
{
    QSqlQuery q(db.connection());
    return !hasTable(db, QStringLiteral("huadan"))
        || db.run(q, QStringLiteral("DROP INDEX IF EXISTS \"idx_huadan_calling_totalfee\""));
}

// Version 11: records by extension are found through the party index
// (ltrim(calling, '0'), endtime) and the charges read from huadan_spent, so
// nothing reads the index on the extension alone; each record added an entry
// to its extension's run of it, a page written per extension at every block
// of records once the history is long.
bool dropCallingIndex(Database &db)
{
    QSqlQuery q(db.connection());
    return db.run(q, QStringLiteral("DROP INDEX IF EXISTS \"idx_huadan_calling\""));
}

// Runs step in a transaction of its own.
bool inTransaction(Database &db, const std::function<bool(Database &)> &step)
{
    if (!db.transaction())
        return false;
    if (!step(db)) {
        db.rollback(); // keeps the step's own failure text unless the rollback fails too
        return false;
    }
    return db.commit();
}

// A seed value written into the creation script: the pre-filled rows are the
// console's own constants (numbers and short texts).
QString literal(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    default:
        break;
    }
    QString text = v.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The wake-up table as the latest version has it: keyed by "id".
QString createKeyedWakeUpTable(Dialect d)
{
    QStringList cols;
    cols << (d == Dialect::Sqlite ? QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT")
                                  : QStringLiteral("\"id\" BIGSERIAL PRIMARY KEY"));
    for (const Column &c : tableNamed("xiangling").columns)
        cols << columnDefinition(c, d);
    return QStringLiteral("CREATE TABLE \"xiangling\" (%1)").arg(cols.join(QStringLiteral(", ")));
}

QStringList indexNames(Database &db)
{
    QSqlQuery q(db.connection());
    const QString sql = db.isSqlite()
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
        : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
    QStringList out;
    if (db.run(q, sql))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

} // namespace

const std::vector<Table> &tables()
{
    static const std::vector<Table> t = buildTables();
    return t;
}

QStringList createStatements(Dialect dialect)
{
    QStringList out;
    for (const Table &t : tables())
        out << createTable(t, dialect);
    out << indexStatements(false);
    return out;
}

std::vector<Seed> seeds()
{
    std::vector<Seed> out;

    // Port N starts as extension 8000 + N, direct dialling, no rights, no limit.
    Seed yonghu { QStringLiteral("yonghu"), insertSql("yonghu",
                            { "part", "usernumber", "username", "password", "level", "levelb", "iszhibo", "wxfz",
                              "on", "iscityon", "ispasswordon", "yue", "limitmoney", "istefuquan",
                              "huchushixian" }),
                  {} };
    for (int p = 1; p <= 256; ++p)
        yonghu.rows.push_back(row({ p, 8000 + p, QString(), QString(), 0, 0, QStringLiteral("直拨"), 0, 0, 0, 0, 0,
                                    0, 0, 0 }));
    out.push_back(yonghu);

    // "0" stands for an empty field in the trunk grid.
    QStringList trkCols { "part", "xllb", "on", "jifeitype", "hurutype", "specgroup" };
    trkCols << numbered(QStringLiteral("xunizongji"), 1, 4) << QStringLiteral("fahaotype")
            << numbered(QStringLiteral("zx"), 1, 4);
    Seed trk { QStringLiteral("trk"), insertSql("trk", trkCols), {} };
    for (int p = 1; p <= 32; ++p) {
        QVariantList r { p, QStringLiteral("0"), QStringLiteral("开"), QStringLiteral("延时"),
                         QStringLiteral("电脑值班"), 0 };
        for (int i = 0; i < 9; ++i)
            r << QStringLiteral("0");
        trk.rows.push_back(r);
    }
    out.push_back(trk);

    QStringList fj = numbered(QStringLiteral("fj"), 1, 8);
    Seed dhfj { QStringLiteral("dhfj"), insertSql("dhfj", QStringList { "编号", "shuzi" } + fj), {} };
    for (int d = 1; d <= 9; ++d) {
        QVariantList r { d, QString::number(d) };
        for (int i = 0; i < 8; ++i)
            r << QStringLiteral("0");
        dhfj.rows.push_back(r);
    }
    out.push_back(dhfj);

    Seed zxfj { QStringLiteral("zxfj"), insertSql("zxfj", QStringList { "wx" } + fj), {} };
    for (int t = 1; t <= 32; ++t) {
        QVariantList r { twoDigits(t) };
        for (int i = 0; i < 8; ++i)
            r << QStringLiteral("0");
        zxfj.rows.push_back(r);
    }
    out.push_back(zxfj);

    Seed zhmy { QStringLiteral("zhmy"), insertSql("zhmy", { "zhanhao", "kaiguan" }), {} };
    for (int a = 1; a <= 99; ++a)
        zhmy.rows.push_back(row({ twoDigits(a), QStringLiteral("关") }));
    out.push_back(zhmy);
    return out;
}

const std::vector<Migration> &migrations()
{
    // Append new steps at the end with the next version number.
    static const std::vector<Migration> m {
        { 1, "tables, indexes and pre-filled rows", createBase },
        { 2, "wake-up call row key", addWakeUpKey },
        { 3, "record key index for keyed rows only, charges summed per extension",
          trimRecordIndexes },
        { 4, "traffic summaries kept by triggers", buildSummaries },
        { 5, "records by extension indexed on the extension alone", narrowCallingIndex },
        // Both tables are created with the missing ones before the steps run.
        { 6, "rejected exchange records, record lines owed", [](Database &) { return true; } },
        { 7, "settled records kept, summaries not reduced by removals", keepSettledRecords },
        { 8, "record totals by day and month, records indexed by party", buildRecordTotals },
        { 9, "trunk occupancy kept to the second by quarter hour, charges by year", keepTrunkOccupancy },
        { 10, "trunk occupancy worked out once per transaction", markTrunkQuarters },
        { 11, "records by extension found through the party index alone", dropCallingIndex },
    };
    return m;
}

QString schemaScript(DbConfig::Backend backend)
{
    const Dialect d = backend == DbConfig::Backend::Embedded ? Dialect::Sqlite : Dialect::Postgres;
    QStringList statements;
    for (const Table &t : tables())
        statements << (t.name == QLatin1String("xiangling") ? createKeyedWakeUpTable(d) : createTable(t, d));
    statements << historyViewStatement();
    statements << indexStatements(false);
    statements << spentStatements(d);
    // The traffic summaries and the triggers that keep them.
    statements << summaryStatements(d);
    // The stored records' totals, and the indexes the call-record window reads by.
    statements << recordTotalsStatements(d);
    // A server announces changes to the other desks.
    if (d == Dialect::Postgres)
        statements << changeNoticeStatements();
    for (const Seed &seed : seeds()) {
        // One INSERT of many rows: the statement's column list, every row's literals.
        const QString head = seed.sql.left(seed.sql.indexOf(QLatin1String(" VALUES")));
        QStringList rows;
        for (const QVariantList &r : seed.rows) {
            QStringList values;
            for (const QVariant &v : r)
                values << literal(v);
            rows << QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        statements << head + QStringLiteral(" VALUES\n") + rows.join(QStringLiteral(",\n"));
    }
    statements << QStringLiteral("CREATE TABLE \"schema_version\" (\"version\" INTEGER NOT NULL)")
               << QStringLiteral("INSERT INTO \"schema_version\" (\"version\") VALUES (%1)").arg(latestVersion());

    QString out = QStringLiteral("-- The console's database: tables, indexes and pre-filled rows.\n"
                                 "-- Generated from the console's schema; batches end at a line \"GO\".\n");
    for (const QString &sql : statements)
        out += sql + QStringLiteral("\nGO\n");
    return out;
}

QStringList missingParts(Database &db)
{
    QStringList missing;
    const bool server = !db.isSqlite();
    for (const Table &t : tables()) {
        if (!hasTable(db, t.name)) {
            missing << t.name;
            continue;
        }
        QStringList columns;
        for (const Column &c : t.columns)
            columns << c.name;
        if (t.name == QLatin1String("xiangling"))
            columns << QStringLiteral("id");
        if (server && isRowNumbered(t.name))
            columns << QStringLiteral("rowid");
        for (const QString &c : columns)
            if (!hasColumn(db, t.name, c))
                missing << t.name + QLatin1Char('.') + c;
    }
    const QStringList indexes = indexNames(db);
    QStringList wanted;
    for (const Index &i : kIndexes)
        wanted << QStringLiteral("idx_%1_%2").arg(QLatin1String(i.table), QLatin1String(i.column));
    wanted << QStringLiteral("idx_huadan_recordkey");
    if (!spentIsKept(db))
        missing << QString::fromLatin1(kSpentTable);
    for (const QString &i : wanted)
        if (!indexes.contains(i, Qt::CaseInsensitive))
            missing << i;
    if (!hasView(db, QLatin1String(kHistoryView)))
        missing << QLatin1String(kHistoryView);
    // The traffic summaries and their triggers.
    missing << missingSummaryParts(db);
    missing << missingRecordTotalsParts(db);
    missing << missingChangeNotices(db);
    if (version(db) < latestVersion())
        missing << QStringLiteral("schema_version");
    return missing;
}

int latestVersion()
{
    return migrations().back().version;
}

int version(Database &db)
{
    if (!hasTable(db, QStringLiteral("schema_version")))
        return 0;
    QSqlQuery q(db.connection());
    if (!db.run(q, QStringLiteral("SELECT MAX(\"version\") FROM \"schema_version\"")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool ensure(Database &db)
{
    QSqlQuery q(db.connection());
    if (!hasTable(db, QStringLiteral("schema_version"))) {
        const QStringList present = db.connection().tables();
        int ours = 0;
        for (const Table &t : tables())
            ours += present.contains(t.name, Qt::CaseInsensitive) ? 1 : 0;
        // Tables, but none of ours: another program's database. Adding ours
        // beside its own would only hide the mistake.
        if (!present.isEmpty() && ours == 0)
            return db.fail(QStringLiteral("不是本系统的数据库（没有本系统的任何表）：")
                           + db.connection().databaseName());
        if (!db.run(q, QStringLiteral("CREATE TABLE \"schema_version\" (\"version\" INTEGER NOT NULL)"))
            || !db.run(q, QStringLiteral("INSERT INTO \"schema_version\" (\"version\") VALUES (?)"),
                       { ours > 0 ? 1 : 0 }))
            return false;
    }
    q = QSqlQuery();
    const int current = version(db);
    if (current >= 1 && !inTransaction(db, addMissingTablesAndColumns))
        return false;
    for (const Migration &m : migrations()) {
        if (m.version <= current)
            continue;
        const bool done = inTransaction(db, [&m](Database &d) {
            QSqlQuery record(d.connection());
            return m.apply(d)
                && d.run(record, QStringLiteral("UPDATE \"schema_version\" SET \"version\" = ?"), { m.version });
        });
        if (!done)
            return false;
    }
    if (current >= 2 && !inTransaction(db, addMissingLaterParts))
        return false;
    // Summaries that lost a table or a trigger may have missed changes: they
    // are built afresh from the rows.
    if (current >= 4 && !missingSummaryParts(db).isEmpty() && !inTransaction(db, buildSummaries))
        return false;
    // A server that lacks the change notices (made by an older console, or
    // restored from an archive) gets them. A user who may not make them
    // still works: the other desks' changes then show at the next reload.
    if (!missingChangeNotices(db).isEmpty() && !inTransaction(db, createChangeNotices))
        WriteErrorLog(QStringLiteral("change notices not made: ") + db.lastError());
    return true;
}

} // namespace pbx::schema
