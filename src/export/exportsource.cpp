/*
 * Turns an item model into the typed cells the spreadsheet writers take. The constructor fixes the
 * exported rows and columns as two lists of model positions, and later reads go through those
 * lists, so the model must keep its shape while the source is in use. next() hands rows out
 * through a cursor, while cell() reads any position without moving it. Column widths are gathered
 * separately, from cells already converted.
 */
#include "export/exportsource.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace pbx {

namespace {

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QString cutToCellLimit(QString text)
{
    if (text.size() <= kMaxCellChars)
        return text;
    int n = kMaxCellChars;
    // The last unit kept is at index 32766; if it is a high surrogate, its low half would be cut
    // off, so the text ends at 32766 units instead of 32767.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    text.truncate(n);
    return text;
}

ExportSource::ExportSource(QAbstractItemModel &model, const GridExportOptions &options)
    : m_model(model), m_sheetName(options.sheetName.isEmpty() ? QStringLiteral("Sheet1") : options.sheetName)
{
    while (m_model.canFetchMore(QModelIndex()))
        m_model.fetchMore(QModelIndex());

    const int modelColumns = m_model.columnCount();
    if (options.columns.isEmpty()) {
        for (int c = 0; c < modelColumns; ++c)
            m_columns.append(c);
    } else {
        // Positions outside the model are dropped silently; order and duplicates are kept. With 4
        // model columns, {2, 7, 0} becomes {2, 0}.
        for (int c : options.columns)
            if (c >= 0 && c < modelColumns)
                m_columns.append(c);
    }

    // Counted after the fetching above, otherwise rows still to be fetched would be missing.
    // rowHidden is asked here with model row numbers, once per row, and its answers are not
    // revisited.
    const int modelRows = m_model.rowCount();
    m_rows.reserve(modelRows);
    for (int r = 0; r < modelRows; ++r)
        if (!options.rowHidden || !options.rowHidden(r))
            m_rows.append(r);
}

QString ExportSource::header(int column) const
{
    const int c = m_columns.at(column);
    return cutToCellLimit(m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
}

ExportCell ExportSource::cell(int row, int column) const
{
    return toCell(m_model.data(m_model.index(m_rows.at(row), m_columns.at(column)), Qt::DisplayRole));
}

bool ExportSource::next(QVector<ExportCell> &cells)
{
    if (m_next >= rowCount())
        return false;
    cells.resize(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        cells[c] = cell(m_next, c);
    ++m_next;
    return true;
}

QList<int> ExportSource::columnWidths() const
{
    ColumnWidths widths(*this);
    QVector<ExportCell> cells(columnCount());
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c)
            cells[c] = cell(r, c);
        widths.add(cells);
    }
    return widths.widths();
}

namespace {
constexpr int kMinWidth = 8;
constexpr int kMaxWidth = 60;

// Units from U+2E80 up count two, and two more are added as a margin: "AB表" gives 1 + 1 + 2 + 2 =
// 6.
int textWidth(const QString &s)
{
    int w = 0;
    for (QChar c : s)
        w += c.unicode() < 0x2E80 ? 1 : 2;
    return w + 2;
}
} // namespace

ColumnWidths::ColumnWidths(const ExportRows &rows)
{
    for (int c = 0; c < rows.columnCount(); ++c)
        m_widths.append(std::min(std::max(kMinWidth, textWidth(rows.header(c))), kMaxWidth));
}

void ColumnWidths::add(const QVector<ExportCell> &cells)
{
    // A row may hold more or fewer cells than there were headers; the surplus on either side is
    // ignored.
    const int n = std::min(int(cells.size()), int(m_widths.size()));
    for (int c = 0; c < n; ++c) {
        int &w = m_widths[c];
        // A column at the cap cannot grow, so its later entries are not measured.
        if (w >= kMaxWidth)
            continue;
        const ExportCell &v = cells.at(c);
        if (v.kind == ExportCell::Text)
            w = std::max(w, textWidth(v.text));
        else if (v.kind == ExportCell::Number)
            w = std::max(w, textWidth(QString::number(v.number, 'g', 15)));
        w = std::min(w, kMaxWidth);
    }
}

ExportCell ExportSource::toCell(const QVariant &value)
{
    ExportCell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    if (isNumeric(value)) {
        const double d = value.toDouble();
        // NaN and infinity do not become number cells; they fall through to the default case below
        // and are written as text.
        if (std::isfinite(d)) {
            cell.kind = ExportCell::Number;
            cell.number = d;
            return cell;
        }
    }
    QString text;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case QMetaType::QTime:
        text = value.toTime().toString(QStringLiteral("HH:mm:ss"));
        break;
    default:
        text = value.toString();
    }
    // An invalid date formats as an empty string, so it ends as an Empty cell too.
    if (text.isEmpty())
        return cell;
    cell.kind = ExportCell::Text;
    cell.text = cutToCellLimit(text);
    return cell;
}

} // namespace pbx
