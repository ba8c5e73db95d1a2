#pragma once

#include "db/dbconfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pbx {

// PostgreSQL's command-line tools (pg_dump, pg_restore) run against the
// server cfg names. The password travels in the tool's environment only,
// never on its command line, and the tool never stops to ask for one.
struct ToolRun {
    bool ok = false;
    QByteArray output; // standard output
    QString error;     // what went wrong: the tool's own message when it gave one
};

// Runs tool with args after the connection options (-h, -p, -U, -w).
ToolRun runPgTool(const QString &tool, const DbConfig &cfg, const QStringList &args);

// The tool's full path: PATH first, then the server's own folders; empty
// when it is not installed.
QString findPgTool(const QString &tool);

} // namespace pbx
