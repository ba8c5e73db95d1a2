#include "export/ui/exportgrid.h"

#include "core/messages.h"
#include "core/ui/filedialogs.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace pbx {

namespace {

const QString kXlsFilter = QStringLiteral("Excel文件(*.xls)");
const QString kXlsxFilter = QStringLiteral("Excel 2007文件(*.xlsx)");

QList<int> shownColumns(QHeaderView *header)
{
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

} // namespace

GridExportOptions visibleGridLayout(QAbstractItemView *grid)
{
    GridExportOptions options;
    if (auto *table = qobject_cast<QTableView *>(grid)) {
        options.columns = shownColumns(table->horizontalHeader());
        options.rowHidden = [table](int row) { return table->isRowHidden(row); };
    } else if (auto *tree = qobject_cast<QTreeView *>(grid)) {
        options.columns = shownColumns(tree->header());
        options.rowHidden = [tree](int row) { return tree->isRowHidden(row, tree->rootIndex()); };
    }
    return options;
}

void ExportGridToExcel(QAbstractItemView *grid)
{
    QString filter;
    const QString name = chooseFileToSave(grid ? grid->window() : nullptr, QStringLiteral("请选择Excel文件保存路径"),
                                          {kXlsFilter, kXlsxFilter}, &filter);
    if (name.trimmed().isEmpty())
        return;
    ExportGridToExcel(grid, name, filter == kXlsxFilter);
}

bool ExportGridToExcel(QAbstractItemView *grid, const QString &fileName, bool preferXlsx)
{
    // A name typed with its extension keeps it instead of getting a second one.
    QString base = fileName;
    QString suffix = preferXlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    for (const QString &known : {QStringLiteral(".xlsx"), QStringLiteral(".xls")}) {
        if (base.endsWith(known, Qt::CaseInsensitive)) {
            suffix = base.right(known.size());
            base.chop(known.size());
            break;
        }
    }

    ExportResult result;
    if (!grid || !grid->model()) {
        result = {ExportResult::WriteFailed, QStringLiteral("没有可导出的数据")};
    } else {
        result = ExportModelToExcel(*grid->model(), base + suffix, visibleGridLayout(grid));
    }

    if (result.ok()) {
        MsgInfo(QStringLiteral("Excel文件已经成功保存至【") + base + suffix + QStringLiteral("】"));
        return true;
    }
    // A grid too big for the format is not a file in use: say what it is.
    if (result.status == ExportResult::TooLarge)
        MsgError(result.error);
    else
        MsgError(QStringLiteral("Excel文件导出失败，可能文件【") + base + QStringLiteral("】正在使用中！"));
    return false;
}

} // namespace pbx
