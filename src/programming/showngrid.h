#pragma once

#include "programming/unconfirmed.h"

#include <QHash>
#include <QPointer>
#include <QSqlQueryModel>
#include <QString>

namespace pbx {

class Database;

// A read-only grid of the parameter window over one query, with a layer of
// shown values on top: a setter puts its new value into the shown row
// without a reload, and reloading shows the database again.
class ShownGridModel : public QSqlQueryModel {
    Q_OBJECT
public:
    // The value a setter reads: what the row shows (its own changes included).
    QVariant shown(int row, int column) const;
    void setShown(int row, int column, const QVariant& value);
    // The same value in every row (a change the exchange applies to all).
    void setShownInAllRows(int column, const QVariant& value);
    // Fetches every row.
    void fetchAll();

    // Cells whose values wait for the exchange's confirmation are shown
    // apart (colour and tooltip); table names the rows' table, keyed by the
    // first column (the port or trunk).
    void setUnconfirmed(UnconfirmedValues* values, const QString& table);
    // The keys of these cells of a row (every row when row is -1).
    QList<UnconfirmedValues::Key> unconfirmedKeys(int row, const QList<int>& columns);

protected:
    ShownGridModel(Database& db, QObject* parent);
    // Runs sql and drops the shown values; on failure the grid is empty.
    bool reloadWith(const QString& sql);
    // The background or tooltip of a marked cell; invalid otherwise.
    QVariant markData(const QModelIndex& index, int role) const;

    Database& m_db;

private:
    QHash<quint64, QVariant> m_shown;
    QHash<int, QVariant> m_shownColumns;
    QPointer<UnconfirmedValues> m_unconfirmed;
    QString m_table;
};

} // namespace pbx
