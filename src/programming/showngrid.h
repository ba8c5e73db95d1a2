#pragma once

#include <QHash>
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

protected:
    ShownGridModel(Database& db, QObject* parent);
    // Runs sql and drops the shown values; on failure the grid is empty.
    bool reloadWith(const QString& sql);

    Database& m_db;

private:
    QHash<quint64, QVariant> m_shown;
    QHash<int, QVariant> m_shownColumns;
};

} // namespace pbx
