/*
 * Shows the extension table as a grid, turning database values into check boxes, plain decimals
 * and fixed words. Cell values are read through shown, and displayText is the common source for
 * the painted text and for search. The enum Column, the select list in reload and the captions in
 * headerData must keep the same order, because they are matched by position alone.
 */
#include "programming/extensiongrid.h"

namespace pbx {

namespace {
// IsTefuquan is left out although it holds a flag: it is shown as the words "True" or "AIR", not
// as a check box.
bool isFlagColumn(int column)
{
    return column == ExtensionGridModel::On || column == ExtensionGridModel::IsCityOn
        || column == ExtensionGridModel::IsPasswordOn;
}
} // namespace

// Null and blank text count as off; other text than "0" or "false" counts as on, so -1 is true.
bool flagValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    return !text.isEmpty() && text != QLatin1String("0")
        && text.compare(QLatin1String("false"), Qt::CaseInsensitive);
}

ExtensionGridModel::ExtensionGridModel(Database& db, QObject* parent)
    : ShownGridModel(db, parent)
{
}

bool ExtensionGridModel::reload()
{
    // The grid's columns in their order.
    return reloadWith(QStringLiteral("select part, usernumber, username, \"level\", iszhibo, levelb, wxfz, "
                                     "\"on\", iscityon, ispasswordon, \"yue\", limitmoney, istefuquan, "
                                     "huchushixian from yonghu order by part"));
}

QString ExtensionGridModel::displayText(int row, int column) const
{
    const QVariant v = shown(row, column);
    if (isFlagColumn(column))
        return flagValue(v) ? QStringLiteral("True") : QStringLiteral("False");
    if (column == IsTefuquan)
        return flagValue(v) ? QStringLiteral("True") : QStringLiteral("AIR");
    if (column == LimitMoney && !v.isNull()) {
        // The shortest plain decimal, whatever the locale.
        QString text = QString::number(v.toDouble(), 'f', 4);
        // 12.5000 becomes "12.5" and 100.0000 becomes "100". The test for the dot ends the loop
        // once the dot is gone, or 100 would shrink to 1.
        while (text.contains(QLatin1Char('.'))
            && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
            text.chop(1);
        return text;
    }
    return v.toString();
}

int ExtensionGridModel::search(const QString& text)
{
    // rowCount counts only the rows fetched so far, so without this a match further down would be
    // missed.
    fetchAll();
    int found = -1;
    for (int column = 0; column < ColumnCount; ++column) {
        for (int row = 0; row < rowCount(); ++row) {
            if (displayText(row, column).startsWith(text)) {
                found = row;
                // Leaves the row loop only. A match in row 4 of one column is replaced by a match
                // in row 9 of a later column, and 9 is returned.
                break;
            }
        }
    }
    return found;
}

QVariant ExtensionGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    if (isFlagColumn(column)) {
        if (role == Qt::CheckStateRole)
            return flagValue(shown(index.row(), column)) ? Qt::Checked : Qt::Unchecked;
        // Without this the word "True" or "False" would stand beside the check box; search still
        // matches those words through displayText.
        if (role == Qt::DisplayRole)
            return QVariant();
    }
    if (role == Qt::DisplayRole)
        return displayText(index.row(), column);
    if (role == Qt::EditRole)
        return shown(index.row(), column);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (const QVariant mark = markData(index, role); mark.isValid())
        return mark;
    return QSqlQueryModel::data(index, role);
}

QVariant ExtensionGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[ColumnCount]
        = { "物理号码", "分机号码", "名称", "等级A", "出局方式", "等级B", "群组", "专用话机权", "缩位权",
              "监听权", "分机只能使用某外线", "押金", "日夜服务", "通话限时" };
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(captions[section]);
    return QSqlQueryModel::headerData(section, orientation, role);
}

} // namespace pbx
