#pragma once

#include <QString>

#include <functional>

namespace pbx {

// The start-up sequence: splash, Update folder, [DB] keys, connection,
// rewrite of the [DB] keys, upgrade information, login, main window. The
// windows come in as hooks so the sequence runs, and is tested, without a
// screen; the headless console runs the same sequence with its own hooks.
class Startup
{
public:
    struct Hooks {
        // Shows the splash and keeps it up for its second.
        std::function<void()> showSplash;
        std::function<void()> hideSplash;
        // Offered when no connection could be made from the settings; why
        // says what went wrong (where and the driver's reason, or that the
        // settings name no database). Returns true when a connection is open
        // afterwards.
        std::function<bool(const QString &why)> connectionWindow;
        // True when an operator logged in.
        std::function<bool()> login;
        // Runs the main window until it closes; returns the exit status.
        std::function<int()> mainWindow;
    };

    enum Exit { Finished = 0, NoDatabase = 1, UpgradeInfoFailed = 2, SettingsTooLarge = 3 };

    Startup(Hooks hooks, QString executableName);

    // Runs the whole sequence and returns the program's exit status.
    int run();

    // The connection window of the console without windows: one more
    // attempt to open (or create) the database the settings name, and
    // "数据库连接失败！" with the reason when it fails.
    static bool connectOrReport();

    // Why the settings gave no connection ("" once connected).
    QString failure() const { return m_failure; }

    // Shows a start-up failure in an error box and writes it to standard
    // error too: the error log may be what cannot be written.
    static void reportFailure(const QString &text);
    // The same on standard error only (line breaks as blanks).
    static void printFailure(const QString &text);

    // The refusal of a settings file too large to be one (ini.h).
    static QString settingsTooLargeText(const QString &file);
    // The warning for an embedded database file that cannot be written.
    static QString readOnlyText(const QString &file);

    // [转发话单] 串口 as read at start-up: the port that call-record lines are
    // forwarded to, "无" when forwarding is off.
    QString forwardingPort() const { return m_forwardingPort; }

private:
    bool connectFromSettings();
    // After a connection: [DB] names what connected.
    void rewriteDbSettings();
    Hooks m_hooks;
    QString m_executableName;
    QString m_forwardingPort;
    QString m_failure;
};

} // namespace pbx
