#pragma once

namespace pbx {

// Answers InputBox with a one-line QInputDialog over the active window,
// unless a presenter (a test's) is installed already.
void installWidgetInputBox();

} // namespace pbx
