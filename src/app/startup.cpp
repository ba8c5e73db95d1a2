#include "app/startup.h"

#include "core/ini.h"
#include "core/messages.h"
#include "core/errorlog.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "core/upgradeinfo.h"
#include "db/database.h"
#include "db/services.h"

#include <QDir>

#include <cstdio>

namespace pbx {

Startup::Startup(Hooks hooks, QString executableName)
    : m_hooks(std::move(hooks))
    , m_executableName(std::move(executableName))
{
}

bool Startup::connectFromSettings()
{
    Settings settings;
    const QString dbName = settings.dbDataBaseName().trimmed();
    const QString dbUser = settings.dbUser().trimmed();
    m_forwardingPort = settings.forwardingPort();
    if (m_hooks.hideSplash)
        m_hooks.hideSplash();
    // The [DB] values decide whether the attempt is made, and where it goes:
    // switch.mdb in the program folder, or the PostgreSQL database they name.
    // Settings that name no server and no database (a new program folder,
    // settings written by hand without [DB]) mean the embedded file, which
    // is created on the first start.
    DbConfig cfg;
    if (dbName.isEmpty() && DbConfig::fromSettings().isEmbedded()) {
        cfg = DbConfig();
    } else if (dbName.isEmpty() || dbUser.isEmpty()) {
        m_failure = dbName.isEmpty() ? QStringLiteral("设置文件中没有数据库名称")
                                     : QStringLiteral("设置文件中没有登录用户名");
        return false;
    } else {
        cfg = DbConfig::fromDbValues(settings.dbServerName(), dbName, dbUser, settings.dbPassword());
    }
    if (ConnectDatabase(cfg)) {
        m_failure.clear();
        return true;
    }
    m_failure = connectionFailureText(cfg, Database::shared().lastError());
    return false;
}

void Startup::rewriteDbSettings()
{
    Settings settings;
    const DbConfig used = Database::shared().config();
    if (!used.isEmbedded()) {
        // The values that connected, so that the next start finds the server again.
        settings.setDbServerName(used.serverName());
        settings.setDbDataBaseName(used.database);
        settings.setDbUser(used.user);
        settings.setDbPassword(used.password);
        return;
    }
    // The embedded file's values; the placeholder password never replaces
    // a password the settings hold for a server.
    const bool serverPassword = !DbConfig::fromSettings().isEmbedded() && !settings.dbPassword().isEmpty();
    settings.setDbServerName(QStringLiteral("."));
    settings.setDbDataBaseName(QStringLiteral("switch.mdb"));
    settings.setDbUser(QStringLiteral("sa"));
    if (!serverPassword)
        settings.setDbPassword(QLatin1String(kEmbeddedPlaceholderPassword));
}

void Startup::printFailure(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "pbxconsole: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void Startup::reportFailure(const QString &text)
{
    printFailure(text);
    MsgError(text);
}

bool Startup::connectOrReport()
{
    // A server without a database name names nothing to connect to: the
    // embedded file is opened (or created), as without any [DB] values.
    DbConfig cfg = DbConfig::fromSettings();
    if (!cfg.isEmbedded() && cfg.database.isEmpty())
        cfg = DbConfig();
    if (ConnectDatabase(cfg))
        return true;
    reportFailure(QStringLiteral("数据库连接失败！\n") + connectionFailureText(cfg, Database::shared().lastError()));
    return false;
}

QString Startup::settingsTooLargeText(const QString &file)
{
    return QStringLiteral("配置文件过大（超过 %1 KB），不是本系统的配置文件，程序不读取它：\n%2\n请检查该文件，或将其移走后重新启动。")
        .arg(MaxIniBytes / 1024)
        .arg(file);
}

QString Startup::readOnlyText(const QString &file)
{
    return QStringLiteral("数据库文件只读，话单无法存入，将暂存在内存中直到可以写入：\n%1").arg(file);
}

int Startup::run()
{
    // A file of hundreds of megabytes named CommConfig.ini would be read on
    // every key; it is refused before anything reads it.
    const QString settingsFile = ProgramFolder::settingsFile();
    if (IniTooLarge(settingsFile)) {
        if (m_hooks.hideSplash)
            m_hooks.hideSplash();
        reportFailure(settingsTooLargeText(settingsFile));
        return SettingsTooLarge;
    }
    // A settings file holding a server's password is the owner's alone,
    // whether or not that server can be reached now.
    {
        const QString password = Settings().dbPassword();
        if (!password.isEmpty() && password != QLatin1String(kEmbeddedPlaceholderPassword))
            restrictToOwner(settingsFile);
    }
    if (m_hooks.showSplash)
        m_hooks.showSplash();
    QDir().mkpath(ProgramFolder::file(QStringLiteral("Update")));

    bool connected = connectFromSettings();
    if (!connected && m_hooks.connectionWindow)
        connected = m_hooks.connectionWindow(m_failure);
    if (!connected)
        return NoDatabase;

    rewriteDbSettings();

    // Opened, but records could not be stored: said now rather than at the
    // first call record.
    if (Database::shared().isReadOnly()) {
        const QString text = readOnlyText(Database::shared().connection().databaseName());
        WriteErrorLog(text);
        MsgWarning(text);
    }

    if (!WriteUpgradeInfo(m_executableName)) {
        reportFailure(QStringLiteral("无法写入升级信息：") + ProgramFolder::file(QStringLiteral("UpgradeCommfig.ini")));
        return UpgradeInfoFailed;
    }

    if (m_hooks.login && m_hooks.login() && m_hooks.mainWindow)
        return m_hooks.mainWindow();
    return Finished;
}

} // namespace pbx
