/*
 * Finds a PostgreSQL client program and runs it to its end on the calling thread, gathering its
 * output into a ToolRun. The connection options come from DbConfig and the password goes through
 * the child's environment. A polling loop drains both pipes and looks at the cancel flag between
 * waits; a run counts as ok only after a normal exit with code 0.
 */
#include "admin/pgtools.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace pbx {

QString findPgTool(const QString &tool)
{
    const QString onPath = QStandardPaths::findExecutable(tool);
    if (!onPath.isEmpty())
        return onPath;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString &v : found) {
        const QString path = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, tool);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QString();
}

QString missingToolText(const QString &tool)
{
    return QStringLiteral("未找到 %1 程序。服务器数据库的备份和还原需要 PostgreSQL 客户端工具，"
                          "请安装 postgresql-client 软件包（sudo apt-get install postgresql-client）后重试。")
        .arg(tool);
}

ToolRun runPgTool(const QString &tool, const DbConfig &cfg, const QStringList &args, const std::atomic_bool *cancel)
{
    ToolRun run;
    const QString program = findPgTool(tool);
    if (program.isEmpty()) {
        run.error = missingToolText(tool);
        return run;
    }
    QStringList all;
    if (!cfg.host.isEmpty())
        all << QStringLiteral("-h") << cfg.host;
    all << QStringLiteral("-p") << QString::number(cfg.port) << QStringLiteral("-U") << cfg.user
        << QStringLiteral("-w") << args;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A PGPASSWORD inherited from the console's own environment would otherwise be used when cfg
    // has no password.
    env.remove(QStringLiteral("PGPASSWORD"));
    if (!cfg.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), cfg.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, all);
    if (!p.waitForStarted()) {
        run.error = QStringLiteral("%1: %2").arg(tool, p.errorString());
        return run;
    }
    // Restoring a large archive takes as long as it takes; the tool itself
    // gives up on a server that does not answer (PGCONNECT_TIMEOUT). Output
    // is read as it comes, so a long listing never fills the pipe.
    QByteArray errors;
    // waitForFinished also returns false when the process has already ended, so the state is
    // tested too; otherwise the loop might not end. A cancel is noticed within about 100 ms.
    while (!p.waitForFinished(100)) {
        run.output += p.readAllStandardOutput();
        errors += p.readAllStandardError();
        if (p.state() == QProcess::NotRunning)
            break;
        if (cancel && cancel->load()) {
            p.kill();
            // The killed tool is waited for, so it is gone before the caller cleans up after it.
            p.waitForFinished(-1);
            run.cancelled = true;
            run.error = ToolCancelledText;
            return run;
        }
    }
    // Output that arrived during the last wait is still buffered here.
    run.output += p.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(errors + p.readAllStandardError()).trimmed();
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!run.ok)
        run.error = err.isEmpty() ? QStringLiteral("%1 exit code %2").arg(tool).arg(p.exitCode()) : err;
    return run;
}

} // namespace pbx
