#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace pbx {

class Database;

struct RestoreResult {
    RestoreResult() = default;
    RestoreResult(bool ok_, const QString &error_, bool cancelled_ = false, const QString &keptFile_ = QString())
        : ok(ok_), error(error_), cancelled(cancelled_), keptFile(keptFile_)
    {
    }
    bool ok = false;
    QString error; // shown after "还原失败，错误提示："
    bool cancelled = false; // the user answered No to the question
    QString keptFile; // where the database that was replaced now is, if any
};

// Receives each step's line for the restore wizard's progress log.
using RestoreLog = std::function<void(const QString &line)>;
// Asked before the current database is replaced; true to go on. Without
// one the restore does not ask.
using RestoreConfirm = std::function<bool(const QString &question)>;

// Checks an SQLite backup (switchbak.mdb made by the parameter backup): it
// must open, pass SQLite's integrity check and hold the console's tables.
// Returns an empty text when it does, else why not.
QString checkEmbeddedBackup(const QString &backup);

// The question asked before target is replaced by backup: the backup's
// date (its file's time), how many call records of target end after it (or
// that target cannot be read, damaged or another program's file), and the
// name target will be kept under.
QString embeddedRestoreQuestion(const QString &backup, const QString &target, const QString &keptFile);

// Where target is kept when a restore replaces it at time now:
// "<target>.before-restore-yyyyMMdd-HHmmss".
QString keptFileName(const QString &target, const QDateTime &now);

// Restores the embedded database file target (switch.mdb) from backup after
// checkEmbeddedBackup and, when confirm is given, its Yes to
// embeddedRestoreQuestion. The restored database is built as a new file
// beside target (SQLite's backup API) and renamed into place; the file it
// replaces, whatever it holds (a damaged file, another program's), is kept
// as keptFileName(). A failure before the rename leaves target as it was.
// When console has target open it is closed for the rename and opened again
// afterwards (which also brings an older backup's schema up to date).
RestoreResult restoreEmbeddedBackup(const QString &backup, const QString &target, Database &console,
                                    const RestoreLog &log = {}, const RestoreConfirm &confirm = {});

} // namespace pbx
