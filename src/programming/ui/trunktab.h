#pragma once

#include "programming/ui/parametertab.h"

#include <functional>

class QLabel;
class QTableView;

namespace pbx {

class TrunkGridModel;
class TrunkSetters;

// Tab 外线参数: the trunk grid (qry2), where a double-click runs the
// operation of the column on the row's trunk, and the button "批量设置" that
// opens the trunk batch window.
class TrunkParameterTab : public ParameterTab {
    Q_OBJECT
public:
    TrunkParameterTab(TrunkGridModel& grid, TrunkSetters& setters, std::function<void()> openBatch,
        QWidget* parent = nullptr);

    QTableView* grid() const { return m_view; }
    // cxgrdbtblvw1CellDblClick.
    void cellDoubleClicked(int row, int column);

private:
    void updateFooter();

    TrunkGridModel& m_grid;
    TrunkSetters& m_setters;
    QTableView* m_view = nullptr;
    QLabel* m_footer = nullptr;
};

} // namespace pbx
