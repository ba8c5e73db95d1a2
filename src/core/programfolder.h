#pragma once

#include <QString>
#include <QStringList>

namespace pbx {

// The folder that holds everything kept "beside the program": CommConfig.ini,
// switch.mdb, ErrorLog/, Update/, hd.txt, the drop files, the sounds...
// Chosen once at start-up: --data-dir DIR, else $PBXCONSOLE_HOME, else the
// executable's folder when writable (but never an installed program's bin/),
// else ~/.local/share/pbxconsole/.
namespace ProgramFolder {

// Resolves the folder from the command line and the environment, creates it
// when missing and returns it with a trailing '/'. Empty on failure, with
// *error saying which folder and why.
QString resolve(const QStringList &arguments, const QString &executableDir, QString *error = nullptr);

void set(const QString &dir);
// The folder with a trailing '/'.
QString path();
// path() + name
QString file(const QString &name);
// Full path of the settings file CommConfig.ini.
QString settingsFile();

} // namespace ProgramFolder

// Makes an existing file readable and writable by its owner only (0600):
// every file that holds call records or the server password is kept from
// the other users of the machine. False when the file exists and its mode
// could not be changed.
bool restrictToOwner(const QString &file);

} // namespace pbx
