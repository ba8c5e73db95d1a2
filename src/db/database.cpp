#include "database.h"

#include "core/errorlog.h"
#include "core/programfolder.h"
#include "schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimeZone>

#include <sqlite3.h>

#include <atomic>

namespace pbx {

namespace {
const char *const kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

// SQLite takes a double-quoted name it cannot resolve for a string literal,
// so a missing column "password" would read as the text 'password'. With
// that leniency off, a double-quoted name is a name on SQLite as on
// PostgreSQL, and a missing one fails the statement.
void strictDoubleQuotes(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
    if (!h)
        return;
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

// The tables whose rows the record path keeps in memory.
struct Watched {
    const char *table;
    std::atomic<quint64> changes;
};
Watched g_watched[] = { { "huadan", { 0 } }, { "telecode", { 0 } }, { "jieri", { 0 } } };

bool isQuery(QStringView sql)
{
    return sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
}

// A statement that may change a watched table: not a query, and naming it.
void noteChanges(const QString &sql)
{
    const QStringView s = QStringView(sql).trimmed();
    if (isQuery(s) || s.startsWith(QLatin1String("pragma"), Qt::CaseInsensitive))
        return;
    for (Watched &w : g_watched)
        if (s.contains(QLatin1String(w.table), Qt::CaseInsensitive))
            ++w.changes;
}

// The most statements exec() keeps prepared.
constexpr int kExecKept = 64;

// The most damage lines quoted in the reason.
constexpr int kDamageLines = 3;
bool bindAndExec(QSqlQuery &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, bindValue(params.at(i)));
    return q.exec();
}
} // namespace

QString errorText(const QSqlError &error)
{
    return error.text().simplified();
}

quint64 tableChanges(const char *table)
{
    for (const Watched &w : g_watched)
        if (qstrcmp(w.table, table) == 0)
            return w.changes.load();
    return 0;
}

QVariant bindValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QLatin1String(kDateTimeFormat));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value;
    }
}

Database::Database(QString connectionName)
    : m_name(std::move(connectionName))
{
}

Database::~Database()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

Database &Database::shared()
{
    // Never destroyed: Qt's driver registry is gone by the time static objects
    // die. The connection is closed when the application object goes away.
    static Database *db = [] {
        qAddPostRoutine([] { Database::shared().close(); });
        return new Database(QString::fromLatin1(QSqlDatabase::defaultConnection));
    }();
    return *db;
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && connection().isOpen();
}

bool Database::isSqlite() const
{
    return connection().driverName() == QLatin1String("QSQLITE");
}

bool Database::fail(const QString &text)
{
    m_lastError = text;
    return false;
}

bool Database::open(const QString &file)
{
    close();
    // The connection may have been a server one: a name keeps its driver.
    if (QSqlDatabase::contains(m_name) && connection().driverName() != QLatin1String("QSQLITE"))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? connection()
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!db.isValid())
        return fail(QStringLiteral("SQLite driver not available"));
    db.setDatabaseName(file);
    // Another program may hold the file briefly (a backup copy); wait for it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(errorText(db.lastError()));

    strictDoubleQuotes(db);

    // Call records must survive a power cut in the hotel's back office.
    QSqlQuery q(db);
    // The default page cache (2 MB) cannot hold the upper levels of the
    // huadan indexes once a year of records is stored: every insert and
    // deposit sum would read them back from the file.
    // A record's insert runs the summary triggers, which write to several
    // tables: SQLite keeps the pages they change in a statement journal, and
    // with temporary files on disk one that outgrows 64 kB goes to a file,
    // written for every record. In memory it costs a few pages (large sorts
    // still spill to files).
    // Every record adds an entry to its extension's run of the calling index:
    // with a year of records the 256 runs lie on hundreds of pages, each
    // written to the log again by every block of records. Copying the log
    // back into the file every 10,000 pages (40 MB) rather than every 1,000
    // copies each of those pages once per ten times as many records.
    if (!checkIntegrity() || !run(q, QStringLiteral("PRAGMA journal_mode=WAL"))
        || !run(q, QStringLiteral("PRAGMA synchronous=FULL")) || !run(q, QStringLiteral("PRAGMA cache_size=-32768"))
        || !run(q, QStringLiteral("PRAGMA temp_store=MEMORY"))
        || !run(q, QStringLiteral("PRAGMA wal_autocheckpoint=10000"))
        || !schema::ensure(*this)) {
        const QString why = m_lastError;
        q = QSqlQuery();
        close();
        return fail(why);
    }
    m_lastError.clear();
    m_config = DbConfig();
    return true;
}

bool Database::open(const DbConfig &cfg)
{
    if (cfg.isEmbedded())
        return open(ProgramFolder::file(QStringLiteral("switch.mdb")));
    close();
    if (!isValidDatabaseName(cfg.database))
        return fail(QStringLiteral("数据库名称无效：") + cfg.database);
    if (cfg.port <= 0)
        return fail(QStringLiteral("服务器端口无效"));
    // The connection may have been an SQLite one: a name keeps its driver.
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = addServerConnection(cfg, m_name);
    if (!db.isValid())
        return fail(QStringLiteral("PostgreSQL driver not available"));
    if (!db.open())
        return fail(errorText(db.lastError()));

    // The server's notices ("already exists, skipping") are no news here.
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SET client_min_messages TO warning"))) {
        const QString why = m_lastError;
        q = QSqlQuery();
        close();
        return fail(why);
    }
    // Column defaults stamp the local time ("now"): the server's session
    // clock follows the zone of this console. A zone the server does not
    // know leaves the server's own.
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    if (!zone.isEmpty() && !run(q, QStringLiteral("SELECT set_config('TimeZone', ?, false)"), { zone }))
        WriteErrorLog(m_lastError);
    if (!schema::ensure(*this)) {
        const QString why = m_lastError;
        q = QSqlQuery();
        close();
        return fail(why);
    }
    m_lastError.clear();
    m_config = cfg;
    return true;
}

bool Database::checkIntegrity()
{
    // A damaged page found now is one clear report at start-up instead of a
    // failed insert on every later call record.
    QSqlQuery q(connection());
    if (!run(q, QStringLiteral("PRAGMA quick_check")))
        return false;
    QStringList damage;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line == QLatin1String("ok"))
            continue;
        if (damage.size() < kDamageLines)
            damage << line;
        else
            break;
    }
    if (damage.isEmpty())
        return true;
    return fail(QStringLiteral("数据库文件已损坏：") + damage.join(QStringLiteral("; ")));
}

void Database::dropCached()
{
    for (const auto &q : std::as_const(m_cached))
        q->finish();
    m_cached.clear();
    m_execKept.clear();
}

void Database::close()
{
    for (Watched &w : g_watched)
        ++w.changes;
    dropCached();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = connection();
        if (db.isOpen())
            db.close();
    }
}

bool runQuery(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    noteChanges(sql);
    if (params.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : params)
        q.addBindValue(bindValue(v));
    return q.exec();
}

bool Database::run(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    return runQuery(q, sql, params) || fail(errorText(q.lastError()));
}

bool Database::exec(const QString &sql, const QVariantList &params)
{
    if (sql.trimmed().isEmpty())
        return fail(QStringLiteral("empty statement"));
    // A text without values runs as it stands (on PostgreSQL it may hold
    // several statements, which a prepared one may not); a query run here is
    // not kept (a kept one could come to give other columns after a change
    // of the schema).
    if (params.isEmpty() || isQuery(sql)) {
        QSqlQuery q(connection());
        if (run(q, sql, params))
            return true;
        WriteErrorLog(m_lastError);
        return false;
    }
    noteChanges(sql);
    std::shared_ptr<QSqlQuery> q = m_execKept.value(sql);
    // Values left bound from the last run must never stand in for missing
    // ones: a different count is prepared afresh and fails as it always did.
    if (q && q->boundValues().size() != params.size())
        q.reset();
    const bool fresh = !q;
    if (fresh) {
        q = std::make_shared<QSqlQuery>(connection());
        q->setForwardOnly(true);
    }
    const bool ok = (!fresh || q->prepare(sql)) && bindAndExec(*q, params);
    if (!ok)
        fail(errorText(q->lastError()));
    // Nothing stays open between runs.
    q->finish();
    if (!ok) {
        // Prepared again next time: the failure may have been the statement's.
        m_execKept.remove(sql);
        WriteErrorLog(m_lastError);
        return false;
    }
    if (fresh) {
        if (m_execKept.size() >= kExecKept)
            m_execKept.clear();
        m_execKept.insert(sql, q);
    }
    return true;
}

std::optional<QSqlQuery> Database::query(const QString &sql, const QVariantList &params)
{
    if (sql.trimmed().isEmpty()) {
        fail(QStringLiteral("empty statement"));
        return std::nullopt;
    }
    QSqlQuery q(connection());
    if (run(q, sql, params))
        return q;
    WriteErrorLog(m_lastError);
    return std::nullopt;
}

QSqlQuery *Database::cachedRun(const QString &sql, const QVariantList &params, QSqlError *error)
{
    std::shared_ptr<QSqlQuery> q = m_cached.value(sql);
    const bool fresh = !q;
    if (fresh) {
        q = std::make_shared<QSqlQuery>(connection());
        q->setForwardOnly(true);
    }
    if ((fresh && !q->prepare(sql)) || !bindAndExec(*q, params)) {
        if (error)
            *error = q->lastError();
        fail(q->lastError().text());
        q->finish();
        // Prepared again next time: the statement may have been made for a
        // connection that has been closed and opened since.
        m_cached.remove(sql);
        return nullptr;
    }
    if (fresh)
        m_cached.insert(sql, q);
    return q.get();
}

QSqlQuery *Database::cached(const QString &sql, const QVariantList &params)
{
    QSqlQuery *q = cachedRun(sql, params);
    if (!q)
        WriteErrorLog(m_lastError);
    return q;
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    auto q = query(sql, params);
    if (q && q->next())
        return q->value(0);
    return QVariant();
}

bool Database::transaction()
{
    return connection().transaction() || fail(errorText(connection().lastError()));
}

bool Database::commit()
{
    return connection().commit() || fail(errorText(connection().lastError()));
}

bool Database::rollback()
{
    return connection().rollback() || fail(errorText(connection().lastError()));
}

qlonglong Database::lastSettledRow(const QString &table)
{
    const QString sql = QStringLiteral("SELECT max(rowid) FROM %1").arg(name(table));
    QSqlQuery q(connection());
    if (isSqlite())
        return run(q, sql) && q.next() ? q.value(0).toLongLong() : -1;
    // A row number is drawn when an insert runs, but the row shows only at
    // its commit: a lower number may still be on its way when a higher one
    // is visible. The SHARE lock waits for every inserting transaction.
    const bool own = transaction();
    qlonglong last = -1;
    if (run(q, QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(name(table))) && run(q, sql) && q.next())
        last = q.value(0).toLongLong();
    q = QSqlQuery();
    if (own && !(last >= 0 ? commit() : rollback()))
        last = -1;
    if (last < 0)
        WriteErrorLog(m_lastError);
    return last;
}

QString Database::name(const QString &identifier) const
{
    const QSqlDatabase db = connection();
    if (db.driver())
        return db.driver()->escapeIdentifier(identifier, QSqlDriver::FieldName);
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace pbx
