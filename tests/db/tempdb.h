#pragma once

#include "core/programfolder.h"
#include "db/database.h"
#include "db/services.h"

#include <QTemporaryDir>
#include <QtTest>

// A fresh program folder with a freshly created switch.mdb on the shared
// connection, removed again when the test ends.
class TempDb
{
public:
    TempDb()
    {
        pbx::ProgramFolder::set(dir.path());
        opened = pbx::ConnectDatabase();
    }
    ~TempDb()
    {
        pbx::Database::shared().close();
        pbx::ProgramFolder::set(QString());
    }
    pbx::Database &db() { return pbx::Database::shared(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    bool opened = false;
};

inline QVariant scalarOf(const QString &sql, const QVariantList &params = {})
{
    return pbx::Database::shared().scalar(sql, params);
}
