#pragma once

#include "db/dbconfig.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace pbx {

// A connection of its own to one database of a PostgreSQL server, removed
// again when it goes out of scope. Catalogue work (CREATE and DROP DATABASE,
// pg_database) goes through the server's "postgres" database.
class ServerConnection
{
public:
    ServerConnection(const DbConfig &cfg, const QString &database);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // Opens the connection; false with error() when it cannot.
    bool open();
    QSqlDatabase db() const;
    QString error() const { return m_error; }

    // Runs a statement with bound values; false with error() on failure.
    bool exec(const QString &sql, const QVariantList &params = {});
    // Whether the server has a database called name (the name is bound).
    // When the catalogue cannot be read, *failed is set and error() says why.
    bool databaseExists(const QString &name, bool *failed);
    // The name quoted as an identifier by the driver.
    QString quoted(const QString &name) const;

    void close();

private:
    QString m_name;
    QString m_error;
    bool m_usablePort;
};

} // namespace pbx
