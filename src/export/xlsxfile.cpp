#include "export/excelexport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <xlsxwriter.h>

namespace pbx {

namespace {
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

bool validSheetName(const QString &name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    return !name.isEmpty() && name.size() <= 31
           && std::none_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
}

// Ok when the rows fit an Excel 2007 sheet.
ExportResult checkSize(const ExportRows &source)
{
    const int columns = source.columnCount();
    if (columns > kMaxColumns)
        return {ExportResult::TooLarge,
                QStringLiteral("共%1列，超过Excel 2007文件的上限%2列").arg(columns).arg(kMaxColumns)};
    if (source.rowCount() + 1 > kMaxRows)
        return {ExportResult::TooLarge, QStringLiteral("共%1行数据，超过Excel 2007文件的上限%2行")
                                            .arg(source.rowCount())
                                            .arg(kMaxRows - 1)};
    return {ExportResult::Ok, {}};
}

// Adds the rows as the next sheet; a sheet that cannot be added is
// LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE.
lxw_error writeSheet(lxw_workbook *book, ExportRows &source)
{
    const int columns = source.columnCount();
    const QByteArray sheetName = validSheetName(source.sheetName()) ? source.sheetName().toUtf8() : QByteArray();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet)
        return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;

    lxw_error err = LXW_NO_ERROR;
    auto keep = [&err](lxw_error e) {
        if (err == LXW_NO_ERROR)
            err = e;
    };
    for (int c = 0; c < columns; ++c) {
        const QString h = source.header(c);
        if (!h.isEmpty())
            keep(worksheet_write_string(sheet, 0, lxw_col_t(c), h.toUtf8().constData(), nullptr));
    }
    // The widths are only known after the last row; the writer puts them
    // before the rows when it assembles the sheet.
    ColumnWidths widths(source);
    QVector<ExportCell> cells;
    for (int r = 0; r < source.rowCount() && err == LXW_NO_ERROR && source.next(cells); ++r) {
        widths.add(cells);
        const int n = std::min(columns, int(cells.size()));
        for (int c = 0; c < n; ++c) {
            const ExportCell &cell = cells.at(c);
            if (cell.kind == ExportCell::Number)
                keep(worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.number, nullptr));
            else if (cell.kind == ExportCell::Text)
                keep(worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.text.toUtf8().constData(),
                                            nullptr));
        }
    }
    const QList<int> w = widths.widths();
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), w[c], nullptr);
    return err;
}

// A name beside the target for the file while it is written, so that only
// a complete workbook ever carries the target's name. Empty when the folder
// cannot take a file.
QString reserveTemporaryName(const QString &fileName)
{
    const QFileInfo target(fileName);
    QTemporaryFile reserved(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                            + QStringLiteral(".XXXXXX"));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return {};
    reserved.close();
    // The writer keeps the mode it finds; give the workbook an ordinary one.
    QFile::setPermissions(reserved.fileName(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther);
    return reserved.fileName();
}

} // namespace

ExportResult ExportModelToXlsx(QAbstractItemModel &model, const QString &fileName, const GridExportOptions &options)
{
    return ExportModelsToXlsx({ { &model, options } }, fileName);
}

ExportResult ExportModelsToXlsx(const QList<ExportSheet> &sheets, const QString &fileName)
{
    std::vector<std::unique_ptr<ExportSource>> sources;
    QList<ExportRows *> rows;
    for (const ExportSheet &s : sheets) {
        sources.push_back(std::make_unique<ExportSource>(*s.model, s.options));
        rows.append(sources.back().get());
    }
    return WriteXlsx(rows, fileName);
}

ExportResult WriteXlsx(const QList<ExportRows *> &sheets, const QString &fileName)
{
    for (const ExportRows *sheet : sheets) {
        const ExportResult fits = checkSize(*sheet);
        if (!fits.ok())
            return fits;
    }

    const QString partial = reserveTemporaryName(fileName);
    if (partial.isEmpty())
        return {ExportResult::WriteFailed, QStringLiteral("无法创建文件")};

    // Rows go out in order, so the writer can stream them instead of
    // holding the whole sheet in memory.
    lxw_workbook_options opts = {};
    opts.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(partial);
    lxw_workbook *book = workbook_new_opt(path.constData(), &opts);
    if (!book) {
        QFile::remove(partial);
        return {ExportResult::WriteFailed, QStringLiteral("无法创建文件")};
    }

    lxw_error err = LXW_NO_ERROR;
    bool stopped = false;
    for (ExportRows *sheet : sheets) {
        err = writeSheet(book, *sheet);
        stopped = sheet->stopped();
        if (err != LXW_NO_ERROR || stopped)
            break;
    }

    const lxw_error closed = workbook_close(book);
    if (stopped) {
        QFile::remove(partial);
        return {ExportResult::Cancelled, QStringLiteral("导出已取消")};
    }
    if (err == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
        QFile::remove(partial);
        return {ExportResult::WriteFailed, QStringLiteral("无法创建工作表")};
    }
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR) {
        QFile::remove(partial);
        return {ExportResult::WriteFailed, QString::fromUtf8(lxw_strerror(err))};
    }
    // rename() replaces an existing file in one step.
    if (::rename(path.constData(), QFile::encodeName(fileName).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(partial);
        return {ExportResult::WriteFailed, reason};
    }
    return {ExportResult::Ok, {}};
}

} // namespace pbx
