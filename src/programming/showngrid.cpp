/*
 * Lays temporary values and confirmation marks over the rows of a query. A read looks for a value
 * set for the cell, then one set for the whole column, then the query result; a reload drops both
 * layers. The marks come from a separate UnconfirmedValues object, matched by table, first-column
 * number and lower-case field name, and its change signal makes the views repaint.
 */
#include "programming/showngrid.h"

#include "db/database.h"

#include <QColor>
#include <QSqlQuery>
#include <QSqlRecord>

namespace pbx {

namespace {
quint64 key(int row, int column)
{
    // The row fills the upper 32 bits, the column the lower. Going through quint32 keeps a
    // negative column from spreading its sign bits into the row.
    return (quint64(quint32(row)) << 32) | quint32(column);
}
} // namespace

ShownGridModel::ShownGridModel(Database& db, QObject* parent)
    : QSqlQueryModel(parent)
    , m_db(db)
{
}

bool ShownGridModel::reloadWith(const QString& sql)
{
    // Shown values are tied to row positions, and after a reload a position may hold another
    // record.
    m_shown.clear();
    m_shownColumns.clear();
    QSqlQuery q(m_db.connection());
    if (!runQuery(q, sql)) {
        clear();
        return false;
    }
    setQuery(std::move(q));
    return true;
}

QVariant ShownGridModel::shown(int row, int column) const
{
    const auto it = m_shown.constFind(key(row, column));
    if (it != m_shown.constEnd())
        return *it;
    const auto all = m_shownColumns.constFind(column);
    if (all != m_shownColumns.constEnd())
        return *all;
    // The qualified call passes by any override of data() in a derived class.
    return QSqlQueryModel::data(index(row, column), Qt::EditRole);
}

void ShownGridModel::setShown(int row, int column, const QVariant& value)
{
    m_shown.insert(key(row, column), value);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void ShownGridModel::setShownInAllRows(int column, const QVariant& value)
{
    // Single-cell values win over column values in shown(), so the old ones of this column must go
    // first. A later setShown() can still change one row.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (int(it.key() & 0xFFFFFFFFu) == column)
            it = m_shown.erase(it);
        else
            ++it;
    }
    m_shownColumns.insert(column, value);
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

void ShownGridModel::setUnconfirmed(UnconfirmedValues* values, const QString& table)
{
    // Without this, setting a new source would leave the old one still triggering repaints.
    if (m_unconfirmed)
        m_unconfirmed->disconnect(this);
    m_unconfirmed = values;
    m_table = table;
    if (!values)
        return;
    connect(values, &UnconfirmedValues::changed, this, [this] {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                { Qt::BackgroundRole, Qt::ToolTipRole });
    });
}

QList<UnconfirmedValues::Key> ShownGridModel::unconfirmedKeys(int row, const QList<int>& columns)
{
    QList<UnconfirmedValues::Key> keys;
    const QSqlRecord fields = record();
    const auto add = [&](int r) {
        for (int c : columns)
            if (c >= 0 && c < fields.count())
                keys << UnconfirmedValues::Key { m_table, shown(r, 0).toInt(), fields.fieldName(c).toLower() };
    };
    if (row >= 0) {
        add(row);
    } else {
        // rowCount() may cover only the rows fetched so far, so the rest are loaded before the
        // loop.
        fetchAll();
        for (int r = 0; r < rowCount(); ++r)
            add(r);
    }
    return keys;
}

QVariant ShownGridModel::markData(const QModelIndex& index, int role) const
{
    if (!m_unconfirmed || m_unconfirmed->size() == 0 || !index.isValid())
        return QVariant();
    if (role != Qt::BackgroundRole && role != Qt::ToolTipRole)
        return QVariant();
    // Must be built like the keys in unconfirmedKeys(), lower case included, or a waiting cell is
    // not found. The parameter hides index(), hence this->.
    const UnconfirmedValues::Key key { m_table,
        QSqlQueryModel::data(this->index(index.row(), 0), Qt::EditRole).toInt(),
        record().fieldName(index.column()).toLower() };
    if (!m_unconfirmed->contains(key))
        return QVariant();
    if (role == Qt::ToolTipRole)
        return UnconfirmedValues::Text;
    return QColor(255, 214, 153);
}

void ShownGridModel::fetchAll()
{
    // One fetchMore() loads only a batch, so it is repeated until nothing is left.
    while (canFetchMore())
        fetchMore();
}

} // namespace pbx
