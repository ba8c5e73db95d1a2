#pragma once

#include "core/backgroundwork.h"

#include <QString>

class QWidget;

namespace pbx {

// A runner that runs the work on a thread of its own while the windows go on
// answering: the progress window (busy, with "取消", which sets the work's
// cancel flag) shows meanwhile, input to other windows is held back, and
// the runner returns once the work has ended.
//
// text, when given, replaces the progress window's "正在处理数据" line; with
// progress, the bar follows what the work sets there (polled a few times a
// second) instead of only saying "busy".
WorkRunner progressRunner(QWidget* parent, const QString& text = QString(), WorkProgress* progress = nullptr);

} // namespace pbx
