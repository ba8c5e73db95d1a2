#include "database.h"

#include "core/errorlog.h"
#include "core/programfolder.h"
#include "longwrite.h"
#include "schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimeZone>
#include <QUuid>

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void noteTableChanged(const QString &table)
{
    for (Watched &w : g_watched)
        if (table == QLatin1String(w.table))
            ++w.changes;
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
    if (!openSqlite(file))
        return false;
    QSqlQuery q(connection());
    if (!checkIntegrity() || !configureSqlite() || !schema::ensure(*this)) {
        const QString why = m_lastError;
        q = QSqlQuery();
        close();
        return fail(why);
    }
    m_lastError.clear();
    m_config = DbConfig();
    m_file = file;
    // The records are for the owner of the program folder only; SQLite
    // gives its files the mode of the database file.
    for (const char *suffix : { "", "-wal", "-shm" })
        restrictToOwner(file + QLatin1String(suffix));
    setConnected(true);
    return true;
}

bool Database::openSqlite(const QString &file)
{
    // The connection may have been a server one: a name keeps its driver.
    if (QSqlDatabase::contains(m_name) && connection().driverName() != QLatin1String("QSQLITE"))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? connection()
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!db.isValid())
        return fail(QStringLiteral("SQLite driver not available"));
    db.setDatabaseName(file);
    // Another program may hold the file briefly (a backup copy); wait for it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DefaultBusyMs));
    if (!db.open())
        return fail(errorText(db.lastError()));
    strictDoubleQuotes(db);
    return true;
}

bool Database::configureSqlite()
{
    // Call records must survive a power cut in the hotel's back office.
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
    QSqlQuery q(connection());
    return run(q, QStringLiteral("PRAGMA journal_mode=WAL")) && run(q, QStringLiteral("PRAGMA synchronous=FULL"))
        && run(q, QStringLiteral("PRAGMA cache_size=-32768")) && run(q, QStringLiteral("PRAGMA temp_store=MEMORY"))
        && run(q, QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(AutoCheckpointPages));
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
    if (!openServer(cfg))
        return false;
    QSqlQuery q(connection());
    if (!configureServer() || !schema::ensure(*this)) {
        const QString why = m_lastError;
        q = QSqlQuery();
        close();
        return fail(why);
    }
    m_lastError.clear();
    m_config = cfg;
    m_file.clear();
    setConnected(true);
    return true;
}

bool Database::openBeside(const DbConfig &cfg)
{
    close();
    const QString file = cfg.isEmbedded() ? ProgramFolder::file(QStringLiteral("switch.mdb")) : QString();
    const bool ok = cfg.isEmbedded() ? openSqlite(file) && configureSqlite()
                                     : cfg.port > 0 && openServer(cfg) && configureServer();
    if (!ok) {
        const QString why = m_lastError;
        close();
        return fail(why.isEmpty() ? QStringLiteral("服务器端口无效") : why);
    }
    m_lastError.clear();
    m_config = cfg;
    m_file = file;
    setConnected(true);
    return true;
}

bool Database::openServer(const DbConfig &cfg)
{
    // The connection may have been an SQLite one: a name keeps its driver.
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = addServerConnection(cfg, m_name);
    if (!db.isValid())
        return fail(QStringLiteral("PostgreSQL driver not available"));
    if (!db.open())
        return fail(errorText(db.lastError()));
    return true;
}

bool Database::configureServer()
{
    // The server's notices ("already exists, skipping") are no news here.
    QSqlQuery q(connection());
    if (!run(q, QStringLiteral("SET client_min_messages TO warning")))
        return false;
    // Column defaults stamp the local time ("now"): the server's session
    // clock follows the zone of this console. A zone the server does not
    // know leaves the server's own.
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    if (!zone.isEmpty() && !run(q, QStringLiteral("SELECT set_config('TimeZone', ?, false)"), { zone }))
        WriteErrorLog(m_lastError);
    // The change notices name this desk, so its own changes are told apart.
    if (!run(q, QStringLiteral("SELECT set_config('pbx.desk', ?, false)"), { deskId() }))
        WriteErrorLog(m_lastError);
    return true;
}

QString Database::deskId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

int Database::addOpenedListener(std::function<void()> listener)
{
    const int id = ++m_nextListener;
    m_openedListeners.emplace_back(id, std::move(listener));
    return id;
}

void Database::removeOpenedListener(int id)
{
    m_openedListeners.erase(std::remove_if(m_openedListeners.begin(), m_openedListeners.end(),
                                           [id](const auto &l) { return l.first == id; }),
                            m_openedListeners.end());
}

void Database::setConnected(bool connected, const QString &reason)
{
    if (connected) {
        m_reconnectMs = FirstReconnectMs;
        const bool was = m_lost;
        m_lost = false;
        m_lostReason.clear();
        if (was) {
            WriteErrorLog(QStringLiteral("database connection restored"));
            if (m_observer)
                m_observer(true, QString());
        }
        // A listener may remove itself (or another) while it is told.
        const auto listeners = m_openedListeners;
        for (const auto &l : listeners)
            l.second();
        return;
    }
    const bool was = m_lost;
    m_lost = true;
    m_lostReason = reason;
    if (!was) {
        m_reconnectMs = FirstReconnectMs;
        m_nextAttempt = QDeadlineTimer(m_reconnectMs);
        WriteErrorLog(QStringLiteral("database connection lost: ") + reason);
        if (m_observer)
            m_observer(false, reason);
    }
}

int Database::msUntilReconnect() const
{
    if (!m_lost)
        return 0;
    return int(std::max<qint64>(0, m_nextAttempt.remainingTime()));
}

bool Database::reconnect()
{
    const bool server = !m_config.isEmbedded();
    if (!server && m_file.isEmpty())
        return fail(QStringLiteral("database not open"));
    // Only the connection changes: what the record path keeps in memory
    // from the tables stays good.
    dropCached();
    const QString file = m_file;
    const DbConfig cfg = m_config;
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = connection();
        if (db.isOpen())
            db.close();
    }
    const bool ok = server ? (openServer(cfg) && configureServer()) : (openSqlite(file) && configureSqlite());
    if (!ok) {
        // Every failed attempt waits twice as long before the next, up to
        // half a minute: a server that stays down is not asked in a loop.
        const QString why = m_lastError;
        if (m_lost) {
            m_reconnectMs = std::min(m_reconnectMs * 2, MaxReconnectMs);
            m_lostReason = why;
        } else {
            setConnected(false, why);
        }
        m_nextAttempt = QDeadlineTimer(m_reconnectMs);
        return false;
    }
    m_lastError.clear();
    setConnected(true);
    return true;
}

bool Database::ready()
{
    if (!m_lost)
        return true;
    if (m_nextAttempt.hasExpired() && reconnect())
        return true;
    return fail(QStringLiteral("数据库连接中断：") + m_lostReason);
}

bool isConnectionError(const QSqlError &error)
{
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // PostgreSQL's SQLSTATE: class 08 is a connection exception; 57P01-03
    // a server shutting down or starting.
    const QString code = error.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03");
}

void Database::noteFailure(const QSqlError &error)
{
    if (m_lost || !QSqlDatabase::contains(m_name) || isSqlite())
        return;
    bool lost = isConnectionError(error) || !connection().isOpen();
    if (!lost && error.nativeErrorCode().isEmpty()) {
        // A connection the server closed fails without a code: one trivial
        // statement tells a dead connection from a failed one.
        QSqlQuery probe(connection());
        lost = !probe.exec(QStringLiteral("SELECT 1"))
            && (probe.lastError().nativeErrorCode().isEmpty() || isConnectionError(probe.lastError()));
    }
    if (!lost)
        return;
    const QString why = errorText(error);
    setConnected(false, why.isEmpty() ? QStringLiteral("连接已断开") : why);
}

bool Database::isReadOnly() const
{
    if (!isOpen() || !isSqlite())
        return false;
    const QVariant handle = connection().driver() ? connection().driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
        if (h && sqlite3_db_readonly(h, "main") == 1)
            return true;
    }
    // The file may have been opened for writing and yet refuse it (a file
    // without write permission is opened all the same).
    return !m_file.isEmpty() && ::access(QFile::encodeName(m_file).constData(), W_OK) != 0;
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

bool Database::openLike(const Database& other)
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    // Cloning by name may be done from any thread; the clone belongs to this
    // one. (other's connection itself may not be touched from here.)
    QSqlDatabase db = QSqlDatabase::cloneDatabase(other.m_name, m_name);
    if (!db.isValid() || db.databaseName().isEmpty())
        return fail(QStringLiteral("database not open"));
    if (!db.open())
        return fail(errorText(db.lastError()));
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    if (sqlite)
        strictDoubleQuotes(db);
    if (!(sqlite ? configureSqlite() : configureServer())) {
        const QString why = m_lastError;
        close();
        return fail(why);
    }
    m_lastError.clear();
    m_config = other.m_config;
    m_file = other.m_file;
    setConnected(true);
    return true;
}

void Database::setLockWait(int ms)
{
    if (!isOpen())
        return;
    QSqlQuery q(connection());
    if (isSqlite())
        run(q, QStringLiteral("PRAGMA busy_timeout = %1").arg(ms < 0 ? DefaultBusyMs : ms));
    else
        run(q, QStringLiteral("SET lock_timeout = %1").arg(std::max(ms, 0)));
}

bool Database::runAll(const QStringList &statements)
{
    QSqlQuery q(connection());
    for (const QString &sql : statements)
        if (!run(q, sql))
            return false;
    return true;
}

void Database::setAutoCheckpoint(bool on)
{
    if (!isOpen() || !isSqlite())
        return;
    QSqlQuery q(connection());
    run(q, QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(on ? AutoCheckpointPages : 0));
}

void Database::close()
{
    // A checkpoint on a connection of its own may still copy this file's
    // log back: it ends first.
    if (this == &shared())
        LongWrites::waitForCheckpoints();
    // Closed on purpose: nothing is lost any more, and nothing reopens it.
    m_lost = false;
    m_lostReason.clear();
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
    if (!ready()) {
        WriteErrorLog(m_lastError);
        return false;
    }
    // A text without values runs as it stands (on PostgreSQL it may hold
    // several statements, which a prepared one may not); a query run here is
    // not kept (a kept one could come to give other columns after a change
    // of the schema).
    if (params.isEmpty() || isQuery(sql)) {
        QSqlQuery q(connection());
        if (run(q, sql, params))
            return true;
        noteFailure(q.lastError());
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
    const QSqlError error = ok ? QSqlError() : q->lastError();
    if (!ok)
        fail(errorText(error));
    // Nothing stays open between runs.
    q->finish();
    if (!ok) {
        m_execKept.remove(sql);
        noteFailure(error);
        // Prepared again next time: the failure may have been the statement's.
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
    if (!ready()) {
        WriteErrorLog(m_lastError);
        return std::nullopt;
    }
    QSqlQuery q(connection());
    if (run(q, sql, params))
        return q;
    noteFailure(q.lastError());
    WriteErrorLog(m_lastError);
    return std::nullopt;
}

QSqlQuery *Database::cachedRun(const QString &sql, const QVariantList &params, QSqlError *error)
{
    if (!ready()) {
        if (error)
            *error = QSqlError(m_lastError, QString(), QSqlError::ConnectionError);
        return nullptr;
    }
    std::shared_ptr<QSqlQuery> q = m_cached.value(sql);
    const bool fresh = !q;
    if (fresh) {
        q = std::make_shared<QSqlQuery>(connection());
        q->setForwardOnly(true);
    }
    if ((fresh && !q->prepare(sql)) || !bindAndExec(*q, params)) {
        const QSqlError failure = q->lastError();
        if (error)
            *error = failure;
        fail(failure.text());
        q->finish();
        m_cached.remove(sql);
        noteFailure(failure);
        // Prepared again next time: the statement may have been made for a
        // connection that has been closed and opened since.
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
    if (!ready())
        return false;
    if (connection().transaction())
        return true;
    const QSqlError error = connection().lastError();
    fail(errorText(error));
    noteFailure(error);
    return false;
}

bool Database::commit()
{
    if (connection().commit())
        return true;
    const QSqlError error = connection().lastError();
    fail(errorText(error));
    noteFailure(error);
    return false;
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
