#include "programming/parameterbackup.h"

#include "admin/pgtools.h"
#include "core/programfolder.h"
#include "db/database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>

namespace pbx {

namespace {
BackupResult failed(const QString& why)
{
    return { false, why };
}

// VACUUM INTO on a connection of its own, so that the shared connection's
// open grid queries do not stand in its way.
BackupResult vacuumInto(const QString& source, const QString& target)
{
    const QString name = QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    BackupResult result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(source);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            result = failed(db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
                result = failed(q.lastError().text());
            } else {
                q.addBindValue(target);
                result = q.exec() ? BackupResult { true, QString() } : failed(q.lastError().text());
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// pg_dump's custom format of the server database the connection is on: the
// archive the restore wizard lists and restores with pg_restore.
BackupResult dumpServerDatabase(const QSqlDatabase& connection, const QString& target, const WorkRunner& runner)
{
    DbConfig cfg;
    cfg.backend = DbConfig::Backend::Postgres;
    cfg.host = connection.hostName();
    cfg.port = connection.port() > 0 ? connection.port() : 5432;
    cfg.user = connection.userName();
    cfg.password = connection.password();
    const QString database = connection.databaseName();
    ToolRun run;
    runWork(runner, [&](const std::atomic_bool* cancel) {
        run = runPgTool(QStringLiteral("pg_dump"), cfg,
            { QStringLiteral("-Fc"), QStringLiteral("-f"), target, QStringLiteral("--"), database }, cancel);
    });
    return { run.ok, run.error, run.cancelled };
}

// Makes the copy beside target with make and puts it in target's place only
// when it is whole: an earlier copy survives a failed one.
template <typename Make>
BackupResult replaceWhole(const QString &target, Make make)
{
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    const BackupResult made = make(partial);
    if (!made.ok) {
        QFile::remove(partial);
        return made;
    }
    // A copy of the records is for the owner only, like the database.
    restrictToOwner(partial);
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return failed(QStringLiteral("cannot replace %1").arg(target));
    }
    return { true, QString() };
}
} // namespace

BackupResult backupDatabase(Database& db, const QString& target, const WorkRunner& runner)
{
    if (!db.isOpen())
        return failed(QStringLiteral("the database is not open"));
    if (!db.isSqlite()) {
        return replaceWhole(target,
            [&db, &runner](const QString& partial) { return dumpServerDatabase(db.connection(), partial, runner); });
    }
    const QString source = db.connection().databaseName();
    if (source.isEmpty() || !QFileInfo::exists(source))
        return failed(QStringLiteral("no database file to back up"));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return failed(QStringLiteral("the backup would replace the database itself"));

    // VACUUM INTO wants a new file. A year of records takes a while to copy:
    // off the window's thread like the server's dump (it cannot be stopped
    // half-way; a cancelled copy is thrown away once it ends).
    return replaceWhole(target, [&source, &runner](const QString& partial) {
        BackupResult made;
        bool stopped = false;
        runWork(runner, [&](const std::atomic_bool* cancel) {
            made = vacuumInto(source, partial);
            stopped = cancel && cancel->load();
        });
        if (made.ok && stopped)
            return BackupResult { false, QStringLiteral("cancelled"), true };
        return made;
    });
}

} // namespace pbx
