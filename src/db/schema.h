#pragma once

#include "db/dbconfig.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

namespace pbx {

class Database;

// Every table and column the console keeps, in one place. Names are lower
// case; the DDL quotes every name so keyword columns ("on", "level") and the
// Chinese column "编号" need no special care.
//
// Types: whole numbers INTEGER; texts TEXT; truth values INTEGER (0 false,
// anything else true; the console writes -1 for true, so test "<> 0");
// money NUMERIC with four decimals (on SQLite the value is kept as a REAL, so
// readers round amounts to four decimals); date-times "yyyy-MM-dd HH:mm:ss"
// texts on both engines, so that bound times compare and sort alike.
// On PostgreSQL the tables whose rows are ordered by insertion (huadan,
// telecode, jieri) also carry a "rowid" column numbered on insertion, so
// statements that use SQLite's rowid run unchanged there.
namespace schema {

enum class Dialect { Sqlite, Postgres };
enum class Type { Int, Text, Flag, Money, DateTime };

struct Column {
    QString name;
    Type type;
    // SQL literal of the default, "now" for the insertion time, or nullptr.
    const char *defaultValue = nullptr;
};

struct Table {
    QString name;
    std::vector<Column> columns;
};

const std::vector<Table> &tables();

// Settlement moves call records from huadan into this table (huadan's
// columns, then "settledat" and "settledby"); the view holds both, every
// call record there is, with huadan's columns.
inline const char *const kSettledTable = "huadan_settled";
inline const char *const kHistoryView = "huadan_history";

// CREATE TABLE and CREATE INDEX statements of the first schema version.
QStringList createStatements(Dialect dialect);

// Rows that exist from the database's creation: one statement, many rows.
struct Seed {
    QString table;
    QString sql;
    std::vector<QVariantList> rows;
};
std::vector<Seed> seeds();

// A step that upgrades the schema by one version. Version 1 creates the
// tables and their pre-filled rows. Steps run in a transaction each and record
// their version in schema_version.
struct Migration {
    int version;
    const char *what;
    std::function<bool(Database &)> apply;
};
const std::vector<Migration> &migrations();
int latestVersion();

// Brings the database to the latest version: an empty database gets every
// table; a database that has some of the tables but no version record (an
// imported one) counts as version 1. Tables and columns missing from a
// database of version 1 or later are created (missing tables with their
// pre-filled rows); a database with tables but none of ours is refused.
// Returns false (with db.lastError()) on failure.
bool ensure(Database &db);
// The recorded version, 0 when none.
int version(Database &db);

// What the database lacks of the latest schema: "table", "table.column",
// index names, "schema_version" when the recorded version is older. Empty
// for a complete database.
QStringList missingParts(Database &db);

// The creation script "dbsql.bpl" for the backend: the latest schema's
// tables, indexes and pre-filled rows and its version record, one statement
// per batch, each batch ended by a line "GO".
QString schemaScript(DbConfig::Backend backend);

} // namespace schema
} // namespace pbx
