#pragma once

#include <QString>

namespace pbx {

// Opens a file with the program the desktop associates with it; whether
// that works is not reported.
void OpenDocument(const QString &path);

} // namespace pbx
