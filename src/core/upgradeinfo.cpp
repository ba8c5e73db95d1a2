/*
 * Records the running program's file name, title, update address and version through a chain of
 * WriteIni calls on one ini file.
 */
#include "upgradeinfo.h"

#include "core/ini.h"
#include "core/messages.h"
#include "core/programfolder.h"

#include <QFileInfo>

namespace pbx {

bool WriteUpgradeInfo(const QString &executableName)
{
    const QString file = ProgramFolder::file(QStringLiteral("UpgradeCommfig.ini"));
    const QString upgrade = QStringLiteral("Upgrade");
    // Used both as the RegKey value and to build the version's section name, so the two agree.
    const QString regKey = QStringLiteral("NorvaneUpdate");
    // The first failed write skips the rest; nothing here undoes earlier ones.
    return WriteIni(file, upgrade, QStringLiteral("MainExeName"), QFileInfo(executableName).fileName())
        && WriteIni(file, upgrade, QStringLiteral("MainTitle"), applicationTitle())
        && WriteIni(file, upgrade, QStringLiteral("RegKey"), regKey)
        && WriteIni(file, upgrade, QStringLiteral("Url"), QStringLiteral("http://localhost/Norvane/Update/update.zip"))
        && WriteIni(file, regKey + QStringLiteral("\\Ver"), QStringLiteral("MainVer"), QStringLiteral("1.0.0.2"));
}

} // namespace pbx
