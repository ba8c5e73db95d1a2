/*
 * Restores a chosen backup either into the embedded database file or as a new database on a
 * PostgreSQL server. restoreBackup picks the path from the kind of file and from whether the
 * request names a server. The server path runs pg_restore twice, first to list the archive and
 * then to load it, with the catalogue check and CREATE DATABASE in between. Once the database has
 * been created, each later failure goes through dropped(), so a drop can only hit a database that
 * this run made.
 */
#include "admin/dbrestore.h"

#include "admin/backupfile.h"
#include "admin/dbcreate.h"
#include "admin/pgtools.h"
#include "admin/serverconnection.h"
#include "core/programfolder.h"
#include "db/database.h"

namespace pbx {

DbConfig restoreTarget(const RestoreRequest &request)
{
    // The password is passed on untrimmed, as blanks may belong to it.
    return DbConfig::fromDbValues(request.serverIp.trimmed(), request.newName.trimmed(), request.user.trimmed(),
                                  request.password);
}

QString checkServerLogin(const DbConfig &cfg)
{
    ServerConnection server(cfg, QStringLiteral("postgres"));
    return server.open() ? QString() : server.error();
}

QStringList archiveEntries(const QByteArray &listing)
{
    QStringList entries;
    // Entry lines contain semicolons too, as in "215; 1259 16385 TABLE ...", so only a leading one
    // marks a comment.
    for (const QByteArray &raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            entries << line;
    }
    return entries;
}

namespace {
// Drops the half-made or refused database name and says why, with the
// drop's own failure when there is one.
RestoreResult dropped(const DbConfig &cfg, const QString &name, RestoreResult result)
{
    QString dropError;
    // A failed drop is appended to the first error rather than replacing it, and the cancelled
    // flag passes through unchanged.
    if (!dropServerDatabase(cfg, name, &dropError))
        result.error += QStringLiteral("; DROP DATABASE %1: %2").arg(name, dropError);
    return result;
}
} // namespace

QString checkRestoredSchema(const DbConfig &cfg, const QString &name)
{
    ServerConnection restored(cfg, name);
    // A failed connection counts as a failed check, so the caller drops the database in that case
    // too.
    if (!restored.open())
        return restored.error();
    const QStringList present = restored.db().tables();
    for (const char *required : { "huadan", "yonghu" })
        if (!present.contains(QLatin1String(required), Qt::CaseInsensitive))
            return RestoreText::NotOurs;
    return QString();
}

RestoreResult restoreServerBackup(const DbConfig &cfg, const QString &newName, const QString &backupFile,
                                  const RestoreLog &log, const std::atomic_bool *cancel)
{
    const auto say = [&log](const QString &line) {
        if (log)
            log(line);
    };
    say(QStringLiteral("正在创建数据库连接相关组件..."));
    // restoreBackup hands over the name as typed, so it is trimmed here again; the check, the
    // creation and the drop must all use the same text.
    const QString name = newName.trimmed();
    if (!isValidDatabaseName(name))
        return { false, CreateText::BadName };
    ServerConnection server(cfg, QStringLiteral("postgres"));
    if (!server.open())
        return { false, server.error() };

    say(QStringLiteral("正在分析数据库文件信息..."));
    // Listing changes nothing on the server, so an unreadable archive or a cancel at this point
    // needs no drop.
    const ToolRun listing
        = runPgTool(QStringLiteral("pg_restore"), cfg, { QStringLiteral("--list"), backupFile }, cancel);
    if (!listing.ok)
        return { false, listing.error, listing.cancelled };
    const QStringList entries = archiveEntries(listing.output);
    if (entries.isEmpty())
        return { false, RestoreText::EmptyArchive };
    say(QStringLiteral("正在提取数据库文件信息..."));
    say(QStringLiteral("数据库文件信息分析完成..."));

    say(QStringLiteral("正在进行数据库还原操作，请稍后..."));
    // databaseExists reports a failed lookup through the flag; its return value alone must not be
    // taken as "the name is free".
    bool catalogueFailed = false;
    const bool exists = server.databaseExists(name, &catalogueFailed);
    if (catalogueFailed)
        return { false, server.error() };
    // Restoring over a database in use would mix two sets of records.
    if (exists)
        return { false, RestoreText::Exists.arg(name) };
    // From here on the database exists and belongs to this run: a return added below must go
    // through dropped() unless the restore succeeded.
    if (!createUtf8Database(server, name))
        return { false, server.error() };
    server.close();

    // Owners and grants name roles of the server the dump came from; the
    // restored objects belong to the user who restores them.
    const ToolRun restore = runPgTool(QStringLiteral("pg_restore"), cfg,
                                      { QStringLiteral("--no-owner"), QStringLiteral("--no-acl"),
                                        QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                        QStringLiteral("-d"), name, backupFile },
                                      cancel);
    // The single transaction undoes the objects but not the database itself, which was created
    // outside it, so it still has to be dropped.
    if (!restore.ok)
        return dropped(cfg, name, { false, restore.error, restore.cancelled });
    // An archive of another program's database restores without a fault,
    // and the console could not use it: it is not left on the server.
    const QString notOurs = checkRestoredSchema(cfg, name);
    if (!notOurs.isEmpty())
        return dropped(cfg, name, { false, notOurs });
    say(QStringLiteral("数据库已经成功还原！"));
    return { true, QString() };
}

RestoreResult restoreBackup(const RestoreRequest &request, Database &console, const RestoreLog &log,
                            const RestoreConfirm &confirm, const std::atomic_bool *cancel)
{
    const BackupKind kind = backupKind(request.backupFile);
    if (kind == BackupKind::Missing)
        return { false, QStringLiteral("文件【%1】不存在").arg(request.backupFile) };
    // Only this kind is refused for both targets. On the server path the others go on to
    // "pg_restore --list", which decides whether the file is an archive.
    if (kind == BackupKind::SqlServer)
        return { false, RestoreText::SqlServerBackup };
    const DbConfig cfg = restoreTarget(request);
    if (cfg.isEmbedded()) {
        if (kind != BackupKind::Sqlite)
            return { false, RestoreText::EmbeddedNeedsDbFile };
        // restoreServerBackup logs this line itself, while restoreEmbeddedBackup starts with the
        // next one. The embedded path does not take cancel either.
        if (log)
            log(QStringLiteral("正在创建数据库连接相关组件..."));
        return restoreEmbeddedBackup(request.backupFile, ProgramFolder::file(QStringLiteral("switch.mdb")), console,
                                     log, confirm);
    }
    return restoreServerBackup(cfg, request.newName, request.backupFile, log, cancel);
}

} // namespace pbx
