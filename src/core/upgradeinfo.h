#pragma once

#include <QString>

namespace pbx {

// Writes the upgrade information read by the updater into UpgradeCommfig.ini
// in the program folder: section "Upgrade" (MainExeName, MainTitle, RegKey,
// Url) and the version value "MainVer" in section "NorvaneUpdate\Ver", which
// stands in for the registry key of the same name. executableName may carry a
// folder; only the file name is kept. Returns false when a write fails; the
// start-up stops then.
bool WriteUpgradeInfo(const QString &executableName);

} // namespace pbx
