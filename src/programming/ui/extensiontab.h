#pragma once

#include "programming/ui/parametertab.h"

#include <functional>

class QLabel;
class QLineEdit;
class QTableView;

namespace pbx {

class ExtensionGridModel;
class ExtensionSetters;

// Tab 分机参数: the extension parameter grid (a double-click runs the setter
// of the column), the batch button and the search box.
class ExtensionParameterTab : public ParameterTab {
    Q_OBJECT
public:
    ExtensionParameterTab(ExtensionGridModel& grid, ExtensionSetters& setters,
        std::function<void()> openBatch, QWidget* parent = nullptr);

    QTableView* grid() const { return m_view; }
    // The search box: RzEdit8 + Enter or "确定".
    void search();
    void updateFooter();

private:
    ExtensionGridModel& m_grid;
    ExtensionSetters& m_setters;
    QTableView* m_view = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_footer = nullptr;
};

} // namespace pbx
