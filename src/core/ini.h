#pragma once

#include <QString>

namespace pbx {

// GBK INI access. Every call opens and closes the file, because other programs
// write the settings file too; a read or a write decodes the file again only
// when it has changed since it was last decoded. Section and key names match without regard to
// case. A write replaces one key (keeping the spelling of its name as the file
// has it) and every other line as it stands; it creates the section and the
// file as needed. A write is refused (false, file untouched) for a value or
// name that GBK cannot hold or that could not be read back. A broken line or
// invalid GBK never stops a read: the key takes its default.
QString ReadIni(const QString &file, const QString &section, const QString &key, const QString &defaultValue);
bool WriteIni(const QString &file, const QString &section, const QString &key, const QString &value);

} // namespace pbx
