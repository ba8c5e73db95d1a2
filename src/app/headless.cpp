/*
 * Runs a Console in a Qt event loop without windows and prints what it signals as time-stamped
 * lines on standard output. runHeadless fills the Startup hooks so that the sequence ends in
 * runConsole, which connects its output first, then starts the console and blocks in the loop.
 * SIGINT and SIGTERM reach that loop through a pipe, and the notifier on it shuts the console down
 * and quits. The database is closed and the error log flushed after the loop has returned.
 */
#include "app/headless.h"

#include "app/startup.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "core/messages.h"
#include "db/database.h"
#include "db/services.h"
#include "app/console.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace pbx {

namespace {
// Index 0 is the read end, 1 the write end. Both are at file scope because a signal handler is
// passed nothing but the signal number.
int signalPipe[2] = { -1, -1 };

// A signal can interrupt any code, even an allocation, so nothing but the async-signal-safe
// write() is called here. The byte's value means nothing; its arrival wakes the notifier in
// runConsole.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

void out(const QString &text)
{
    const QString line = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + text;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Standard output into a pipe or file is normally block-buffered; without the flush a reader
    // would see lines late.
    std::fflush(stdout);
}

QString visible(QString text)
{
    // Keeps one event on one output line: a caption of two lines prints with a literal \r\n
    // between them.
    return text.replace(QChar(13), QStringLiteral("\\r")).replace(QChar(10), QStringLiteral("\\n"));
}

const char *stateName(LinkState s)
{
    switch (s) {
    case LinkState::Closed: return "closed";
    case LinkState::Connecting: return "connecting";
    case LinkState::Connected: return "connected";
    }
    return "?";
}

// What the windows would show, written as lines a person or a test can read.
// Every received message can change a cell, so these come with --verbose only.
void logBoard(Console &console)
{
    // The signals carry just an index, so the text is read back from the board when the line is
    // printed.
    Board &b = console.board();
    QObject::connect(&b, &Board::extensionCellChanged, &console, [&b](int port) {
        out(QStringLiteral("board extension %1 '%2'").arg(port).arg(b.extensionCell(port)));
    });
    QObject::connect(&b, &Board::trunkCellChanged, &console, [&b](int trunk) {
        out(QStringLiteral("board trunk %1 '%2'").arg(trunk).arg(b.trunkCell(trunk)));
    });
    QObject::connect(&b, &Board::buttonChanged, &console, [&b](int k) {
        out(QStringLiteral("board button %1 '%2' picture %3").arg(k).arg(visible(b.buttonCaption(k))).arg(b.buttonPicture(k)));
    });
}

// The console itself, once the start-up sequence has connected: what the
// main window would run until it closes.
int runConsole(const HeadlessOptions &options)
{
    // The pipe must exist before the handlers are installed, since onSignal writes to it.
    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Printed once a signal closes the console cleanly.
    out(QStringLiteral("database %1").arg(Database::shared().connection().databaseName()));

    Console console(Database::shared());
    if (options.verbose)
        logBoard(console);
    QObject::connect(&console.board(), &Board::lampChanged, &console, [](LampColor c) {
        out(QStringLiteral("lamp %1").arg(c == LampColor::Lime ? QStringLiteral("lime") : QStringLiteral("red")));
    });
    QObject::connect(&console, &Console::linkStatusChanged, [](const QString &t) { out(QStringLiteral("link %1").arg(t)); });
    QObject::connect(&console.link(), &PbxLink::stateChanged, [](LinkState s) {
        out(QStringLiteral("link state %1").arg(QLatin1String(stateName(s))));
    });
    if (options.verbose)
        QObject::connect(&console.link(), &PbxLink::messageReceived, [](const QString &m) {
            out(QStringLiteral("received %1").arg(m));
        });
    QObject::connect(&console.incoming(), &IncomingCalls::noticeRequested,
        [](const QString &text, int, int, const QString &) { out(QStringLiteral("notice %1").arg(visible(text))); });
    QObject::connect(&console.incoming(), &IncomingCalls::callerLogChanged, [] { out(QStringLiteral("caller log changed")); });
    // What the status bar would say about the records, always: a record that
    // cannot be stored must not go unseen.
    QObject::connect(&console, &Console::statusMessage, [](const QString &t) { out(QStringLiteral("status %1").arg(t)); });
    QObject::connect(&console, &Console::recordsWaitingChanged, [](int records) {
        out(QStringLiteral("records waiting %1").arg(records));
    });
    QObject::connect(&console, &Console::databaseConnectionChanged,
                     [](bool, const QString &text) { out(QStringLiteral("database %1").arg(text)); });

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&console] {
        char c;
        // The byte has to be taken out: the notifier keeps firing as long as the pipe has
        // something to read.
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        out(QStringLiteral("closing"));
        console.shutdown();
        QCoreApplication::quit();
    });

    // Called after the connections above, so that what start() itself signals is printed too.
    console.start();
    QTimer::singleShot(1500, &console, [&console, &options] {
        out(QStringLiteral("获 取 交 换 机 参 数! %1").arg(options.fetchParameters ? QStringLiteral("是") : QStringLiteral("否")));
        if (options.fetchParameters)
            console.fetchParameters();
    });

    const int status = QCoreApplication::exec();
    // Nothing reads the pipe once the loop has ended; with the default action back, another Ctrl+C
    // ends the process during the closing steps.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    Database::shared().close();
    FlushErrorLog();
    out(QStringLiteral("closed"));
    return status;
}
} // namespace

void installHeadlessPresenter()
{
    setMsgPresenter([](MsgKind kind, const QString &text, const QString &caption) {
        out(QStringLiteral("message [%1] %2").arg(caption, visible(text)));
        if (kind == MsgKind::Error || kind == MsgKind::Warning)
            WriteErrorLog(text);
        // Nobody can answer, so both yes/no kinds get No and whatever needs a yes does not go
        // ahead.
        return kind == MsgKind::YesNo || kind == MsgKind::NoYes ? MsgResult::No : MsgResult::Ok;
    });
}

int runHeadless(const HeadlessOptions &options, const QString &executableName)
{
    installHeadlessPresenter();
    // The window start-up without its windows: no splash, the connection
    // window's one more attempt, and no login (there is nobody to ask).
    Startup::Hooks hooks;
    // The reason passed in is unused because connectOrReport makes its own attempt and reports
    // that one's failure. The splash hooks stay empty, which Startup tests before calling them.
    hooks.connectionWindow = [](const QString &) { return Startup::connectOrReport(); };
    // This hook must be set: without it Startup::run() returns Finished and never reaches
    // mainWindow.
    hooks.login = [] { return true; };
    hooks.mainWindow = [&options] { return runConsole(options); };
    return Startup(hooks, executableName).run();
}

} // namespace pbx
