/*
 * Replaces the embedded SQLite database file with a backup while keeping the old file under
 * another name. The backup is checked, the user is asked, and a full copy is built beside the
 * target; only then is the console's connection closed and the files renamed. Until those renames
 * the target is at most read, and a failed rename leads to the earlier ones being reversed. The
 * console is reopened after success and failure alike, if it had the target open.
 */
#include "admin/embeddedrestore.h"

#include "core/clock.h"
#include "db/database.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

namespace pbx {

namespace {
// An sqlite3 handle closed on every path out.
class Handle
{
public:
    // SQLite usually hands back a handle even when opening fails. It carries the error text and
    // still has to be closed, which is why ok() looks at the result code as well.
    Handle(const QString &file, int flags) { m_rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr); }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    bool ok() const { return m_rc == SQLITE_OK && m_db; }
    sqlite3 *get() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"); }

    // Runs sql and hands each row's first column to row; false (with
    // error()) when the statement fails.
    bool each(const char *sql, const std::function<void(const QString &)> &row)
    {
        sqlite3_stmt *stmt = nullptr;
        // On failure stmt stays null, so there is nothing to finalize.
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
        sqlite3_finalize(stmt);
        // The loop ends on any code other than a row; only SQLITE_DONE means that all rows were
        // seen. Rows delivered before an error have already reached the callback.
        return rc == SQLITE_DONE;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

// Caps the damage lines shown, as integrity_check can report many for one file.
constexpr int kDamageLines = 3;

bool sameFile(const QString &a, const QString &b)
{
    // The canonical path resolves links and is empty for a file that does not exist, so two
    // missing files do not count as the same.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
} // namespace

QString checkEmbeddedBackup(const QString &backup)
{
    if (!QFileInfo(backup).isFile())
        return QStringLiteral("文件【%1】不存在").arg(backup);
    // SQLite reads little or nothing on opening, so a file that is no database may pass here and
    // fail only at the first statement.
    Handle db(backup, SQLITE_OPEN_READONLY);
    if (!db.ok())
        return db.error();
    QStringList damage;
    // A sound file gives the single row "ok"; every other row describes a fault.
    const bool checked = db.each("PRAGMA integrity_check", [&damage](const QString &line) {
        if (line != QLatin1String("ok") && damage.size() < kDamageLines)
            damage << line;
    });
    if (!checked)
        return QStringLiteral("备份文件无法读取：") + db.error();
    if (!damage.isEmpty())
        return QStringLiteral("备份文件已损坏：") + damage.join(QStringLiteral("; "));

    QSet<QString> present;
    if (!db.each("SELECT lower(name) FROM sqlite_master WHERE type = 'table'",
                 [&present](const QString &name) { present.insert(name); }))
        return QStringLiteral("备份文件无法读取：") + db.error();
    // One known table is enough, so a backup that lacks some of the tables is still accepted.
    for (const schema::Table &t : schema::tables())
        if (present.contains(t.name))
            return QString();
    return QStringLiteral("备份文件中没有本系统的数据表");
}

QString keptFileName(const QString &target, const QDateTime &now)
{
    return target + QStringLiteral(".before-restore-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString embeddedRestoreQuestion(const QString &backup, const QString &target, const QString &keptFile)
{
    const QDateTime taken = QFileInfo(backup).lastModified();
    const QString when = taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString current;
    if (!QFileInfo(target).isFile()) {
        current = QStringLiteral("当前没有数据库文件。");
    } else {
        Handle db(target, SQLITE_OPEN_READONLY);
        // Stays -1 when opening, preparing or stepping fails, which includes a database without a
        // huadan table. It keeps "cannot be read" apart from a true count of 0.
        qlonglong newer = -1;
        if (db.ok()) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM huadan WHERE endtime > ?", -1, &stmt, nullptr)
                == SQLITE_OK) {
                // The comparison is between texts, and this layout sorts in time order. With a
                // backup time ending in 12:00:00, a call ended at 12:00:01 counts and one at
                // 12:00:00 does not.
                const QByteArray bound = when.toUtf8();
                sqlite3_bind_text(stmt, 1, bound.constData(), bound.size(), SQLITE_TRANSIENT);
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    newer = sqlite3_column_int64(stmt, 0);
            }
            // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
            // own.
            sqlite3_finalize(stmt);
        }
        if (newer < 0)
            current = QStringLiteral("当前数据库文件无法读取（已损坏或不是本系统的数据库），将被替换。");
        else if (newer == 0)
            current = QStringLiteral("当前数据库中没有晚于该备份的话单。");
        else
            current = QStringLiteral("当前数据库中有 %1 条话单晚于该备份，还原后将不在数据库中。").arg(newer);
    }
    QString question = QStringLiteral("将用 %1 的备份替换当前数据库。\n").arg(when) + current;
    if (QFileInfo(target).isFile())
        question += QStringLiteral("\n当前数据库文件将另存为：\n%1").arg(QDir::toNativeSeparators(keptFile));
    return question + QStringLiteral("\n\n确定要还原吗？");
}

RestoreResult restoreEmbeddedBackup(const QString &backup, const QString &target, Database &console,
                                    const RestoreLog &log, const RestoreConfirm &confirm)
{
    const auto say = [&log](const QString &line) {
        if (log)
            log(line);
    };
    say(QStringLiteral("正在分析数据库文件信息..."));
    if (sameFile(backup, target))
        return { false, QStringLiteral("备份文件就是当前使用的数据库文件") };
    const QString bad = checkEmbeddedBackup(backup);
    if (!bad.isEmpty())
        return { false, bad };
    say(QStringLiteral("正在提取数据库文件信息..."));
    say(QStringLiteral("数据库文件信息分析完成..."));

    // Computed once, so that the name shown in the question is the name used for the rename,
    // however long the user takes to answer.
    const QString kept = keptFileName(target, Clock::now());
    if (confirm && !confirm(embeddedRestoreQuestion(backup, target, kept))) {
        RestoreResult cancelled;
        cancelled.cancelled = true;
        cancelled.error = QStringLiteral("还原已取消");
        return cancelled;
    }
    say(QStringLiteral("正在进行数据库还原操作，请稍后..."));

    // The restored database is made whole beside the target first: whatever
    // the target holds (a damaged file, another program's) is never opened.
    const QString building = target + QStringLiteral(".restoring");
    // A leftover from an interrupted restore would otherwise be opened as the destination.
    QFile::remove(building);
    RestoreResult result;
    {
        // The block closes both handles before the new file is removed or renamed below.
        Handle src(backup, SQLITE_OPEN_READONLY);
        Handle dst(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!src.ok()) {
            result.error = src.error();
        } else if (!dst.ok()) {
            result.error = dst.error();
        } else {
            sqlite3_backup *copy = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
            if (!copy) {
                result.error = dst.error();
            } else {
                // -1 copies all pages in one call. Anything but SQLITE_DONE, a locked source
                // included, is a failure and is not retried.
                const int rc = sqlite3_backup_step(copy, -1);
                sqlite3_backup_finish(copy);
                if (rc == SQLITE_DONE)
                    result.ok = true;
                else
                    result.error = QString::fromUtf8(sqlite3_errstr(rc));
            }
            // A restored file in WAL mode is left without its log: the
            // console opens it afresh.
            if (result.ok)
                sqlite3_exec(dst.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        }
    }
    // Nothing has been moved and the console is still open, so removing the partial copy is the
    // whole cleanup.
    if (!result.ok) {
        QFile::remove(building);
        return result;
    }

    // The console's own connection must not hold the file while it is
    // replaced; it comes back on the restored file.
    const bool reopen = console.isOpen() && console.isSqlite()
        && sameFile(console.connection().databaseName(), target);
    if (reopen)
        console.close();

    // The file replaced goes aside with its journal files, so that no log of
    // the old database is ever applied to the restored one.
    const QStringList companions { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                   QStringLiteral("-journal") };
    // Records the suffixes renamed so far, so that the undo touches only those. The empty suffix
    // stands for the database file itself.
    QStringList moved;
    for (const QString &suffix : companions) {
        if (!QFileInfo::exists(target + suffix))
            continue;
        // QFile::rename does not overwrite, so an existing file of that name ends the restore. The
        // suffix stays last in the new name because SQLite finds a journal by its database's name
        // plus "-wal" or "-journal".
        if (!QFile::rename(target + suffix, kept + suffix)) {
            result = { false, QStringLiteral("无法将【%1】改名为【%2】").arg(target + suffix, kept + suffix) };
            break;
        }
        moved << suffix;
    }
    // Runs only if every old file went aside; the target name has to be free for this rename.
    if (result.ok && !QFile::rename(building, target))
        result = { false, QStringLiteral("无法将【%1】改名为【%2】").arg(building, target) };
    if (!result.ok) {
        // Everything back where it was.
        for (const QString &suffix : moved)
            QFile::rename(kept + suffix, target + suffix);
        QFile::remove(building);
    } else if (moved.contains(QString())) {
        // Set only when there was a database file to move; a restore into an empty place leaves
        // keptFile empty.
        result.keptFile = kept;
    }

    // open() stands before result.ok so that the console is reopened after a failed restore too.
    // An earlier error is kept; after a good restore, a failed open becomes the error and keptFile
    // is carried over.
    if (reopen && !console.open(target) && result.ok)
        result = { false, console.lastError(), false, result.keptFile };
    if (result.ok)
        say(QStringLiteral("数据库已经成功还原！"));
    return result;
}

} // namespace pbx
