/*
 * Passes a local file to the desktop as a file URL.
 */
#include "core/ui/opendocument.h"

#include <QDesktopServices>
#include <QUrl>

namespace pbx {

void OpenDocument(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace pbx
