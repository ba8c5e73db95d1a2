#pragma once

#include <QIcon>

namespace pbx {

// The program's own icon (window, tray, notice window).
QIcon programIcon();
// The picture of an activity button by its number; a null icon for -1 and
// for numbers without a picture.
QIcon activityIcon(int picture);

} // namespace pbx
