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
    for (const QByteArray &raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            entries << line;
    }
    return entries;
}

RestoreResult restoreServerBackup(const DbConfig &cfg, const QString &newName, const QString &backupFile,
                                  const RestoreLog &log)
{
    const auto say = [&log](const QString &line) {
        if (log)
            log(line);
    };
    say(QStringLiteral("正在创建数据库连接相关组件..."));
    const QString name = newName.trimmed();
    if (!isValidDatabaseName(name))
        return { false, CreateText::BadName };
    ServerConnection server(cfg, QStringLiteral("postgres"));
    if (!server.open())
        return { false, server.error() };

    say(QStringLiteral("正在分析数据库文件信息..."));
    const ToolRun listing = runPgTool(QStringLiteral("pg_restore"), cfg, { QStringLiteral("--list"), backupFile });
    if (!listing.ok)
        return { false, listing.error };
    const QStringList entries = archiveEntries(listing.output);
    if (entries.isEmpty())
        return { false, RestoreText::EmptyArchive };
    say(QStringLiteral("正在提取数据库文件信息..."));
    say(QStringLiteral("数据库文件信息分析完成..."));

    say(QStringLiteral("正在进行数据库还原操作，请稍后..."));
    bool catalogueFailed = false;
    const bool exists = server.databaseExists(name, &catalogueFailed);
    if (catalogueFailed)
        return { false, server.error() };
    // Restoring over a database in use would mix two sets of records.
    if (exists)
        return { false, RestoreText::Exists.arg(name) };
    if (!server.exec(QStringLiteral("CREATE DATABASE %1").arg(server.quoted(name))))
        return { false, server.error() };

    // Owners and grants name roles of the server the dump came from; the
    // restored objects belong to the user who restores them.
    const ToolRun restore = runPgTool(QStringLiteral("pg_restore"), cfg,
                                      { QStringLiteral("--no-owner"), QStringLiteral("--no-acl"),
                                        QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                        QStringLiteral("-d"), name, backupFile });
    if (!restore.ok) {
        QString why = restore.error;
        QString dropError;
        if (!dropServerDatabase(cfg, name, &dropError))
            why += QStringLiteral("; DROP DATABASE %1: %2").arg(name, dropError);
        return { false, why };
    }
    say(QStringLiteral("数据库已经成功还原！"));
    return { true, QString() };
}

RestoreResult restoreBackup(const RestoreRequest &request, Database &console, const RestoreLog &log)
{
    const BackupKind kind = backupKind(request.backupFile);
    if (kind == BackupKind::Missing)
        return { false, QStringLiteral("文件【%1】不存在").arg(request.backupFile) };
    if (kind == BackupKind::SqlServer)
        return { false, RestoreText::SqlServerBackup };
    const DbConfig cfg = restoreTarget(request);
    if (cfg.isEmbedded()) {
        if (kind != BackupKind::Sqlite)
            return { false, RestoreText::EmbeddedNeedsDbFile };
        if (log)
            log(QStringLiteral("正在创建数据库连接相关组件..."));
        return restoreEmbeddedBackup(request.backupFile, ProgramFolder::file(QStringLiteral("switch.mdb")), console,
                                     log);
    }
    return restoreServerBackup(cfg, request.newName, request.backupFile, log);
}

} // namespace pbx
