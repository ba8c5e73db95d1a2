#pragma once

#include "db/dbconfig.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pbx {

// The console's one database connection. Every statement is run with bound
// values ("?" placeholders), never with values spliced into the text; a value
// that holds a single quote is stored as it stands.
//
// Statements are written so that they run on SQLite and PostgreSQL alike:
// LIMIT instead of TOP, dates bound as "yyyy-MM-dd HH:mm:ss" texts, and table
// and column names in lower case. Names that are keywords ("on", "level",
// "password", "name", "yue", "operator", "type", "flag") are written
// double-quoted, which both engines accept; name() quotes through the driver.
// On SQLite the connection is opened with double-quoted string literals off,
// so a double-quoted name that does not exist fails the statement on both
// engines instead of reading as a text.
//
// Bound QDateTime and QDate values are turned into "yyyy-MM-dd HH:mm:ss" and
// "yyyy-MM-dd" texts, so bound times sort and compare like the texts the
// columns' defaults produce.
class Database
{
public:
    // The connection named connectionName; the shared connection uses Qt's
    // default connection so that models built without a connection find it.
    explicit Database(QString connectionName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The connection every window and handler uses.
    static Database &shared();

    // Opens (creating when missing) the SQLite file, checks it for damage
    // (SQLite's quick_check), switches it to WAL with full synchronisation,
    // and creates, completes or upgrades the schema. On failure the
    // connection is closed, lastError() says why and false is returned.
    bool open(const QString &file);
    // Opens the backend cfg names: the embedded switch.mdb in the program
    // folder, or the PostgreSQL database (no integrity pragma there; the same
    // schema, pre-filled rows and migrations). Same failure contract.
    bool open(const DbConfig &cfg);
    // Opens the backend cfg names beside a connection that open() opened:
    // the same settings, without the integrity check and the schema work
    // (the first connection did them), for a thread of its own that reads.
    bool openBeside(const DbConfig &cfg);
    // Opens a second connection to the database other is open on, for work
    // on another thread: the same file or server, the same connection
    // settings, without the integrity check and the schema work of the first
    // open. Call it on the thread that will use the connection.
    bool openLike(const Database& other);
    void close();
    bool isOpen() const;
    QString lastError() const { return m_lastError; }
    QString connectionName() const { return m_name; }
    // What the last successful open connected to (the embedded file by default).
    DbConfig config() const { return m_config; }
    QSqlDatabase connection() const;

    // Runs a statement. A blank statement returns false without logging; any
    // other failure is appended to the error log and returns false. A
    // statement other than a query run with values is prepared once and kept
    // while the connection is open (a bounded number of texts), so a handler
    // that runs the same text for every message only binds and runs it again.
    bool exec(const QString &sql, const QVariantList &params = {});
    // Runs a query and returns it positioned before its first row, or nothing
    // (after logging) on failure.
    std::optional<QSqlQuery> query(const QString &sql, const QVariantList &params = {});
    // The first column of the first row, or an invalid QVariant when there is
    // no row or the query fails.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    // A statement prepared once and kept while the connection is open, for
    // the statements run for every call record: only the values are bound
    // and it is executed again. Returns it positioned before its first row,
    // or null (after logging, with lastError()) on failure. The caller reads
    // what it needs and calls finish(), so that no read stays open.
    QSqlQuery *cached(const QString &sql, const QVariantList &params = {});
    // The same without logging a failure (the caller logs on its own terms);
    // error, when given, receives the driver's error.
    QSqlQuery *cachedRun(const QString &sql, const QVariantList &params = {}, QSqlError *error = nullptr);

    // Prepares sql on q, binds params and executes it. Nothing is logged; on
    // failure lastError() holds the driver's text. Used by the routines that
    // log on their own terms.
    bool run(QSqlQuery &q, const QString &sql, const QVariantList &params = {});
    // Runs the statements in order, as run() does; stops at the first that
    // fails (lastError() says why).
    bool runAll(const QStringList &statements);

    bool transaction();
    bool commit();
    bool rollback();

    // A server connection that broke (the server restarted, the network
    // dropped) is noticed on the failure of a statement: the connection
    // counts as lost, lostReason() holds the driver's text, and every later
    // call first opens it again (reconnect()), no sooner than
    // reconnectDelay() after the last attempt: 1 s, doubling to 30 s while
    // the attempts fail. Meanwhile statements fail at once with the reason.
    bool connectionLost() const { return m_lost; }
    QString lostReason() const { return m_lostReason; }
    // Milliseconds until the next attempt may be made (0: now).
    int msUntilReconnect() const;
    // Closes the connection and opens it again with what the last open
    // used, without checking the schema again: kept statements are
    // prepared afresh on their next use. Also opens again an embedded file
    // that could not be written (its mount was read-only when it was
    // opened). True when connected; false (with lastError()) otherwise.
    bool reconnect();
    // Told of every change: lost (connected false, with the driver's
    // reason) and restored (connected true). One observer; empty to clear.
    using ConnectionObserver = std::function<void(bool connected, const QString &reason)>;
    void setConnectionObserver(ConnectionObserver observer) { m_observer = std::move(observer); }
    // Told after every open and every reconnect that succeeded: the
    // connection (and its driver) is a new one then, so what was set up on
    // the old one (a subscription to the server's notices) must be made
    // again. Any number of listeners; the id removes one.
    int addOpenedListener(std::function<void()> listener);
    void removeOpenedListener(int id);
    // The name every server session of this console process carries as
    // "pbx.desk": the change notices of the server name the desk whose
    // statement made them, so a console can tell its own changes.
    static QString deskId();
    // The embedded file was opened but cannot be written (a read-only
    // mount or file): call records would wait in memory.
    bool isReadOnly() const;

    // How long a statement waits for a lock another connection holds
    // before it fails: ms milliseconds, or the connection's usual wait when
    // ms is negative (SQLite: DefaultBusyMs; PostgreSQL: no limit).
    void setLockWait(int ms);
    static constexpr int DefaultBusyMs = 5000;

    // SQLite copies its log back into the file at the commit that finds it
    // longer than AutoCheckpointPages, on the committing thread. Off, the
    // connection's commits never do (someone else must: LongWrites).
    void setAutoCheckpoint(bool on);
    static constexpr int AutoCheckpointPages = 10000;

    static constexpr int FirstReconnectMs = 1000;
    static constexpr int MaxReconnectMs = 30000;

    // The highest row number of table (SQLite's rowid; on PostgreSQL the
    // "rowid" column the schema gives the tables ordered by insertion), such
    // that every row up to it is stored for good and every later row gets a
    // higher number: a statement bounded by it meets exactly the rows counted
    // now, while other consoles go on inserting. On PostgreSQL the table is
    // briefly locked against writers, so rows still being inserted by other
    // connections are committed first. 0 when empty, -1 on failure.
    qlonglong lastSettledRow(const QString &table);

    // The identifier quoted for this connection's driver.
    QString name(const QString &identifier) const;
    // True when the connection speaks SQLite (false for PostgreSQL).
    bool isSqlite() const;

    // Records text as lastError() and returns false.
    bool fail(const QString &text);

private:
    bool checkIntegrity();
    bool openSqlite(const QString &file);
    bool openServer(const DbConfig &cfg);
    // The connection settings every open and reconnect makes.
    bool configureSqlite();
    bool configureServer();
    // Before a statement: false (with the reason) while the connection is
    // lost and could not be opened again.
    bool ready();
    void setConnected(bool connected, const QString &reason = QString());
    // After a failure: marks the connection lost when error says so.
    void noteFailure(const QSqlError &error);
    void dropCached();
    bool m_lost = false;
    QString m_lostReason;
    int m_reconnectMs = FirstReconnectMs;
    QDeadlineTimer m_nextAttempt;
    ConnectionObserver m_observer;
    std::vector<std::pair<int, std::function<void()>>> m_openedListeners;
    int m_nextListener = 0;
    QString m_file; // the embedded file of the last open
    QString m_name;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_cached;
    // exec()'s prepared statements, bounded: texts that change (a name spliced
    // in) cannot make it grow past kExecKept.
    QHash<QString, std::shared_ptr<QSqlQuery>> m_execKept;
    QString m_lastError;
    DbConfig m_config;
};

// The driver's failure text on one line: PostgreSQL's reports run over
// several lines (the statement, a caret), the error log takes one per entry.
QString errorText(const QSqlError &error);
// Moves whenever the table (huadan, telecode or jieri) may have changed other
// than by a statement run with Database::cached/cachedRun (the record path,
// which keeps its own sums up to date): a settlement, a repricing, a tariff
// edit or import, a statement of the script runner, a database opened or
// closed. What is kept in memory from the table is stale once it moved.
quint64 tableChanges(const char *table);
inline quint64 huadanChanges()
{
    return tableChanges("huadan");
}
// Moves the table's counter (tableChanges) for a change made elsewhere: on a
// database server, another desk's change the server announced. A table
// without a counter is ignored.
void noteTableChanged(const QString &table);

// Whether the driver's error says the server connection itself is gone
// (rather than the statement failing).
bool isConnectionError(const QSqlError &error);

// The value as it is bound: dates and times become their ISO texts.
QVariant bindValue(const QVariant &value);

// Runs sql on q with params bound in order (no params: the text runs as it
// stands). The failure's text is q.lastError().
bool runQuery(QSqlQuery &q, const QString &sql, const QVariantList &params = {});

} // namespace pbx
