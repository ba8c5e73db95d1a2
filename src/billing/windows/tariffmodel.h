#pragma once

#include <QHash>
#include <QSqlQueryModel>

namespace pbx {

// The tariff grid's rows of telecode, fetched lazily. Columns: 0 the row key
// (hidden by the window), 1 区号, 2 名称, 3 首次时长, 4 首次费率(分),
// 5 间隔时长, 6 间隔费率(分). Durations are shown and edited in seconds and
// rates in fen, the units they are stored in and that the batch edit takes.
// An edited cell is written to telecode at once.
class TariffModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    enum Column { RowKey, Code, Addr, FirstTime, FirstRate, EveryTime, EveryRate, ColumnCount };

    explicit TariffModel(QObject *parent = nullptr);

    // Lists the region (0 all, 1..9 one type) narrowed by keyword. False when
    // the statement fails; the grid is then empty.
    bool load(int region, const QString &keyword = QString());
    bool isLoaded() const { return m_loaded; }
    int region() const { return m_region; }
    QString keyword() const { return m_keyword; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static QString columnTitle(int column);
    static QString columnName(int column);

private:
    QVariant stored(const QModelIndex &index) const;

    bool m_loaded = false;
    int m_region = 0;
    QString m_keyword;
    // Cells written since the last load, so the grid shows them without
    // running the query again and losing its place.
    QHash<quint64, QVariant> m_written;
};

} // namespace pbx
