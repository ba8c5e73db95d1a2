/*
 * Exports what a grid view shows and keeps the interface alive meanwhile. The visible columns and
 * a row filter are taken from the view, the file name settles the format, and RunExport() starts
 * an ExportJob and spins a nested event loop until the job reports that it finished. During that
 * time the job feeds the progress window, whose cancel signal goes back to the job. The outcome
 * returns as a status, which the last function turns into a message for the user.
 */
#include "export/ui/exportgrid.h"

#include "core/messages.h"
#include "core/ui/filedialogs.h"
#include "core/ui/frmprograss.h"
#include "export/exportjob.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace pbx {

namespace {

const QString kXlsFilter = QStringLiteral("Excel文件(*.xls)");
const QString kXlsxFilter = QStringLiteral("Excel 2007文件(*.xlsx)");
// An export over by then never shows the progress window.
constexpr int kProgressDelayMs = 300;

QList<int> shownColumns(QHeaderView *header)
{
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Moved sections make visual and logical positions differ: with logical sections 2, 0, 1
        // on screen and 0 hidden, the result is {2, 1}.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

} // namespace

GridExportOptions visibleGridLayout(QAbstractItemView *grid)
{
    // A view that is neither a table nor a tree keeps the defaults: every column and every row.
    GridExportOptions options;
    if (auto *table = qobject_cast<QTableView *>(grid)) {
        options.columns = shownColumns(table->horizontalHeader());
        // The export reads on while the event loop runs: the grid may go away.
        options.rowHidden = [table = QPointer<QTableView>(table)](int row) { return table && table->isRowHidden(row); };
    } else if (auto *tree = qobject_cast<QTreeView *>(grid)) {
        options.columns = shownColumns(tree->header());
        options.rowHidden = [tree = QPointer<QTreeView>(tree)](int row) {
            return tree && tree->isRowHidden(row, tree->rootIndex());
        };
    }
    return options;
}

ExportResult RunExport(const QList<ExportSheet> &sheets, const QString &fileName)
{
    // The nested event loop below can deliver another export request before this call returns; the
    // flag turns it away. Widgets are confined to one thread, so a plain bool is enough.
    static bool running = false;
    if (running)
        return {ExportResult::Cancelled, QStringLiteral("另一个导出正在进行")};
    running = true;

    ExportJob job(sheets, fileName);
    TfrmPrograss progress;
    progress.setCancellable(true);
    progress.setProgress(0, 0);
    progress.setWindowModality(Qt::ApplicationModal);
    QObject::connect(&progress, &TfrmPrograss::cancelled, &job, &ExportJob::cancel);
    QObject::connect(&job, &ExportJob::progress, &progress, &TfrmPrograss::setProgress);
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &progress, &QWidget::show);

    QEventLoop loop;
    QObject::connect(&job, &ExportJob::finished, &loop, &QEventLoop::quit);
    job.start();
    // start() runs the first slice at once and may already have finished the job. Its finished()
    // would then have reached a loop not yet running, and exec() would wait for good.
    if (!job.isFinished()) {
        showLater.start(kProgressDelayMs);
        loop.exec();
    }
    progress.hide();
    running = false;
    return job.result();
}

void ExportGridToExcel(QAbstractItemView *grid)
{
    QString filter;
    const QString name = chooseFileToSave(grid ? grid->window() : nullptr, QStringLiteral("请选择Excel文件保存路径"),
                                          {kXlsFilter, kXlsxFilter}, &filter);
    if (name.trimmed().isEmpty())
        return;
    // The chosen filter matters just for a name without a known extension.
    ExportGridToExcel(grid, name, filter == kXlsxFilter);
}

bool ExportGridToExcel(QAbstractItemView *grid, const QString &fileName, bool preferXlsx)
{
    // A name typed with its extension keeps it instead of getting a second one.
    QString base = fileName;
    QString suffix = preferXlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    for (const QString &known : {QStringLiteral(".xlsx"), QStringLiteral(".xls")}) {
        if (base.endsWith(known, Qt::CaseInsensitive)) {
            // The suffix is taken from the typed name, so its case survives: "report.XLSX" splits
            // into "report" and ".XLSX", while "a.b" stays whole and gains the default suffix.
            suffix = base.right(known.size());
            base.chop(known.size());
            break;
        }
    }

    ExportResult result;
    if (!grid || !grid->model()) {
        result = {ExportResult::WriteFailed, QStringLiteral("没有可导出的数据")};
    } else {
        ExportSheet sheet;
        sheet.model = grid->model();
        sheet.options = visibleGridLayout(grid);
        result = RunExport({sheet}, base + suffix);
    }

    if (result.ok()) {
        MsgInfo(QStringLiteral("Excel文件已经成功保存至【") + base + suffix + QStringLiteral("】"));
        return true;
    }
    // This also covers an export refused because another one runs, which RunExport() reports as
    // Cancelled too.
    if (result.status == ExportResult::Cancelled)
        return false;
    // A grid too big for the format is not a file in use: say what it is.
    if (result.status == ExportResult::TooLarge)
        MsgError(result.error);
    else if (result.status == ExportResult::Interrupted)
        MsgError(QStringLiteral("表格内容在导出过程中已改变，请重新导出"));
    else
        MsgError(QStringLiteral("Excel文件导出失败，可能文件【") + base + QStringLiteral("】正在使用中！"));
    return false;
}

} // namespace pbx
