#pragma once

#include <QAbstractTableModel>

#include <algorithm>

// A model whose size is free to choose without building a million items,
// and which hands out its rows in chunks like an SQL grid does.
class CountingModel : public QAbstractTableModel
{
public:
    CountingModel(int rows, int columns, int chunk = 0) : m_total(rows), m_columns(columns), m_chunk(chunk)
    {
        m_loaded = chunk > 0 ? std::min(chunk, rows) : rows;
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_loaded; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return index.row() * 1000 + index.column();
    }
    // As an SQL grid does when it runs its statement again.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_loaded < m_total; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid())
            return;
        const int n = std::min(m_chunk, m_total - m_loaded);
        beginInsertRows({}, m_loaded, m_loaded + n - 1);
        m_loaded += n;
        endInsertRows();
    }

private:
    int m_total;
    int m_columns;
    int m_chunk;
    int m_loaded;
};
