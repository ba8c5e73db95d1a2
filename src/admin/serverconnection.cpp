/*
 * Wraps one named Qt SQL connection to a PostgreSQL server for the lifetime of an object. The
 * constructor only registers the connection; open must succeed before exec or databaseExists can
 * work, and a failing call leaves its text in m_error. That text is not cleared by a later
 * success.
 */
#include "admin/serverconnection.h"

#include "db/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace pbx {

// A fresh UUID in the name keeps two objects alive at once from sharing or replacing each other's
// connection.
ServerConnection::ServerConnection(const DbConfig &cfg, const QString &database)
    : m_name(QStringLiteral("server-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_usablePort(cfg.port > 0)
{
    addServerConnection(cfg, m_name, database);
}

ServerConnection::~ServerConnection()
{
    close();
    // Qt wants no QSqlDatabase handle left at removal; the one in close has gone out of scope by
    // now.
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase ServerConnection::db() const
{
    // The false fetches the handle without opening it.
    return QSqlDatabase::database(m_name, false);
}

bool ServerConnection::open()
{
    if (!m_usablePort) {
        m_error = QStringLiteral("服务器端口无效");
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isValid()) {
        m_error = QStringLiteral("PostgreSQL driver not available");
        return false;
    }
    if (d.isOpen() || d.open())
        return true;
    m_error = d.lastError().text();
    return false;
}

void ServerConnection::close()
{
    QSqlDatabase d = db();
    if (d.isOpen())
        d.close();
}

bool ServerConnection::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db());
    if (runQuery(q, sql, params))
        return true;
    m_error = q.lastError().text();
    return false;
}

bool ServerConnection::databaseExists(const QString &name, bool *failed)
{
    QSqlQuery q(db());
    *failed = !runQuery(q, QStringLiteral("SELECT datname FROM pg_database WHERE datname = ?"), { name });
    if (*failed) {
        m_error = q.lastError().text();
        return false;
    }
    return q.next();
}

QString ServerConnection::quoted(const QString &name) const
{
    const QSqlDatabase d = db();
    return d.driver() ? d.driver()->escapeIdentifier(name, QSqlDriver::TableName)
                      : QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace pbx
