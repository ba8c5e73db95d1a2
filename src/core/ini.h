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

// Between these two, writes are held (a read sees them) and the end writes
// each file once with all of them: a block of exchange reports that sets
// dozens of keys rewrites the settings file once. A held write returns true;
// EndIniBatch() returns false when a file could not be written. Batches nest;
// the outermost end writes.
void BeginIniBatch();
bool EndIniBatch();

// The largest settings file read: a larger one is no settings file of this
// console, and reading it whole would cost its size in memory on every read.
// ReadIni() gives the defaults for it and WriteIni() refuses it.
constexpr qint64 MaxIniBytes = 1 << 20;
// Whether file exists and is larger than MaxIniBytes.
bool IniTooLarge(const QString &file);

} // namespace pbx
