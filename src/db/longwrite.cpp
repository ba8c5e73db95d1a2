/*
 * Counts the long writes under way and switches the shared connection's settings around them. The
 * first begin() shortens its lock wait and turns its automatic checkpoint off. The last end()
 * restores the wait, emits ended() and starts a checkpoint on a pool thread, whose completion
 * turns the automatic one on again. LongWrite drives the pair, and withOwnConnection() gives a
 * thread its own connection.
 */
#include "db/longwrite.h"

#include "core/errorlog.h"
#include "db/database.h"

#include <QAtomicInteger>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pbx {

namespace {
std::atomic<int> g_running { 0 };
// The checkpoints running aside, any thread.
std::mutex g_asideMutex;
std::condition_variable g_asideDone;
int g_aside = 0;
} // namespace

void LongWrites::waitForCheckpoints()
{
    std::unique_lock<std::mutex> lock(g_asideMutex);
    g_asideDone.wait(lock, [] { return g_aside == 0; });
}

LongWrites& LongWrites::instance()
{
    // Not deleted, so the pointer held by pool tasks stays valid.
    static LongWrites* writes = new LongWrites;
    return *writes;
}

bool LongWrites::active()
{
    return g_running.load() > 0;
}

void LongWrites::begin()
{
    if (m_running++ == 0) {
        g_running = 1;
        Database::shared().setLockWait(LockWaitMs);
        Database::shared().setAutoCheckpoint(false);
    }
}

void LongWrites::end()
{
    if (m_running == 0 || --m_running > 0)
        return;
    // Cleared before ended() is emitted, so a directly connected slot that asks active() already
    // gets false.
    g_running = 0;
    Database::shared().setLockWait(-1);
    // The held-back records go in first (their commit does not checkpoint).
    emit ended();
    checkpointAside();
}

void LongWrites::checkpointAside()
{
    Database& shared = Database::shared();
    if (!shared.isOpen() || !shared.isSqlite()) {
        shared.setAutoCheckpoint(true);
        return;
    }
    ++m_checkpoints;
    {
        // Raised before the task is queued, so waitForCheckpoints() called right after finds it
        // counted.
        std::lock_guard<std::mutex> lock(g_asideMutex);
        ++g_aside;
    }
    // The global pool: the application waits for it as it ends.
    QThreadPool::globalInstance()->start([this, &shared] {
        withOwnConnection(shared, [](Database& db) {
            if (!db.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
                WriteErrorLog(QStringLiteral("log not copied back into the database file: ") + db.lastError());
        });
        {
            std::lock_guard<std::mutex> lock(g_asideMutex);
            --g_aside;
        }
        g_asideDone.notify_all();
        // m_checkpoints and m_running belong to the window's thread, hence the queued call. If a
        // new long write has begun meanwhile, automatic checkpoints stay off until the checkpoint
        // that follows it.
        QMetaObject::invokeMethod(this, [this] {
            if (--m_checkpoints == 0 && m_running == 0)
                Database::shared().setAutoCheckpoint(true);
        }, Qt::QueuedConnection);
    });
}

LongWrite::LongWrite()
{
    LongWrites::instance().begin();
}

LongWrite::~LongWrite()
{
    LongWrites::instance().end();
}

bool withOwnConnection(const Database& like, const std::function<void(Database&)>& work, QString* why)
{
    static QAtomicInteger<int> serial;
    Database own(QStringLiteral("worker-%1").arg(serial.fetchAndAddRelaxed(1)));
    if (!own.openLike(like)) {
        if (why)
            *why = own.lastError();
        return false;
    }
    // Its long commits leave the log to the checkpoint that follows them.
    own.setAutoCheckpoint(false);
    work(own);
    return true;
}

} // namespace pbx
