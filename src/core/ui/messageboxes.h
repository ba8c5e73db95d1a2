#pragma once

namespace pbx {

// Shows MsgError / MsgInfo / MsgWarning / MsgYesNo as modal QMessageBoxes
// over the active window: error, information and warning icons with OK, and
// a question with Yes and No (information icon, Yes as the default, Escape
// answers No). Call once the QApplication exists.
void installWidgetMessageBoxes();

} // namespace pbx
