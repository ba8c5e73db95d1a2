/*
 * Copies four files from the program's Qt resources into the program folder, each only when
 * missing.
 */
#include "app/defaultfiles.h"

#include "core/programfolder.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace, hence this global function.
static void initDefaultsResource()
{
    Q_INIT_RESOURCE(defaults);
}

namespace pbx {

void installDefaultFiles()
{
    initDefaultsResource();
    for (const char *name : { "msg.wav", "ring.wav", "BillDetail.frf", "dbsql.bpl" }) {
        const QString target = ProgramFolder::file(QLatin1String(name));
        // Copies of resource files come out read-only, so the owner is given write permission.
        if (!QFile::exists(target) && QFile::copy(QStringLiteral(":/defaults/") + QLatin1String(name), target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

} // namespace pbx
