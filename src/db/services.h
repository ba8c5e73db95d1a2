#pragma once

#include "db/database.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>

namespace pbx {

// The database routines every window and handler uses, on the shared
// connection (Database::shared()) unless told otherwise. Values from users,
// files and the exchange travel in params and are bound, never spliced.

// Opens (creating when missing) "switch.mdb" in the program folder. On failure
// the driver's text goes to the error log and false is returned.
bool ConnectDatabase(Database &db = Database::shared());
// Opens the backend cfg names (Database::open); a failure is logged the same way.
bool ConnectDatabase(const DbConfig &cfg, Database &db = Database::shared());

// Why a connection to cfg failed, for a person: where it went (the file, or
// server/database) and the driver's reason (error), and for the embedded
// file a program folder that cannot be written.
QString connectionFailureText(const DbConfig &cfg, const QString &error);

// Runs sql on query. A statement of blanks only returns false and leaves the
// query untouched; a failure is logged and returns false.
bool OpenQuery(const QString &sql, QSqlQuery &query, const QVariantList &params = {});

// Runs the statement (surrounding blanks removed) on command; blank → false,
// failure logged → false.
bool ExecCommand(const QString &sql, QSqlQuery &command, const QVariantList &params = {});

// ExecCommand on a command of the shared connection.
bool ExecSql(const QString &sql, const QVariantList &params = {});

// Runs sql on query as a query (execute false) or statement (execute true).
// Only an empty statement is refused; a failure is not logged.
bool RunSql(const QString &sql, QSqlQuery &query, bool execute = false, const QVariantList &params = {});

// A new query on the shared connection, already run through OpenQuery when sql
// is not empty (a failed run leaves it inactive). The caller owns it.
std::unique_ptr<QSqlQuery> NewQuery(const QString &sql = QString(), const QVariantList &params = {});

} // namespace pbx
