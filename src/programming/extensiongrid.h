#pragma once

#include "programming/showngrid.h"

#include <QString>

namespace pbx {

// The extension parameter grid of the parameter window (qry1): yonghu's rows
// by port, read-only and fetched as the view scrolls. A setter puts its new
// value into the shown row without a reload; reloading shows the database.
class ExtensionGridModel : public ShownGridModel {
    Q_OBJECT
public:
    // Column positions: a cell double-click dispatches on them.
    enum Column {
        Part,
        UserNumber,
        UserName,
        Level,
        IsZhibo,
        LevelB,
        Wxfz,
        On,
        IsCityOn,
        IsPasswordOn,
        Yue,
        LimitMoney,
        IsTefuquan,
        HuchuShixian,
        ColumnCount
    };

    explicit ExtensionGridModel(Database& db, QObject* parent = nullptr);

    // Runs the statement again; shown values set by setters are dropped.
    bool reload();

    // The text of a cell as the grid shows it.
    QString displayText(int row, int column) const;

    // The search box: for each column in order, the first row whose text in
    // that column begins with text; the last column with a match decides.
    // -1 when no column matches.
    int search(const QString& text);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// A flag read from a yonghu column (-1 / 0, or true / false).
bool flagValue(const QVariant& value);

} // namespace pbx
