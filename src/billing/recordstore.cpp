#include "billing/recordstore.h"

#include "core/errorlog.h"
#include "db/database.h"
#include "db/longwrite.h"
#include "db/trunksummary.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace pbx {

namespace {
void toStderr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// The table and column names of "insert into t(a,b,...)values(...)".
bool insertColumns(const QString &sql, QString *table, QStringList *columns)
{
    const QString s = sql.simplified();
    if (!s.startsWith(QLatin1String("insert into "), Qt::CaseInsensitive))
        return false;
    const qsizetype open = s.indexOf(QLatin1Char('('));
    const qsizetype close = s.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < 0)
        return false;
    *table = s.mid(12, open - 12).trimmed();
    for (QString c : s.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
        *columns << c.remove(QLatin1Char('"')).trimmed();
    return true;
}
} // namespace

RecordStore::RecordStore(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RecordStore::retry);
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, [this] {
        if (m_depth > 0 || m_queue.empty())
            return;
        beginBlock();
        endBlock();
    });
    // The rows held back while another connection wrote go in at once.
    connect(&LongWrites::instance(), &LongWrites::ended, this, [this] {
        if (!m_deferred)
            return;
        m_deferred = false;
        if (!m_queue.empty())
            retry();
    });
}

RecordStore::~RecordStore()
{
    // The owners of the waiting actions may be gone already: rows are
    // written, actions are not run.
    m_closing = true;
    m_depth = 0;
    if (!m_queue.empty()) {
        m_failing = false;
        if (writeQueued())
            commit();
    }
    // What still waits cannot be kept any longer: every row goes to the
    // error log whole, so that it can be entered again.
    for (const Item &item : m_queue) {
        if (item.sql.isEmpty())
            continue;
        const QString text = QStringLiteral("closing with rows not stored: ") + describeRow(item.sql, item.params);
        WriteErrorLogWhole(text);
        toStderr(text);
    }
}

QString RecordStore::describeRow(const QString &sql, const QVariantList &params)
{
    QString table;
    QStringList columns;
    if (insertColumns(sql, &table, &columns) && columns.size() == params.size()) {
        QStringList pairs;
        for (int i = 0; i < columns.size(); ++i)
            pairs << columns.at(i) + QLatin1Char('=') + params.at(i).toString();
        const QString what = table.compare(QLatin1String("huadan"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("call record")
            : QStringLiteral("%1 row").arg(table);
        return QStringLiteral("%1 not stored: %2").arg(what, pairs.join(QLatin1Char(' ')));
    }
    QStringList values;
    for (const QVariant &v : params)
        values << v.toString();
    return QStringLiteral("not stored: %1 [%2]").arg(sql, values.join(QStringLiteral(", ")));
}

void RecordStore::beginBlock()
{
    ++m_depth;
}

void RecordStore::endBlock()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    if (!m_failing && writeQueued())
        commit();
    report();
}

void RecordStore::write(Kind kind, const QString &sql, const QVariantList &params, Action afterStored)
{
    if (kind == Kind::Record && m_waitingRecords >= m_limit) {
        // Kept nowhere else: the record goes whole to the error log and
        // standard error, and what comes after it (its record line) still
        // runs in order.
        const QString text = QStringLiteral("record queue full (%1 waiting), ").arg(m_waitingRecords)
            + describeRow(sql, params);
        WriteErrorLogWhole(text);
        toStderr(text);
        if (!m_fullTold) {
            m_fullTold = true;
            const QString told = QStringLiteral("待存话单已达上限 %1 条，数据库恢复前新话单只记入错误日志").arg(m_limit);
            WriteErrorLog(told);
            toStderr(told);
            emit queueFull(told);
        }
        if (afterStored)
            whenStored(std::move(afterStored));
        return;
    }
    m_queue.push_back(Item { kind, sql, params, std::move(afterStored) });
    if (kind == Kind::Record)
        ++m_waitingRecords;
    if (m_depth == 0) {
        // A row of its own is its own block.
        beginBlock();
        endBlock();
        return;
    }
    if (!m_failing)
        writeQueued();
}

void RecordStore::writeSoon(const QString &sql, const QVariantList &params)
{
    if (m_depth > 0) {
        write(Kind::Other, sql, params);
        return;
    }
    m_queue.push_back(Item { Kind::Other, sql, params, {} });
    if (!m_soon.isActive())
        m_soon.start(SoonMs);
}

void RecordStore::whenRecordsStored(Action action)
{
    if (m_waitingRecords == 0) {
        action();
        return;
    }
    whenStored(std::move(action));
}

void RecordStore::whenStored(Action action)
{
    if (m_queue.empty()) {
        action();
        return;
    }
    m_queue.push_back(Item { Kind::Other, QString(), {}, std::move(action) });
}

bool RecordStore::writeQueued()
{
    // A long write on another connection holds the lock: waiting for it
    // would hold the window's thread, so the rows wait in memory instead.
    if (!m_inTransaction && !m_closing && LongWrites::active()) {
        for (size_t i = m_written; i < m_queue.size(); ++i) {
            if (!m_queue[i].sql.isEmpty()) {
                m_deferred = true;
                return false;
            }
        }
    }
    while (m_written < m_queue.size()) {
        Item &item = m_queue[m_written];
        if (item.sql.isEmpty()) {
            ++m_written;
            continue;
        }
        if (!m_inTransaction) {
            if (!m_db.transaction()) {
                failed(m_db.lastError());
                return false;
            }
            m_inTransaction = true;
        }
        QSqlError error;
        if (QSqlQuery *q = m_db.cachedRun(item.sql, item.params, &error)) {
            q->finish();
            ++m_written;
            continue;
        }
        // Whatever the engine left of the transaction goes; the rows before
        // this one are written again in the next.
        m_db.rollback();
        m_inTransaction = false;
        m_written = 0;
        if (!permanent(error)) {
            m_readOnlyFailures = readOnly(error) ? m_readOnlyFailures + 1 : 0;
            failed(error.text());
            return false;
        }
        giveUp(item, error.text());
    }
    return true;
}

void RecordStore::commit()
{
    if (m_inTransaction) {
        // The trunk occupancy of the calls just written, once for the block;
        // a failure there (logged) leaves the records to be committed.
        if (std::any_of(m_queue.begin(), m_queue.end(), [](const Item &i) { return i.kind == Kind::Record; }))
            schema::refreshTrunkFigures(m_db);
        if (!m_db.commit()) {
            const QString why = m_db.lastError();
            m_db.rollback();
            m_inTransaction = false;
            m_written = 0;
            failed(why);
            return;
        }
        m_inTransaction = false;
    }
    std::deque<Item> done;
    done.swap(m_queue);
    m_written = 0;
    m_waitingRecords = 0;
    m_failing = false;
    m_fullTold = false;
    m_retry.stop();
    if (m_failures > 0)
        WriteErrorLog(QStringLiteral("call records stored again after %1 failed attempts").arg(m_failures));
    m_failures = 0;
    m_readOnlyFailures = 0;
    m_loggedWhy.clear();
    int rows = 0;
    for (const Item &item : done)
        rows += item.sql.isEmpty() ? 0 : 1;
    if (rows > 0)
        emit committed(rows);
    for (Item &item : done) {
        if (item.after && !m_closing)
            item.after();
    }
}

void RecordStore::failed(const QString &why)
{
    m_failing = true;
    m_written = 0;
    ++m_failures;
    QString reason = why.simplified();
    if (reason.isEmpty())
        reason = m_db.lastError().simplified();
    if (reason.isEmpty())
        reason = QStringLiteral("(the driver gave no reason)");
    // While the server is away the connection is tried again on the
    // database's own schedule; otherwise every retryInterval().
    const int wait = m_db.connectionLost() ? std::max(m_db.msUntilReconnect(), 50) : m_retryMs;
    // The same failure is logged once, not at every attempt.
    if (reason != m_loggedWhy) {
        m_loggedWhy = reason;
        WriteErrorLog(QStringLiteral("call records not stored (%1 waiting in memory, tried again in %2 s): %3")
                          .arg(m_waitingRecords)
                          .arg(wait / 1000.0)
                          .arg(reason));
    }
    m_retry.start(wait);
}

void RecordStore::giveUp(Item &item, const QString &why)
{
    WriteErrorLogWhole(describeRow(item.sql, item.params) + QStringLiteral(" (%1)").arg(why));
    const QString sql = item.sql;
    const QVariantList params = item.params;
    if (item.kind == Kind::Record)
        --m_waitingRecords;
    item.kind = Kind::Other;
    item.sql.clear();
    item.params.clear();
    emit rowGivenUp(sql, params);
}

void RecordStore::retry()
{
    if (m_depth > 0) {
        // Inside a block: its end writes the queue.
        m_failing = false;
        return;
    }
    m_failing = false;
    // A connection that keeps refusing writes without being lost (SQLite
    // opened the file read-only because its mount was) stays so until it is
    // opened again.
    if (m_readOnlyFailures > 0 && m_readOnlyFailures % ReopenAfter == 0 && !m_db.connectionLost()
        && !m_queue.empty()) {
        if (m_db.reconnect())
            WriteErrorLog(QStringLiteral("database opened again after %1 failed attempts to store").arg(m_failures));
    }
    if (writeQueued())
        commit();
    report();
}

void RecordStore::report()
{
    const int waiting = m_failing ? m_waitingRecords : 0;
    if (waiting == m_reported)
        return;
    m_reported = waiting;
    emit waitingChanged(waiting);
}

bool RecordStore::readOnly(const QSqlError &error)
{
    // SQLite's SQLITE_READONLY (8) with any extended code; PostgreSQL's
    // read_only_sql_transaction (a standby, or a read-only default).
    const QString code = error.nativeErrorCode();
    bool numeric = false;
    const int n = code.toInt(&numeric);
    return (numeric && (n & 0xff) == 8) || code == QLatin1String("25006");
}

bool RecordStore::permanent(const QSqlError &error) const
{
    // Only a fault of the row itself is given up; a full disk, a locked or
    // read-only file or a lost connection passes.
    const QString code = error.nativeErrorCode();
    bool numeric = false;
    const int n = code.toInt(&numeric);
    if (numeric) {
        switch (n & 0xff) { // SQLite's primary result code
        case 1:  // SQLITE_ERROR: no such column, a statement that cannot run
        case 18: // SQLITE_TOOBIG
        case 19: // SQLITE_CONSTRAINT
        case 20: // SQLITE_MISMATCH
        case 25: // SQLITE_RANGE
            return true;
        default:
            return false;
        }
    }
    // PostgreSQL's SQLSTATE: data exceptions, constraints, syntax and names.
    const QString cls = code.left(2);
    // A trigger that refuses the row raises P0001.
    return code.size() == 5
        && (cls == QLatin1String("22") || cls == QLatin1String("23") || cls == QLatin1String("42") || cls == QLatin1String("P0"));
}

} // namespace pbx
