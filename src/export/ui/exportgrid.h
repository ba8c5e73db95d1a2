#pragma once

#include "export/excelexport.h"

#include <QString>

class QAbstractItemView;

namespace pbx {

// The columns a grid shows, in the order it shows them, and its rows without
// the hidden ones.
GridExportOptions visibleGridLayout(QAbstractItemView *grid);

// Asks for a file name ("请选择Excel文件保存路径", Excel 97-2003 or Excel 2007,
// starting in the user's home folder) and exports the grid's visible columns
// and rows to it. Cancelling does nothing.
void ExportGridToExcel(QAbstractItemView *grid);

// Runs the export (ExportJob: the rows read in short slices, the file
// written on a thread of its own) and returns its outcome once it is over.
// Meanwhile the event loop runs, so the exchange link and the board go on;
// after a moment the progress window shows, with "取消", and keeps the
// windows from input until the export is over. An export asked for while
// another one runs is refused as Cancelled. No message is shown.
ExportResult RunExport(const QList<ExportSheet> &sheets, const QString &fileName);

// Exports to fileName without asking. The format follows the name's
// extension; a name without one gets ".xls", or ".xlsx" when
// preferXlsx is set. Tells the user the outcome (nothing when they cancelled
// it) and returns whether it worked.
bool ExportGridToExcel(QAbstractItemView *grid, const QString &fileName, bool preferXlsx = false);

} // namespace pbx
