#include "admin/embeddedrestore.h"

#include "db/database.h"
#include "db/schema.h"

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
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

constexpr int kDamageLines = 3;

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
} // namespace

QString checkEmbeddedBackup(const QString &backup)
{
    if (!QFileInfo(backup).isFile())
        return QStringLiteral("文件【%1】不存在").arg(backup);
    Handle db(backup, SQLITE_OPEN_READONLY);
    if (!db.ok())
        return db.error();
    QStringList damage;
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
    for (const schema::Table &t : schema::tables())
        if (present.contains(t.name))
            return QString();
    return QStringLiteral("备份文件中没有本系统的数据表");
}

RestoreResult restoreEmbeddedBackup(const QString &backup, const QString &target, Database &console,
                                    const RestoreLog &log)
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
    say(QStringLiteral("正在进行数据库还原操作，请稍后..."));

    // The console's own connection must not hold the file while its pages
    // are replaced; it comes back on the restored file.
    const bool reopen = console.isOpen() && console.isSqlite()
        && sameFile(console.connection().databaseName(), target);
    if (reopen)
        console.close();

    RestoreResult result;
    {
        Handle src(backup, SQLITE_OPEN_READONLY);
        Handle dst(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!src.ok()) {
            result.error = src.error();
        } else if (!dst.ok()) {
            result.error = dst.error();
        } else {
            sqlite3_busy_timeout(dst.get(), 5000);
            // A WAL file refuses a copy of a different page size; the
            // console switches the restored file back to WAL on opening.
            sqlite3_exec(dst.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            sqlite3_backup *copy = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
            if (!copy) {
                result.error = dst.error();
            } else {
                const int rc = sqlite3_backup_step(copy, -1);
                sqlite3_backup_finish(copy);
                if (rc == SQLITE_DONE)
                    result.ok = true;
                else
                    result.error = QString::fromUtf8(sqlite3_errstr(rc));
            }
        }
    }

    if (reopen && !console.open(target) && result.ok)
        result = { false, console.lastError() };
    if (result.ok)
        say(QStringLiteral("数据库已经成功还原！"));
    return result;
}

} // namespace pbx
