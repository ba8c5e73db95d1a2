#pragma once

#include <QString>

#include <functional>

namespace pbx {

class Database;

struct RestoreResult {
    bool ok = false;
    QString error; // shown after "还原失败，错误提示："
};

// Receives each step's line for the restore wizard's progress log.
using RestoreLog = std::function<void(const QString &line)>;

// Checks an SQLite backup (switchbak.mdb made by the parameter backup): it
// must open, pass SQLite's integrity check and hold the console's tables.
// Returns an empty text when it does, else why not.
QString checkEmbeddedBackup(const QString &backup);

// Restores the embedded database file target (switch.mdb) from backup after
// checkEmbeddedBackup. The copy goes through SQLite's backup API, page by
// page inside one write transaction on target, so a failure leaves target
// as it was. When console has target open it is closed for the copy and
// opened again afterwards (which also brings an older backup's schema up to
// date).
RestoreResult restoreEmbeddedBackup(const QString &backup, const QString &target, Database &console,
                                    const RestoreLog &log = {});

} // namespace pbx
