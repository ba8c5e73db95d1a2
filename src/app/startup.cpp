#include "app/startup.h"

#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "core/upgradeinfo.h"
#include "db/services.h"

#include <QDir>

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
    // The [DB] values only decide whether the attempt is made: the console
    // always opens switch.mdb in the program folder.
    if (dbName.isEmpty() || dbUser.isEmpty())
        return false;
    return ConnectDatabase();
}

bool Startup::connectOrReport()
{
    if (ConnectDatabase())
        return true;
    MsgError(QStringLiteral("数据库连接失败！"));
    return false;
}

int Startup::run()
{
    if (m_hooks.showSplash)
        m_hooks.showSplash();
    QDir().mkpath(ProgramFolder::file(QStringLiteral("Update")));

    bool connected = connectFromSettings();
    if (!connected && m_hooks.connectionWindow)
        connected = m_hooks.connectionWindow();
    if (!connected)
        return NoDatabase;

    Settings settings;
    settings.setDbServerName(QStringLiteral("."));
    settings.setDbDataBaseName(QStringLiteral("switch.mdb"));
    settings.setDbUser(QStringLiteral("sa"));
    settings.setDbPassword(QStringLiteral("qelto"));

    if (!WriteUpgradeInfo(m_executableName)) {
        MsgError(QStringLiteral("无法写入升级信息：") + ProgramFolder::file(QStringLiteral("UpgradeCommfig.ini")));
        return UpgradeInfoFailed;
    }

    if (m_hooks.login && m_hooks.login()) {
        if (m_hooks.mainWindow)
            m_hooks.mainWindow();
    }
    return Finished;
}

} // namespace pbx
