#pragma once

class QWidget;

namespace pbx {

// Moves a top-level window to the middle of the screen it is on.
void centreOnScreen(QWidget *window);

// Gives a dialog the size its layout asks for when it shows, for good: the
// window manager then draws no resize handle (a stray strip along its bottom
// edge). Also for dialogs that set their own layout's constraint while
// showing (QInputDialog).
void fixSizeOnShow(QWidget *dialog);

} // namespace pbx
