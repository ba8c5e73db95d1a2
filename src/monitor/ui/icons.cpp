#include "monitor/ui/icons.h"

#include <QHash>

// The pictures are compiled into this static library; a static library's
// resources have to be registered by hand before the first use.
static void registerPictures()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(pbxconsole);
        return true;
    }();
    Q_UNUSED(done);
}

namespace pbx {

QIcon programIcon()
{
    registerPictures();
    return QIcon(QStringLiteral(":/pbxconsole/pbxconsole.png"));
}

QIcon activityIcon(int picture)
{
    registerPictures();
    static QHash<int, QIcon> cache;
    switch (picture) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5: {
        auto it = cache.find(picture);
        if (it == cache.end())
            it = cache.insert(picture, QIcon(QStringLiteral(":/pbxconsole/act%1.png").arg(picture)));
        return *it;
    }
    default:
        return QIcon();
    }
}

} // namespace pbx
