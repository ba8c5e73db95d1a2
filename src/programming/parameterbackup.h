#pragma once

#include "core/backgroundwork.h"

#include <QString>

namespace pbx {

class Database;

struct BackupResult {
    bool ok = false;
    QString error; // why it failed, for the error log
    bool cancelled = false; // the user ended pg_dump
};

// "参数备份": a consistent copy of the console's database in target
// ("switchbak.mdb" in the program folder), replacing an earlier copy only
// once the new one is complete.
//
// The live file is never copied byte by byte: in WAL mode committed records
// may still sit in the -wal file, and a copy taken while another connection
// writes can be torn. SQLite's VACUUM INTO writes one read transaction's
// snapshot to a new file through its own connection, so every record committed
// before the backup starts is in the copy.
//
// A server database is written as pg_dump's custom-format archive (the
// restore wizard's server backup), through a partial file in the same way;
// pg_dump runs through runner (off the window's thread, cancellable).
BackupResult backupDatabase(Database& db, const QString& target, const WorkRunner& runner = {});

} // namespace pbx
