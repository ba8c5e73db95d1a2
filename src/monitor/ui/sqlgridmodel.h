#pragma once

#include <QSqlQueryModel>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace pbx {

class Database;

// A read-only grid model over one SELECT. The rows come in chunks as the view
// scrolls (QSqlQueryModel's fetchMore), so a statement without a row limit
// over a large table opens at once. The row count for a footer is asked of
// the database with count(*) rather than by fetching every row.
//
// Dates and times read as QDateTime are shown as "yyyy-MM-dd HH:mm:ss" and
// amounts as the shortest plain decimal, whatever the desktop's regional
// settings say.
class SqlGridModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit SqlGridModel(Database &db, QObject *parent = nullptr);

    // Column captions, in the order of the statement's columns.
    void setCaptions(const QStringList &captions) { m_captions = captions; }
    void setCentred(bool centred) { m_centred = centred; }
    // Text colour of a row, from the row's record; an invalid colour leaves
    // the view's own.
    using RowColour = std::function<QColor(const QSqlRecord &)>;
    void setRowColour(RowColour colour) { m_rowColour = std::move(colour); }

    // Runs sql with params bound and shows its rows. A failing statement
    // leaves the grid empty and returns false.
    bool load(const QString &sql, const QVariantList &params = {});
    // Runs the last statement again.
    bool reload();

    // Rows of the last statement, counted by the database; 0 after a failure.
    qint64 totalRows() const { return m_total; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString displayText(const QVariant &value);

signals:
    void loaded(qint64 totalRows);

private:
    Database &m_db;
    QStringList m_captions;
    bool m_centred = false;
    RowColour m_rowColour;
    QString m_sql;
    QVariantList m_params;
    qint64 m_total = 0;
};

} // namespace pbx
