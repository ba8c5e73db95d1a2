#pragma once

#include <QString>

namespace pbx {

// GBK INI access. Every call opens and closes the file, because other programs
// write the settings file too. A write replaces one key and keeps every other
// line as it stands; it creates the section and the file as needed. A broken
// line or invalid GBK never stops a read: the key takes its default.
QString ReadIni(const QString &file, const QString &section, const QString &key, const QString &defaultValue);
bool WriteIni(const QString &file, const QString &section, const QString &key, const QString &value);

} // namespace pbx
