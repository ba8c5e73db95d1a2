#pragma once

#include "core/backgroundwork.h"

class QWidget;

namespace pbx {

// A runner that runs the work on a thread of its own while the windows go on
// answering: the progress window (busy, with "取消", which sets the work's
// cancel flag) shows meanwhile, input to other windows is held back, and
// the runner returns once the work has ended.
WorkRunner progressRunner(QWidget *parent);

} // namespace pbx
