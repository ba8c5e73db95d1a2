#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace pbx {

class Database;

// Long write transactions this process runs on connections of their own (a
// settlement, a repricing or a tariff import on a worker thread). SQLite has
// one writer per file, and on PostgreSQL the rows they change stay locked
// until they commit: a writer of the shared connection would wait for them,
// and the window's thread with it. While one runs, the record path keeps its
// rows in memory (RecordStore) and writes them as soon as the last one has
// ended (ended()), and any other statement of the shared connection that
// meets its lock gives up after LockWaitMs instead of waiting.
//
// On SQLite such a write leaves a long log (every page it changed) to be
// copied back into the file: neither its own commit, which the user waits
// for, nor the record path's next commit on the window's thread does that;
// a checkpoint on a thread of its own follows the last one, and the shared
// connection checkpoints itself again once it is done.
class LongWrites : public QObject {
    Q_OBJECT
public:
    // The one instance; the first call must come from the window's thread.
    static LongWrites& instance();
    // A long write runs.
    static bool active();

    static constexpr int LockWaitMs = 100;

    // Returns once no checkpoint of this process runs aside (closing the
    // shared connection waits for it).
    static void waitForCheckpoints();

signals:
    // The last long write has ended (on the window's thread).
    void ended();

private:
    friend class LongWrite;
    LongWrites() = default;
    void begin();
    void end();
    void checkpointAside();
    int m_running = 0;
    int m_checkpoints = 0;
};

// Marks a long write for its lifetime. Made and destroyed on the window's
// thread, around the work that writes on the other connection.
class LongWrite {
public:
    LongWrite();
    ~LongWrite();
    LongWrite(const LongWrite&) = delete;
    LongWrite& operator=(const LongWrite&) = delete;
};

// Runs work with a connection of its own to the database `like` is open on
// (opened and closed on the calling thread, without the checks of a first
// open). False, with why, when it cannot be opened; work does not run then.
bool withOwnConnection(
    const Database& like, const std::function<void(Database&)>& work, QString* why = nullptr);

} // namespace pbx
