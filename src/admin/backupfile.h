#pragma once

#include <QString>

namespace pbx {

// What a chosen backup file holds, told by its first bytes (a SQL Server
// backup also by its ".bak" name, as such files are often only partly
// copied).
enum class BackupKind {
    Missing,   // no such file, or not readable
    Sqlite,    // an SQLite database file (switchbak.mdb)
    PgArchive, // a custom-format archive of pg_dump
    SqlServer, // a SQL Server backup, which this system cannot restore
    Other,
};

BackupKind backupKind(const QString &file);

} // namespace pbx
