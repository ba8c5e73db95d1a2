#include "export/exportsource.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace pbx {

namespace {

// Cuts a text to Excel's cell limit without splitting a surrogate pair.
QString cutForCell(QString text)
{
    if (text.size() <= kMaxCellChars)
        return text;
    int n = kMaxCellChars;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    text.truncate(n);
    return text;
}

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
        for (int c : options.columns)
            if (c >= 0 && c < modelColumns)
                m_columns.append(c);
    }

    const int modelRows = m_model.rowCount();
    m_rows.reserve(modelRows);
    for (int r = 0; r < modelRows; ++r)
        if (!options.rowHidden || !options.rowHidden(r))
            m_rows.append(r);
}

QString ExportSource::header(int column) const
{
    const int c = m_columns.at(column);
    return cutForCell(m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
}

ExportCell ExportSource::cell(int row, int column) const
{
    return toCell(m_model.data(m_model.index(m_rows.at(row), m_columns.at(column)), Qt::DisplayRole));
}

QList<int> ExportSource::columnWidths() const
{
    constexpr int minWidth = 8;
    constexpr int maxWidth = 60;
    auto width = [](const QString &s) {
        int w = 0;
        for (QChar c : s)
            w += c.unicode() < 0x2E80 ? 1 : 2;
        return w + 2;
    };
    QList<int> widths;
    for (int c = 0; c < columnCount(); ++c) {
        int w = std::max(minWidth, width(header(c)));
        for (int r = 0; r < rowCount() && w < maxWidth; ++r) {
            const ExportCell v = cell(r, c);
            if (v.kind == ExportCell::Text)
                w = std::max(w, width(v.text));
            else if (v.kind == ExportCell::Number)
                w = std::max(w, width(QString::number(v.number, 'g', 15)));
        }
        widths.append(std::min(w, maxWidth));
    }
    return widths;
}

ExportCell ExportSource::toCell(const QVariant &value)
{
    ExportCell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    if (isNumeric(value)) {
        const double d = value.toDouble();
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
    if (text.isEmpty())
        return cell;
    cell.kind = ExportCell::Text;
    cell.text = cutForCell(text);
    return cell;
}

} // namespace pbx
