#pragma once

#include <atomic>
#include <functional>

#include <QtGlobal>

namespace pbx {

// Work that may take long (a database tool running) and touches no window
// and no shared connection; it stops early once *cancel turns true.
using CancellableWork = std::function<void(const std::atomic_bool *cancel)>;

// How work is run: the windows run it on a thread of its own behind a
// progress window with "取消" (core/ui/backgroundtask.h); without a runner
// (headless, tests) it runs in place and cannot be cancelled.
using WorkRunner = std::function<void(const CancellableWork &work)>;

// What long work that changes the database is told: whether to stop (the
// runner's cancel flag, or none) and where to tell how far it is (done of
// total; may be empty). Both are read and called on the work's own thread.
struct WorkControl {
    const std::atomic_bool* cancel = nullptr;
    std::function<void(qint64 done, qint64 total)> progress;

    bool cancelled() const { return cancel && cancel->load(); }
    void report(qint64 done, qint64 total) const
    {
        if (progress)
            progress(done, total);
    }
};

// How far work on another thread is, for the progress window: set from the
// work's thread, read by the window's.
struct WorkProgress {
    std::atomic<qint64> done { 0 };
    std::atomic<qint64> total { 0 };

    void set(qint64 d, qint64 t)
    {
        total = t;
        done = d;
    }
};

inline void runWork(const WorkRunner &runner, const CancellableWork &work)
{
    if (runner)
        runner(work);
    else
        work(nullptr);
}

} // namespace pbx
