#include "programming/parameterbackup.h"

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
} // namespace

BackupResult backupDatabase(Database& db, const QString& target)
{
    if (!db.isOpen())
        return failed(QStringLiteral("the database is not open"));
    if (!db.isSqlite())
        return failed(QStringLiteral("a server database is backed up on the server"));
    const QString source = db.connection().databaseName();
    if (source.isEmpty() || !QFileInfo::exists(source))
        return failed(QStringLiteral("no database file to back up"));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return failed(QStringLiteral("the backup would replace the database itself"));

    // VACUUM INTO wants a new file; the earlier copy is replaced only when
    // the new one is whole.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    const BackupResult made = vacuumInto(source, partial);
    if (!made.ok) {
        QFile::remove(partial);
        return made;
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return failed(QStringLiteral("cannot replace %1").arg(target));
    }
    return { true, QString() };
}

} // namespace pbx
