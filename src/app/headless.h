#pragma once

#include <QString>

namespace pbx {

struct HeadlessOptions {
    // Answer the parameter-fetch prompt with yes.
    bool fetchParameters = false;
    // Also print every received message and every board change; without it
    // a line or module that floods the link cannot flood the output.
    bool verbose = false;
};

// Message boxes become lines on standard output; errors and warnings also go
// to the error log.
void installHeadlessPresenter();

// Runs the console without any window: the start-up sequence of the window
// mode (Update folder, connection, [DB] keys, upgrade information) without
// splash and login, then link, dispatcher, handlers and timers, logging what
// happens to standard output and the error log, until SIGINT or SIGTERM
// closes it as the main window closes. The program folder must be set.
// Returns the exit status.
int runHeadless(const HeadlessOptions &options, const QString &executableName);

} // namespace pbx
