#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractItemModel;

namespace pbx {

// Which part of a model goes into the spreadsheet: the columns as the grid
// shows them (in display order) and the rows the grid does not hide.
struct GridExportOptions
{
    // Model columns in the order they are written; empty means every column.
    QList<int> columns;
    // Rows for which this returns true are left out; empty keeps every row.
    std::function<bool(int row)> rowHidden;
    QString sheetName = QStringLiteral("Sheet1");
};

// One cell as the spreadsheet writers see it.
struct ExportCell
{
    enum Kind { Empty, Number, Text };
    Kind kind = Empty;
    double number = 0;
    QString text;
};

// Excel keeps at most this many characters in one cell.
constexpr int kMaxCellChars = 32767;

// A read-only view of the rows and columns to export. Lazily fetching models
// (SQL grids) are fetched to the end first, so "all rows" means all of them.
class ExportSource
{
public:
    ExportSource(QAbstractItemModel &model, const GridExportOptions &options);

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    QString header(int column) const;
    // row and column count from 0 over the exported rows and columns.
    ExportCell cell(int row, int column) const;
    QString sheetName() const { return m_sheetName; }
    // Width of each column in characters (wide characters count two), enough
    // for its longest entry within reason.
    QList<int> columnWidths() const;

    // A cell value as written: numbers stay numbers, texts (phone numbers
    // with their leading zeros included) stay texts, dates use the system's
    // "yyyy-MM-dd HH:mm:ss" form, and texts are cut to what Excel holds.
    static ExportCell toCell(const QVariant &value);

private:
    QAbstractItemModel &m_model;
    QList<int> m_rows;
    QList<int> m_columns;
    QString m_sheetName;
};

} // namespace pbx
