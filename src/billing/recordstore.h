#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <deque>
#include <functional>

class QSqlError;

namespace pbx {

class Database;

// The writer of the record path. Every row the handlers store while one
// block of received bytes is handled (call records, caller-log rows, level
// changes) goes into one transaction, committed when the block has been
// handled; the next block starts the next one. Rows written outside a block
// are a block of their own.
//
// A record counts as stored once its transaction has committed. What must
// not happen before that (its record line, the answer to the exchange's
// poll, which lets the exchange forget what it sent before) is handed over
// with the row or to whenStored() and runs after the commit, in order.
//
// Nothing is lost when the database cannot take the rows (a full disk, a
// file that became read-only, another transaction open on the connection):
// the rows stay queued in memory, in order, and the whole queue is written
// again every retryInterval() until it commits; new rows queue behind it
// meanwhile. A lost server connection is opened again by the database itself
// (1 s after the loss, doubling to 30 s), and the queue is written at each
// attempt; when the database keeps refusing the rows as read-only (a file
// opened while its mount was read-only stays so on that connection), the
// connection is opened again before every ReopenAfter-th retry, so the rows
// go in once writing is possible. At most limit() records wait; a record beyond that is written
// to the error log and standard error only, and the full queue is told once
// (queueFull). A row the database refuses for what it is (a constraint, a
// missing column) would never be stored: it is logged whole, given up and
// the rest goes on.
//
// While this process runs a long write on a connection of its own
// (LongWrites: a settlement, a repricing, a tariff import), rows are not
// written either: they wait in memory, in order, and go in the moment it
// ends, so the window's thread never waits for its lock.
class RecordStore : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Record, Other };
    using Action = std::function<void()>;

    explicit RecordStore(Database &db, QObject *parent = nullptr);
    ~RecordStore() override;

    // A block of received bytes is handled between these two; blocks may
    // nest, the outermost one commits.
    void beginBlock();
    void endBlock();

    // Stores a row (an INSERT or UPDATE with "?" placeholders). afterStored
    // runs once the row has committed, or once it has been given up.
    void write(Kind kind, const QString &sql, const QVariantList &params, Action afterStored = {});

    // Stores a row that may wait for the next block (a bookkeeping row such
    // as a record line that has been sent): it goes into the next block's
    // transaction, or into one of its own SoonMs from now when no block
    // comes first.
    void writeSoon(const QString &sql, const QVariantList &params);
    static constexpr int SoonMs = 200;

    // Runs action once every row written before has committed; at once when
    // nothing waits.
    void whenStored(Action action);

    // Runs action once every call record written before has committed (the
    // answer to the exchange's poll, which lets it forget them); at once when
    // none waits, even while other rows (reports) are still to commit.
    void whenRecordsStored(Action action);

    // Records written and not committed yet.
    int waitingRecords() const { return m_waitingRecords; }
    // Storing failed and the queue waits for the next retry.
    bool failing() const { return m_failing; }

    int limit() const { return m_limit; }
    void setLimit(int records) { m_limit = records; }
    int retryInterval() const { return m_retryMs; }
    void setRetryInterval(int msecs) { m_retryMs = msecs; }

    // Writes the waiting queue again now (the retry timer does this).
    void retry();

    static constexpr int DefaultLimit = 100000;
    static constexpr int DefaultRetryMs = 3000;
    static constexpr int ReopenAfter = 3;

    // The error-log text of a row that was not stored.
    static QString describeRow(const QString &sql, const QVariantList &params);

signals:
    // How many records wait after storing failed; 0 once they are stored.
    void waitingChanged(int records);
    // A row the database refused for what it is was given up (logged).
    void rowGivenUp(const QString &sql, const QVariantList &params);
    // The queue reached its limit; said once until the queue drains.
    void queueFull(const QString &text);
    // A transaction of `rows` rows committed.
    void committed(int rows);

private:
    struct Item {
        Kind kind = Kind::Other;
        QString sql; // empty: an action only
        QVariantList params;
        Action after;
    };
    // Writes every queued row not yet written in the open transaction,
    // opening one when needed. False when storing failed (the queue waits).
    bool writeQueued();
    // Commits the open transaction and runs what waited for it.
    void commit();
    void runActions();
    void failed(const QString &why);
    void giveUp(Item &item, const QString &why);
    void report();
    bool permanent(const QSqlError &error) const;
    static bool readOnly(const QSqlError &error);

    Database &m_db;
    std::deque<Item> m_queue;
    size_t m_written = 0; // leading items of m_queue written in the open transaction
    int m_waitingRecords = 0;
    int m_reported = 0;
    int m_depth = 0;
    int m_limit = DefaultLimit;
    bool m_inTransaction = false;
    bool m_failing = false;
    bool m_fullTold = false;
    bool m_closing = false;
    bool m_deferred = false; // rows held back for a long write
    QTimer m_retry;
    QTimer m_soon;
    int m_retryMs = DefaultRetryMs;
    int m_failures = 0;   // failed attempts since the last commit
    int m_readOnlyFailures = 0; // of them in a row, refused as read-only
    QString m_loggedWhy;  // the failure last written to the error log
};

} // namespace pbx
