#include "dbconfig.h"

#include "core/settings.h"

#include <QRegularExpression>

namespace pbx {

namespace {

// Names that mean "this machine" in the [DB] section; start-up itself writes ".".
bool isLocalName(const QString& server)
{
    return server == QLatin1String(".") || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
        || server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// Splits "host[:port]" ("[v6]:port" for an IPv6 address). A port that is not
// a number from 1 to 65535 gives 0, which no connection accepts.
void splitHostPort(const QString& server, QString& host, int& port)
{
    host = server;
    QString portText;
    if (server.startsWith(QLatin1Char('['))) {
        const int close = server.indexOf(QLatin1Char(']'));
        if (close > 0) {
            host = server.mid(1, close - 1);
            const QString rest = server.mid(close + 1);
            if (rest.startsWith(QLatin1Char(':')))
                portText = rest.mid(1);
            else if (!rest.isEmpty())
                port = 0;
        }
    } else if (server.count(QLatin1Char(':')) == 1) {
        const int colon = server.indexOf(QLatin1Char(':'));
        host = server.left(colon);
        portText = server.mid(colon + 1);
    }
    if (!portText.isNull()) {
        bool ok = false;
        const int p = portText.trimmed().toInt(&ok);
        port = ok && p > 0 && p <= 65535 ? p : 0;
    }
    // "." and "(local)" name the local server: libpq's default (its socket).
    if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        host.clear();
}

} // namespace

DbConfig DbConfig::fromDbValues(
    const QString& serverName, const QString& dataBaseName, const QString& user, const QString& password)
{
    DbConfig cfg;
    const QString server = serverName.trimmed();
    const QString database = dataBaseName.trimmed();
    // Start-up writes ".", "switch.mdb": the embedded file, as before.
    const bool namesEmbeddedFile = database.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive);
    if (server.isEmpty() || (isLocalName(server) && (database.isEmpty() || namesEmbeddedFile))) {
        cfg.backend = Backend::Embedded;
        return cfg;
    }
    cfg.backend = Backend::Postgres;
    splitHostPort(server, cfg.host, cfg.port);
    cfg.database = database;
    cfg.user = user.trimmed();
    cfg.password = password;
    return cfg;
}

QString DbConfig::serverName() const
{
    QString server = host.isEmpty() ? QStringLiteral(".") : host;
    if (server.contains(QLatin1Char(':')))
        server = QLatin1Char('[') + server + QLatin1Char(']');
    if (port != 5432)
        server += QLatin1Char(':') + QString::number(port);
    return server;
}

DbConfig DbConfig::fromSettings()
{
    Settings s;
    return fromDbValues(s.dbServerName(), s.dbDataBaseName(), s.dbUser(), s.dbPassword());
}

bool isValidDatabaseName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

QSqlDatabase addServerConnection(const DbConfig& cfg, const QString& connectionName, const QString& database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!cfg.host.isEmpty())
        db.setHostName(cfg.host);
    db.setPort(cfg.port);
    db.setDatabaseName(database.isEmpty() ? cfg.database : database);
    db.setUserName(cfg.user);
    db.setPassword(cfg.password);
    // A server that does not answer must not hold start-up for long.
    db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=pbxconsole"));
    return db;
}

} // namespace pbx
