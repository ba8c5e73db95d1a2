#pragma once

#include "billing/huadanquery.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QVector>

namespace pbx {

// The call-record grid's rows, read a page at a time by position. The row
// count is the database's count of the filter's records, so the view's
// scroll bar and Ctrl+End reach the oldest record at once; only the pages
// around what the view shows are held in memory.
class HuadanModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 128;
    static constexpr int kPagesKept = 16;
    // Pages further than this from both ends are found by seeking.
    static constexpr int kSeekRows = 10000;

    explicit HuadanModel(QObject* parent = nullptr);

    // Lists the filter's records, newest first; without a filter every
    // record. The records stored afterwards stay out until the next load.
    // False, with an empty grid, when the key cannot match or the count
    // fails.
    bool load(const HuadanFilter* filter);
    // An empty grid.
    void clear();
    // After another desk changed or settled stored call records: lists the
    // same filter again (records stored since included) when what the grid
    // lists changed. Records only added would stay out until the next load
    // anyway: the window is told of those alone not at all.
    void reloadIfChanged();
    // Count and fee sum of what the grid lists.
    HuadanTotals totals() const { return m_totals; }
    // The statement listing what the grid lists, in its order, for an export
    // that reads the rows on a thread of its own (ExportJob): "connection",
    // "sql", "params". Empty when the filter cannot match.
    Q_INVOKABLE QVariantMap exportQuery() const;
    // How many pages are held now (at most kPagesKept).
    int pagesHeld() const { return m_pages.size(); }
    // Whether the row is a settled record (listed with "含已结账" only).
    bool isSettled(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    using Page = QVector<QVector<QVariant>>;
    const Page& page(int number) const;

    HuadanFilter m_filter;
    HuadanTotals m_totals;
    int m_rows = 0;
    bool m_listing = false;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent; // page numbers, most recently used last
};

} // namespace pbx
