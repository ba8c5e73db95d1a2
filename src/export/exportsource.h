#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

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

// Cuts a text to kMaxCellChars without splitting a surrogate pair.
QString cutToCellLimit(QString text);

// Rows as the spreadsheet writers take them: the size, the headers and the
// sheet name are known before the first row, then the rows come in order,
// each once. A writer may run on a thread of its own while the rows are read
// elsewhere (ExportJob).
class ExportRows
{
public:
    virtual ~ExportRows() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString header(int column) const = 0;
    virtual QString sheetName() const = 0;
    // The next row, columnCount() cells; false once every row was handed out
    // or the export was stopped.
    virtual bool next(QVector<ExportCell> &cells) = 0;
    // True when the rows stopped before the end (cancelled, or the grid went
    // away): what was written must not be kept.
    virtual bool stopped() const { return false; }
};

// Column widths in characters (wide characters count two) grown row by row:
// enough for the longest entry of a column within reason.
class ColumnWidths
{
public:
    explicit ColumnWidths(const ExportRows &rows);
    void add(const QVector<ExportCell> &cells);
    QList<int> widths() const { return m_widths; }

private:
    QList<int> m_widths;
};

// A read-only view of the rows and columns to export, read on the calling
// thread. Lazily fetching models (SQL grids) are fetched to the end first, so
// "all rows" means all of them.
class ExportSource : public ExportRows
{
public:
    ExportSource(QAbstractItemModel &model, const GridExportOptions &options);

    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override { return int(m_columns.size()); }
    QString header(int column) const override;
    // row and column count from 0 over the exported rows and columns.
    ExportCell cell(int row, int column) const;
    QString sheetName() const override { return m_sheetName; }
    bool next(QVector<ExportCell> &cells) override;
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
    int m_next = 0;
};

} // namespace pbx
