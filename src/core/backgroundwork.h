#pragma once

#include <atomic>
#include <functional>

namespace pbx {

// Work that may take long (a database tool running) and touches no window
// and no shared connection; it stops early once *cancel turns true.
using CancellableWork = std::function<void(const std::atomic_bool *cancel)>;

// How work is run: the windows run it on a thread of its own behind a
// progress window with "取消" (core/ui/backgroundtask.h); without a runner
// (headless, tests) it runs in place and cannot be cancelled.
using WorkRunner = std::function<void(const CancellableWork &work)>;

inline void runWork(const WorkRunner &runner, const CancellableWork &work)
{
    if (runner)
        runner(work);
    else
        work(nullptr);
}

} // namespace pbx
