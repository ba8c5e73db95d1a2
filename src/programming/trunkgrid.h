#pragma once

#include "programming/showngrid.h"

#include <QString>

namespace pbx {

// The trunk grid of the parameter window (qry2): trk's 32 rows by trunk,
// read-only. A setter puts its new values into the shown row without a
// reload; reloading shows the database. Three columns carry no field: they
// show fixed texts and act as buttons.
class TrunkGridModel : public ShownGridModel {
    Q_OBJECT
public:
    // Column positions: a cell double-click dispatches on them.
    enum Column {
        Part,
        Xllb,
        On,
        JifeiType,
        HuruType,
        SpecGroup,
        Xunizongji1,
        Xunizongji2,
        Xunizongji3,
        Xunizongji4,
        CancelOperator,
        FahaoType,
        CancelIp,
        Zx1,
        Zx2,
        Zx3,
        Zx4,
        CancelLines,
        ColumnCount
    };

    explicit TrunkGridModel(Database& db, QObject* parent = nullptr);

    // Runs the statement again; shown values set by setters are dropped.
    bool reload();

    // Row of a trunk 1..32; -1 when the grid has none.
    int rowOf(int trunk) const;

    // The text of a cell as the grid shows it.
    QString displayText(int row, int column) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

} // namespace pbx
