/*
 * Serves call records to a view from the database in fixed-size blocks. load fixes the filter, the
 * snapshot bound and the row count; data then asks page for the block holding a row, and page
 * queries the database unless that block is cached. The stored filter shapes columns, titles, page
 * reads and export alike, so they agree with one another. load and clear drop the cached blocks
 * inside a model reset, since a block number means nothing under another filter.
 */
#include "billing/windows/huadanmodel.h"

#include "core/errorlog.h"
#include "db/database.h"

#include <QColor>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace pbx {

HuadanModel::HuadanModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

bool HuadanModel::load(const HuadanFilter* filter)
{
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
    // Without a filter, every record stored so far.
    m_filter = filter ? *filter : HuadanFilter {};
    // A bound above zero keeps later records out of the totals, page reads and export, so row
    // positions do not shift while scrolling.
    m_filter.upToRow = HuadanQuery::lastRow();
    QString sql;
    QVariantList params;
    const bool canMatch = HuadanQuery::selectSql(&m_filter, &sql, &params);
    m_totals = HuadanQuery::totals(&m_filter);
    // Both checks are needed: for a key that cannot match, totals still reports ok with a count of
    // zero, and selectSql is what returns false.
    const bool ok = canMatch && m_totals.ok;
    m_rows = ok ? int(qMin<qlonglong>(m_totals.count, std::numeric_limits<int>::max())) : 0;
    if (!ok)
        m_totals = HuadanTotals {};
    m_listing = ok;
    endResetModel();
    return ok;
}

void HuadanModel::reloadIfChanged()
{
    if (!m_listing)
        return;
    // Settling with the settled records listed changes rows, not the sums.
    if (!m_filter.includeSettled) {
        // m_filter still carries the old bound, so newly added records do not affect this
        // comparison. A failed count falls through to load.
        const HuadanTotals now = HuadanQuery::totals(&m_filter);
        if (now.ok && now.count == m_totals.count && now.totalFee == m_totals.totalFee)
            return;
    }
    const HuadanFilter filter = m_filter;
    load(&filter);
}

void HuadanModel::clear()
{
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
    m_rows = 0;
    m_listing = false;
    m_totals = HuadanTotals {};
    m_totals.ok = true;
    endResetModel();
}

QVariantMap HuadanModel::exportQuery() const
{
    QString sql;
    QVariantList params;
    if (m_rows == 0 || !HuadanQuery::selectSql(&m_filter, &sql, &params))
        return {};
    return { { QStringLiteral("connection"), Database::shared().connection().connectionName() },
        { QStringLiteral("sql"), sql }, { QStringLiteral("params"), params } };
}

int HuadanModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int HuadanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(HuadanQuery::columns(m_filter.includeSettled).size());
}

bool HuadanModel::isSettled(int row) const
{
    if (!m_filter.includeSettled || row < 0 || row >= m_rows)
        return false;
    const Page& rows = page(row / kPageRows);
    const int inPage = row % kPageRows;
    // The nine plain columns take indexes 0 to 8, so settledat is at 9; it is null for rows that
    // come from huadan.
    const int column = int(HuadanQuery::columns(false).size()); // settledat
    return inPage < rows.size() && column < rows.at(inPage).size() && !rows.at(inPage).at(column).isNull();
}

QVariant HuadanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QStringList titles = HuadanQuery::titles(m_filter.includeSettled);
        if (section >= 0 && section < titles.size())
            return titles.at(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant HuadanModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    // Settled records are listed for reference only: greyed, and saying so.
    if (role == Qt::ForegroundRole)
        return isSettled(index.row()) ? QVariant(QColor(Qt::darkGray)) : QVariant();
    if (role == Qt::ToolTipRole)
        return isSettled(index.row()) ? QVariant(QStringLiteral("已结账的话单（只读）")) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const Page& rows = page(index.row() / kPageRows);
    const int inPage = index.row() % kPageRows;
    // A page whose read failed or came back short gives blank cells instead of an index out of
    // range.
    if (inPage >= rows.size() || index.column() >= rows.at(inPage).size())
        return QVariant();
    return rows.at(inPage).at(index.column());
}

// Use the returned reference before the next call, which may evict that page or move it in the
// hash.
const HuadanModel::Page& HuadanModel::page(int number) const
{
    const auto held = m_pages.constFind(number);
    if (held != m_pages.constEnd()) {
        m_recent.removeOne(number);
        m_recent.append(number);
        return *held;
    }
    while (m_recent.size() >= kPagesKept)
        m_pages.remove(m_recent.takeFirst());

    Page rows;
    const qlonglong first = qlonglong(number) * kPageRows;
    QString sql;
    QVariantList params;
    // Far from both ends the page is found by its day (a few counts of the
    // record totals) instead of counting past every row before it.
    HuadanFilter bounded;
    qlonglong skip = 0;
    // With 50000 rows, page 100 starts at 12800 and is sought; page 320 starts at 40960, 9040 from
    // the end, so pageSql counts from the oldest record, skipping 8912.
    const bool seeking = qMin<qlonglong>(first, m_rows - first) > kSeekRows
        && HuadanQuery::seek(&m_filter, first, &bounded, &skip);
    // After a seek, skip counts from the newest record of bounded, whose size is unknown here; the
    // huge total makes pageSql count from that end.
    const bool built = seeking ? HuadanQuery::pageSql(
                           &bounded, std::numeric_limits<qlonglong>::max(), skip, kPageRows, &sql, &params)
                               : HuadanQuery::pageSql(&m_filter, m_rows, first, kPageRows, &sql, &params);
    if (built) {
        QSqlQuery q(Database::shared().connection());
        q.setForwardOnly(true);
        if (runQuery(q, sql, params)) {
            const int columns = columnCount();
            while (q.next()) {
                QVector<QVariant> row(columns);
                for (int c = 0; c < columns; ++c)
                    row[c] = q.value(c);
                rows.append(row);
            }
        } else {
            WriteErrorLog(q.lastError().text());
        }
    }
    // A failed read is cached as an empty page too, so repaints do not repeat the query until the
    // page is evicted or the model is reset.
    m_recent.append(number);
    return *m_pages.insert(number, rows);
}

} // namespace pbx
