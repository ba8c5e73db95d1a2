#pragma once

#include <QSqlDatabase>
#include <QString>

namespace pbx {

// Where the console keeps its data: the embedded SQLite file switch.mdb in the
// program folder (one desk), or a PostgreSQL database that several consoles
// share.
struct DbConfig {
    enum class Backend { Embedded, Postgres };
    Backend backend = Backend::Embedded;
    QString host; // PostgreSQL host ("" = local default); ignored for Embedded
    int port = 5432; // 0 when the [DB] value named no usable port
    QString database; // PostgreSQL database name
    QString user;
    QString password;
    bool isEmbedded() const { return backend == Backend::Embedded; }
    // The server as [DB] ServerName writes it: "host", "host:port" when the
    // port is not 5432, "." for the local default, "[v6]" for an IPv6 host.
    QString serverName() const;
    // The backend the [DB] values choose (ServerName "host[:port]", DataBaseName, DBUser, DBPassword).
    static DbConfig fromDbValues(
        const QString& serverName, const QString& dataBaseName, const QString& user, const QString& password);
    static DbConfig fromSettings(); // the [DB] section of CommConfig.ini
};

// A PostgreSQL database name we accept: letters, digits, underscore, not starting with a digit, 1..63 chars.
bool isValidDatabaseName(const QString& name);

// Adds (does not open) a QPSQL connection named connectionName for cfg; database, when not empty, replaces
// cfg.database (e.g. "postgres" for catalogue work). Sets a connect timeout of a few seconds.
QSqlDatabase addServerConnection(
    const DbConfig& cfg, const QString& connectionName, const QString& database = {});

} // namespace pbx
