#pragma once

namespace pbx {

struct HeadlessOptions {
    // Answer the parameter-fetch prompt with yes.
    bool fetchParameters = false;
};

// Runs the console without any window: settings, database, link, dispatcher,
// handlers and timers, logging what happens to standard output and the error
// log, until SIGINT or SIGTERM closes it as the main window closes. The
// program folder must be set. Returns the exit status.
int runHeadless(const HeadlessOptions &options);

} // namespace pbx
