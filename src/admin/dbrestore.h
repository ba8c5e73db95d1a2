#pragma once

#include "admin/embeddedrestore.h"
#include "db/dbconfig.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace pbx {

class Database;

// What the restore wizard collected.
struct RestoreRequest {
    QString serverIp; // empty: the embedded database of this machine
    QString newName;
    QString user;
    QString password;
    QString backupFile;
};

// The backend the request names, as the connection window will read it
// afterwards (server, new database, user, password).
DbConfig restoreTarget(const RestoreRequest &request);

// Logs in to the server's "postgres" database with cfg's user and password;
// an empty text when that works, else the server's reason.
QString checkServerLogin(const DbConfig &cfg);

// The entries of a custom-format archive as "pg_restore --list" lists them
// (comment lines left out).
QStringList archiveEntries(const QByteArray &listing);

// Whether the database name on the server holds this program's tables (the
// call records and the extensions): empty when it does, else why not.
QString checkRestoredSchema(const DbConfig &cfg, const QString &name);

// Restores a pg_dump custom-format archive as the new database newName on
// the server cfg names: lists the archive (an archive without entries is
// refused), creates the database (UTF8), restores into it in one
// transaction, stopping at the first error, and checks that it is this
// program's database. A failed, refused or cancelled restore (cancel set
// while pg_restore runs: the tool is ended) drops the new database again.
// Blocks until done: run it off the window's thread.
RestoreResult restoreServerBackup(const DbConfig &cfg, const QString &newName, const QString &backupFile,
                                  const RestoreLog &log = {}, const std::atomic_bool *cancel = nullptr);

// The wizard's restore: the embedded database from an SQLite backup (asking
// confirm first), a server database from a pg_dump archive (cancel as
// above); a SQL Server backup is refused with a plain reason.
RestoreResult restoreBackup(const RestoreRequest &request, Database &console, const RestoreLog &log = {},
                            const RestoreConfirm &confirm = {}, const std::atomic_bool *cancel = nullptr);

namespace RestoreText {
inline const QString SqlServerBackup
    = QStringLiteral("SQL Server 备份文件(.bak)无法在本系统(Linux)上还原，请选择 pg_dump 备份文件或本机的 switchbak.mdb！");
inline const QString EmbeddedNeedsDbFile
    = QStringLiteral("本机内置数据库只能用数据库备份文件(如 switchbak.mdb)还原，服务器备份请填写服务器IP地址！");
inline const QString EmptyArchive = QStringLiteral("备份文件中没有任何数据库对象");
inline const QString Exists = QStringLiteral("数据库【%1】已经存在");
inline const QString NotOurs = QStringLiteral("备份文件不是本系统的数据库（没有话单和分机数据表），还原出的数据库已删除");
} // namespace RestoreText

} // namespace pbx
