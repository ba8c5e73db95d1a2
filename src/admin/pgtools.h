#pragma once

#include "db/dbconfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace pbx {

// PostgreSQL's command-line tools (pg_dump, pg_restore) run against the
// server cfg names. The password travels in the tool's environment only,
// never on its command line, and the tool never stops to ask for one.
struct ToolRun {
    bool ok = false;
    bool cancelled = false; // ended because *cancel was set
    QByteArray output; // standard output
    QString error;     // what went wrong: the tool's own message when it gave one
};

// Runs tool with args after the connection options (-h, -p, -U, -w) and
// waits for it, however long it takes. Run it off the window's thread; when
// cancel is given and becomes true, the tool is killed and the run says so.
ToolRun runPgTool(const QString &tool, const DbConfig &cfg, const QStringList &args,
                  const std::atomic_bool *cancel = nullptr);

// Said when tool is not installed: which program, and how to get it.
QString missingToolText(const QString &tool);
inline const QString ToolCancelledText = QStringLiteral("操作已取消");

// The tool's full path: PATH first, then the server's own folders; empty
// when it is not installed.
QString findPgTool(const QString &tool);

} // namespace pbx
