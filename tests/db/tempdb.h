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

// Makes the database refuse every insert or update ("insert", "update") on
// table with message, through a trigger in the engine's own dialect.
inline bool refuseWrites(const QString &event, const QString &table, const QString &message)
{
    pbx::Database &db = pbx::Database::shared();
    if (db.isSqlite())
        return db.exec(QStringLiteral("create trigger refuse before %1 on %2 begin select raise(abort, '%3'); end")
                           .arg(event, table, message));
    return db.exec(QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                  "$$ begin raise exception '%1'; end $$")
                       .arg(message))
        && db.exec(QStringLiteral("create trigger refuse before %1 on %2 for each row execute function refuse()")
                       .arg(event, table));
}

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
