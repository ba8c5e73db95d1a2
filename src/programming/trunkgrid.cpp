/*
 * Shows the rows of trk, one per trunk, with button captions and display texts laid over the raw
 * values. reload() fills the model; after that data() answers by role, with displayText() for what
 * is seen, shown() for the raw value, and markData() and the base class for the rest. The column
 * order of the select, the Column enum and the captions must agree, since they are matched by
 * position only.
 */
#include "programming/trunkgrid.h"

namespace pbx {

namespace {
QString buttonText(int column)
{
    switch (column) {
    case TrunkGridModel::CancelOperator:
        return QStringLiteral("清总机");
    case TrunkGridModel::CancelIp:
        return QStringLiteral("清IP");
    case TrunkGridModel::CancelLines:
        return QStringLiteral("清专线");
    }
    return QString();
}
} // namespace

TrunkGridModel::TrunkGridModel(Database& db, QObject* parent)
    : ShownGridModel(db, parent)
{
}

bool TrunkGridModel::reload()
{
    // The grid's columns in their order; the three button columns are empty
    // placeholders that the model fills with their texts.
    if (!reloadWith(QStringLiteral("select part, xllb, \"on\", jifeitype, hurutype, specgroup, "
                                   "xunizongji1, xunizongji2, xunizongji3, xunizongji4, '' as qxzj, "
                                   "fahaotype, '' as qxip, zx1, zx2, zx3, zx4, '' as qxzx "
                                   "from trk order by part")))
        return false;
    // A QSqlQueryModel can load its result in portions, while rowOf() and the setters look only
    // through the rows that rowCount() reports, so the whole result has to be in before they
    // search.
    fetchAll();
    return true;
}

// The row is searched by its Part value, since trunk n stands in row n - 1 only as long as trk
// lacks no row before it.
int TrunkGridModel::rowOf(int trunk) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (shown(row, Part).toInt() == trunk)
            return row;
    return -1;
}

QString TrunkGridModel::displayText(int row, int column) const
{
    const QString button = buttonText(column);
    if (!button.isEmpty())
        return button;
    const QString text = shown(row, column).toString();
    // The table writes 0 for a trunk without an IP prefix. Only the display text becomes AIR;
    // EditRole still gives the 0.
    if (column == FahaoType && text == QLatin1String("0"))
        return QStringLiteral("AIR");
    return text;
}

QVariant TrunkGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return displayText(index.row(), index.column());
    if (role == Qt::EditRole)
        return shown(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (const QVariant mark = markData(index, role); mark.isValid())
        return mark;
    return QSqlQueryModel::data(index, role);
}

QVariant TrunkGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[ColumnCount] = { "外线端口", "线路类别", "外线开关", " 计费方式",
        "呼入方式", "群组", "虚拟总机1", "虚拟总机2", "虚拟总机3", "虚拟总机4", "取消总机", "IP加拨",
        "取消IP", "专线分机1", "专线分机2", "专线分机3", "专线分机4", "取消专线" };
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(captions[section]);
    return QSqlQueryModel::headerData(section, orientation, role);
}

} // namespace pbx
