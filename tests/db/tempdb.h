#pragma once

#include "core/programfolder.h"
#include "db/database.h"
#include "db/services.h"
#include "pgtest.h"

#include <QTemporaryDir>
#include <QtTest>

// A fresh program folder with a freshly created database on the shared
// connection, removed again when the test ends: switch.mdb in the folder, or,
// when the run asks for PostgreSQL (PBX_TEST_BACKEND=postgres, the "_pg"
// registrations), a scratch database on the test server.
class TempDb {
public:
    TempDb()
    {
        pbx::ProgramFolder::set(dir.path());
        if (!pgBackendRequested()) {
            opened = pbx::ConnectDatabase();
            return;
        }
        pgDatabase
            = createScratchDatabase(QStringLiteral("pbx_") + QLatin1String(QTest::currentTestFunction()));
        opened = !pgDatabase.isEmpty() && pbx::Database::shared().open(pgTestConfig(pgDatabase));
    }
    ~TempDb()
    {
        pbx::Database::shared().close();
        pbx::ProgramFolder::set(QString());
        dropScratchDatabase(pgDatabase);
    }
    pbx::Database& db() { return pbx::Database::shared(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    bool isPostgres() const { return !pgDatabase.isEmpty(); }
    // Opens the same database again, as the next start would.
    bool reopen()
    {
        return isPostgres() ? db().open(pgTestConfig(pgDatabase)) : pbx::ConnectDatabase();
    }

    QTemporaryDir dir;
    bool opened = false;
    QString pgDatabase; // the scratch database, empty on SQLite
};

inline QVariant scalarOf(const QString& sql, const QVariantList& params = {})
{
    return pbx::Database::shared().scalar(sql, params);
}

// For a test that inspects the SQLite file itself (pragmas, damage, a file
// made by hand): skipped in a PostgreSQL run.
#define PBX_SQLITE_ONLY()                                                                                    \
    do {                                                                                                     \
        if (pgBackendRequested())                                                                            \
            QSKIP("concerns the embedded SQLite file only");                                                 \
    } while (false)
