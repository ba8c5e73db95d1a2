#include "export/excelexport.h"

#include <QFile>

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

// Ok when the source fits an Excel 2007 sheet.
ExportResult checkSize(const ExportSource &source)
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

// Adds the source as the next sheet; a sheet that cannot be added is
// LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE.
lxw_error writeSheet(lxw_workbook *book, const ExportSource &source)
{
    const int columns = source.columnCount();
    const QByteArray sheetName = validSheetName(source.sheetName()) ? source.sheetName().toUtf8() : QByteArray();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet)
        return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;

    const QList<int> widths = source.columnWidths();
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);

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
    for (int r = 0; r < source.rowCount() && err == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < columns; ++c) {
            const ExportCell cell = source.cell(r, c);
            if (cell.kind == ExportCell::Number)
                keep(worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.number, nullptr));
            else if (cell.kind == ExportCell::Text)
                keep(worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.text.toUtf8().constData(),
                                            nullptr));
        }
    }
    return err;
}

} // namespace

ExportResult ExportModelToXlsx(QAbstractItemModel &model, const QString &fileName, const GridExportOptions &options)
{
    return ExportModelsToXlsx({ { &model, options } }, fileName);
}

ExportResult ExportModelsToXlsx(const QList<ExportSheet> &sheets, const QString &fileName)
{
    std::vector<std::unique_ptr<ExportSource>> sources;
    for (const ExportSheet &s : sheets) {
        sources.push_back(std::make_unique<ExportSource>(*s.model, s.options));
        const ExportResult fits = checkSize(*sources.back());
        if (!fits.ok())
            return fits;
    }

    // Rows go out in order, so the writer can stream them instead of
    // holding the whole sheet in memory.
    lxw_workbook_options opts = {};
    opts.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *book = workbook_new_opt(path.constData(), &opts);
    if (!book)
        return {ExportResult::WriteFailed, QStringLiteral("无法创建文件")};

    lxw_error err = LXW_NO_ERROR;
    for (const auto &source : sources) {
        err = writeSheet(book, *source);
        if (err == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
            workbook_close(book);
            return {ExportResult::WriteFailed, QStringLiteral("无法创建工作表")};
        }
        if (err != LXW_NO_ERROR)
            break;
    }

    // The file itself is only created here; a missing folder shows up now.
    const lxw_error closed = workbook_close(book);
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR) {
        if (closed == LXW_NO_ERROR)
            QFile::remove(fileName);
        return {ExportResult::WriteFailed, QString::fromUtf8(lxw_strerror(err))};
    }
    return {ExportResult::Ok, {}};
}

} // namespace pbx
