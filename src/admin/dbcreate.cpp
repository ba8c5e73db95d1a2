#include "admin/dbcreate.h"

#include "admin/dbscript.h"
#include "admin/serverconnection.h"
#include "core/errorlog.h"
#include "core/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace pbx {

namespace {
void call(const std::function<void()> &f)
{
    if (f)
        f();
}
} // namespace

bool dropServerDatabase(const DbConfig &cfg, const QString &name, QString *error, bool plain)
{
    ServerConnection server(cfg, QStringLiteral("postgres"));
    const auto fail = [&server, error] {
        if (error)
            *error = server.error();
        return false;
    };
    if (!server.open())
        return fail();
    // A console left connected, or a tool just ended, must not keep a
    // half-made database.
    if (!plain) {
        QSqlQuery v(server.db());
        plain = !v.exec(QStringLiteral("SHOW server_version_num")) || !v.next() || v.value(0).toInt() < 130000;
    }
    if (!plain)
        return server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server.quoted(name))) || fail();
    // Before version 13: end the other connections, then drop. A connection
    // ended is gone a moment later; DROP waits a few seconds for that.
    const QString drop = QStringLiteral("DROP DATABASE IF EXISTS %1").arg(server.quoted(name));
    for (int attempt = 0; attempt < 3; ++attempt) {
        server.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                   " WHERE datname = ? AND pid <> pg_backend_pid()"),
                    { name });
        if (server.exec(drop))
            return true;
    }
    return fail();
}

bool createUtf8Database(ServerConnection &server, const QString &name)
{
    const QString create = QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(server.quoted(name));
    return server.exec(create) || server.exec(create + QStringLiteral(" LC_COLLATE 'C' LC_CTYPE 'C'"));
}

bool createDatabaseFromScript(const DbConfig &cfg, const QString &scriptFile, const CreateProgress &progress)
{
    if (cfg.isEmbedded()) {
        MsgInfo(CreateText::Embedded);
        return false;
    }
    const QString name = cfg.database;
    // The name goes into CREATE DATABASE as an identifier: only a plain one.
    if (!isValidDatabaseName(name)) {
        MsgWarning(CreateText::BadName);
        return false;
    }

    ServerConnection server(cfg, QStringLiteral("postgres"));
    if (!server.open()) {
        WriteErrorLog(server.error());
        MsgError(CreateText::ConnectFailed);
        return false;
    }
    bool catalogueFailed = false;
    const bool exists = server.databaseExists(name, &catalogueFailed);
    if (catalogueFailed) {
        WriteErrorLog(server.error());
        MsgError(CreateText::CatalogueFailed);
        return false;
    }
    if (exists) {
        MsgError(CreateText::Exists);
        return false;
    }
    if (MsgYesNo(CreateText::Question.arg(name)) != MsgResult::Yes)
        return false;

    QFile file(scriptFile);
    if (!QFileInfo(scriptFile).isFile() || !file.open(QIODevice::ReadOnly)) {
        MsgError(CreateText::NoScript);
        return false;
    }
    const QStringList lines = scriptLines(file.readAll());
    file.close();

    if (progress.begin)
        progress.begin(lines.size() + 1);

    // A server creates a database outside any transaction; the script then
    // runs in one transaction on the new database, and a failing script
    // drops the database again.
    QString why;
    bool created = false;
    bool ok = createUtf8Database(server, name);
    if (!ok) {
        why = server.error();
    } else {
        created = true;
        call(progress.step);
        ServerConnection target(cfg, name);
        ok = target.open();
        if (!ok) {
            why = target.error();
        } else {
            const ScriptResult run = runScript(target.db(), lines, progress.step);
            ok = run.ok;
            why = run.error;
        }
    }
    if (!ok && created) {
        QString dropError;
        if (!dropServerDatabase(cfg, name, &dropError))
            why += QStringLiteral("; DROP DATABASE %1: %2").arg(name, dropError);
    }
    call(progress.end);
    if (!ok) {
        WriteErrorLog(why);
        MsgError(CreateText::Failed);
        return false;
    }
    MsgInfo(CreateText::Done);
    return true;
}

} // namespace pbx
