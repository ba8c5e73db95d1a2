#pragma once

#include <QString>

#include <functional>

namespace pbx {

// The start-up sequence: splash, Update folder, [DB] keys, connection,
// rewrite of the [DB] keys, upgrade information, login, main window. The
// windows come in as hooks so the sequence runs, and is tested, without a
// screen.
class Startup
{
public:
    struct Hooks {
        // Shows the splash and keeps it up for its second.
        std::function<void()> showSplash;
        std::function<void()> hideSplash;
        // Offered when no connection could be made from the settings; returns
        // true when a connection is open afterwards.
        std::function<bool()> connectionWindow;
        // True when an operator logged in.
        std::function<bool()> login;
        // Runs the main window until it closes.
        std::function<void()> mainWindow;
    };

    enum Exit { Finished = 0, NoDatabase = 1, UpgradeInfoFailed = 2 };

    Startup(Hooks hooks, QString executableName);

    // Runs the whole sequence and returns the program's exit status.
    int run();

    // Stands in for the connection window until it exists: one more attempt
    // to open (or create) the database, and "数据库连接失败！" when it fails.
    static bool connectOrReport();

    // [转发话单] 串口 as read at start-up: the port that call-record lines are
    // forwarded to, "无" when forwarding is off.
    QString forwardingPort() const { return m_forwardingPort; }

private:
    bool connectFromSettings();
    Hooks m_hooks;
    QString m_executableName;
    QString m_forwardingPort;
};

} // namespace pbx
