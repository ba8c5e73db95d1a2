/*
 * Sorts a chosen file by its leading bytes, consulting the name only for the SQL Server case.
 */
#include "admin/backupfile.h"

#include <QFile>
#include <QFileInfo>

namespace pbx {

BackupKind backupKind(const QString &file)
{
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return BackupKind::Missing;
    // Sixteen bytes hold the longest signature, SQLite's with its closing NUL; an empty file
    // matches no signature.
    const QByteArray head = f.read(16);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return BackupKind::Sqlite;
    if (head.startsWith("PGDMP"))
        return BackupKind::PgArchive;
    // Microsoft Tape Format, the layout of every SQL Server backup.
    if (head.startsWith("TAPE") || QFileInfo(file).suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) == 0)
        return BackupKind::SqlServer;
    return BackupKind::Other;
}

} // namespace pbx
