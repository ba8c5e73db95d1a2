/*
 * Shows tariff rows from a query result and makes the cells editable although that result is
 * read-only. setData() writes a cell through TariffStore and then notes the new value in
 * m_written, which stored() and so data() prefer over the query's value. The notes are keyed by
 * grid position, so they hold only for the current result and load() discards them.
 */
#include "billing/windows/tariffmodel.h"

#include "billing/windows/tariffstore.h"
#include "db/database.h"

#include <QSqlQuery>

namespace pbx {

namespace {

// The column takes the low 8 bits and the row those above, so row 3, column 2 gives 3 * 256 + 2 =
// 770. Keys stay unique while columns are below 256.
quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 8) | quint64(column);
}

} // namespace

TariffModel::TariffModel(QObject *parent)
    : QSqlQueryModel(parent)
{
}

QString TariffModel::columnTitle(int column)
{
    switch (column) {
    case Code:
        return QStringLiteral("区号");
    case Addr:
        return QStringLiteral("名称");
    case FirstTime:
        return QStringLiteral("首次时长");
    case FirstRate:
        return QStringLiteral("首次费率(分)");
    case EveryTime:
        return QStringLiteral("间隔时长");
    case EveryRate:
        return QStringLiteral("间隔费率(分)");
    default:
        return QString();
    }
}

QString TariffModel::columnName(int column)
{
    // Indexed by column number, so the order must follow the column enum; an edit to a misplaced
    // entry would go to the wrong database column.
    static const char *const names[] = { "", "code", "addr", "firsttime", "firstrate", "everytime", "everyrate" };
    return column > 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

bool TariffModel::load(int region, const QString &keyword)
{
    m_region = region;
    m_keyword = keyword;
    // After a new query the same position may be another row, and an old note would cover its
    // value.
    m_written.clear();
    QVariantList params;
    const QString sql = TariffStore::listSql(region, keyword, &params);
    QSqlQuery q(Database::shared().connection());
    m_loaded = runQuery(q, sql, params);
    // Hands the executed query to the model; q is not to be used afterwards.
    setQuery(std::move(q));
    for (int c = Code; c < ColumnCount; ++c)
        setHeaderData(c, Qt::Horizontal, columnTitle(c));
    return m_loaded;
}

QVariant TariffModel::stored(const QModelIndex &index) const
{
    const auto it = m_written.constFind(cellKey(index.row(), index.column()));
    return it != m_written.constEnd() ? *it : QSqlQueryModel::data(index, Qt::DisplayRole);
}

QVariant TariffModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QSqlQueryModel::data(index, role);
    // Text for editing as well: the cell is edited in a line edit that takes
    // the same keys as the batch edit's box.
    const QVariant value = stored(index);
    // A null stays null instead of turning into empty text.
    return role == Qt::EditRole && !value.isNull() ? QVariant(value.toString()) : value;
}

bool TariffModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Through flags() this refuses the RowKey column as well as an invalid index.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int column = index.column();
    QVariant toStore;
    if (column == Code || column == Addr) {
        toStore = value.toString().trimmed();
    } else {
        // Durations in seconds and rates in fen, as stored and as headed.
        const std::optional<qlonglong> amount = TariffStore::parseAmount(value.toString());
        if (!amount)
            return false;
        toStore = *amount;
    }
    // The row is found by its key, not by its grid position.
    const QVariant key = QSqlQueryModel::data(this->index(index.row(), RowKey));
    if (!TariffStore::setCell(key, columnName(column), toStore))
        return false;
    // Noted only once the store succeeded, so a refused write leaves the old value showing.
    m_written.insert(cellKey(index.row(), column), toStore);
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

Qt::ItemFlags TariffModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSqlQueryModel::flags(index);
    // RowKey stays read-only because setData() uses it to find the row to write.
    if (index.isValid() && index.column() != RowKey)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace pbx
