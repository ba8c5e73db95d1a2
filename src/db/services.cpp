/*
 * Opens the database and runs SQL with bound values, turning failures into a false return.
 * ConnectDatabase has to succeed before ExecSql and NewQuery are used, since both build their
 * query on the shared connection. OpenQuery and ExecCommand go through runLogged, which writes the
 * error log; RunSql calls runQuery directly, so its caller must read the error from the query.
 */
#include "services.h"

#include "core/errorlog.h"
#include "core/programfolder.h"

#include <QFileInfo>
#include <QSqlError>

namespace pbx {

namespace {
// Runs the statement and logs the failure's text.
bool runLogged(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    if (runQuery(q, sql, params))
        return true;
    WriteErrorLog(errorText(q.lastError()));
    return false;
}
} // namespace

bool ConnectDatabase(Database &db)
{
    if (db.open(ProgramFolder::file(QStringLiteral("switch.mdb"))))
        return true;
    WriteErrorLog(db.lastError());
    return false;
}

bool ConnectDatabase(const DbConfig &cfg, Database &db)
{
    if (db.open(cfg))
        return true;
    WriteErrorLog(db.lastError());
    return false;
}

QString connectionFailureText(const DbConfig &cfg, const QString &error)
{
    const QString where = cfg.isEmbedded() ? ProgramFolder::file(QStringLiteral("switch.mdb"))
                                           : cfg.serverName() + QLatin1Char('/') + cfg.database;
    QString why = where + QStringLiteral("：") + error;
    // The embedded file is created in this folder when missing, so a folder that cannot be written
    // may itself be the cause.
    if (cfg.isEmbedded()) {
        const QFileInfo folder(ProgramFolder::path());
        if (!folder.isDir() || !folder.isWritable())
            why += QStringLiteral("\n程序文件夹不可写：") + ProgramFolder::path();
    }
    return why;
}

bool OpenQuery(const QString &sql, QSqlQuery &query, const QVariantList &params)
{
    if (sql.trimmed().isEmpty())
        return false;
    // Releases the previous result before the query is reused. The blank check comes first, so a
    // refused call leaves an open result alone.
    query.finish();
    return runLogged(query, sql, params);
}

bool ExecCommand(const QString &sql, QSqlQuery &command, const QVariantList &params)
{
    const QString statement = sql.trimmed();
    if (statement.isEmpty())
        return false;
    return runLogged(command, statement, params);
}

bool ExecSql(const QString &sql, const QVariantList &params)
{
    QSqlQuery command(Database::shared().connection());
    return ExecCommand(sql, command, params);
}

bool RunSql(const QString &sql, QSqlQuery &query, bool execute, const QVariantList &params)
{
    // Opening a query and executing a statement are the same call here; the
    // flag stays for the callers that say which one they mean.
    Q_UNUSED(execute);
    // No trimming here: a statement of blanks passes this check and reaches the driver.
    if (sql.isEmpty())
        return false;
    query.finish();
    return runQuery(query, sql, params);
}

std::unique_ptr<QSqlQuery> NewQuery(const QString &sql, const QVariantList &params)
{
    auto q = std::make_unique<QSqlQuery>(Database::shared().connection());
    // The result of OpenQuery is dropped; a caller sees a failed run by isActive() on the returned
    // query.
    if (!sql.isEmpty())
        OpenQuery(sql, *q, params);
    return q;
}

} // namespace pbx
