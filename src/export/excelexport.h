#pragma once

#include "export/exportsource.h"

#include <QList>
#include <QString>

class QAbstractItemModel;

namespace pbx {

struct ExportResult
{
    enum Status {
        Ok,
        // The grid does not fit the chosen format (rows or columns); nothing was written.
        TooLarge,
        // The file could not be created or written.
        WriteFailed,
        // The user stopped the export; no file was left behind.
        Cancelled,
        // The grid was reloaded or closed while its rows were read; no file
        // was left behind.
        Interrupted,
    };
    Status status = WriteFailed;
    QString error;
    bool ok() const { return status == Ok; }
};

// Excel 97-2003 workbook (.xls): a BIFF8 "Workbook" stream in an OLE2
// compound file. At most 65535 rows under the header row and 256 columns.
ExportResult ExportModelToXls(QAbstractItemModel &model, const QString &fileName,
                              const GridExportOptions &options = {});

// Excel 2007 workbook (.xlsx).
ExportResult ExportModelToXlsx(QAbstractItemModel &model, const QString &fileName,
                               const GridExportOptions &options = {});

// One sheet of a workbook: the model and which part of it, named by
// options.sheetName (sheet names must differ).
struct ExportSheet
{
    QAbstractItemModel *model = nullptr;
    GridExportOptions options;
};

// Excel 2007 workbook with one sheet per entry, in order.
ExportResult ExportModelsToXlsx(const QList<ExportSheet> &sheets, const QString &fileName);

// The writers behind the functions above, over rows from any source. A
// writer may run on a thread of its own; rows that stop before the end
// (ExportRows::stopped) leave no file and give Cancelled.
ExportResult WriteXls(ExportRows &rows, const QString &fileName);
ExportResult WriteXlsx(const QList<ExportRows *> &sheets, const QString &fileName);

// True when fileName gets Excel 2007 (".xlsx", any case).
bool IsXlsxName(const QString &fileName);

// Chooses the format by the file name: ".xlsx" (any case) writes Excel 2007,
// anything else Excel 97-2003.
ExportResult ExportModelToExcel(QAbstractItemModel &model, const QString &fileName,
                                const GridExportOptions &options = {});

} // namespace pbx
