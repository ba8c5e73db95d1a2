#include "programming/showngrid.h"

#include "db/database.h"

#include <QSqlQuery>

namespace pbx {

namespace {
quint64 key(int row, int column)
{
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

void ShownGridModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

} // namespace pbx
