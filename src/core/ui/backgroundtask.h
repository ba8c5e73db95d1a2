#pragma once

#include "core/backgroundwork.h"

#include <QString>

class QSqlDatabase;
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

// Runs work that writes through a connection of its own for long (a
// settlement, a repricing, a tariff import) with runner, a LongWrite held
// meanwhile. Afterwards, before the record path writes again, every grid
// whose statement on the shared SQLite connection has rows still unread runs
// it again: an open statement keeps that connection reading the database as
// it was when the statement started, so the work's commit would stay unseen
// there and the connection's next write refused, until the grid was scrolled
// to its end.
void runLongWrite(const WorkRunner& runner, const CancellableWork& work);

// The rerun above, on its own: the grids (of any window) reading through
// connection whose statements are still open run them again.
void rerunPartlyReadGrids(const QSqlDatabase& connection);

} // namespace pbx
