/*
 * Shows the trunk grid and sends a double-clicked cell to TrunkSetters, which gets the column and
 * the row. The column widths and the record count below the grid follow the model's resets, so
 * both are brought up to date when the model is reloaded as a whole. The batch window is opened
 * through a callback, which keeps this tab independent of that window.
 */
#include "programming/ui/trunktab.h"

#include "core/textutil.h"
#include "programming/trunkgrid.h"
#include "programming/trunksetters.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

TrunkParameterTab::TrunkParameterTab(
    TrunkGridModel& grid, TrunkSetters& setters, std::function<void()> openBatch, QWidget* parent)
    : ParameterTab(parent)
    , m_grid(grid)
    , m_setters(setters)
{
    setObjectName(QStringLiteral("TabSheet3"));
    m_view = namedGrid(QStringLiteral("cxgrdbtblvw1"), &grid, this);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setToolTip(QStringLiteral("0代表没有数据"));
    // Replaces the automatic fit and stretched last column that namedGrid set, so the operator can
    // drag the widths.
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->horizontalHeader()->setMinimumSectionSize(56);
    connect(m_view, &QTableView::doubleClicked, this,
        [this](const QModelIndex& index) { cellDoubleClicked(index.row(), index.column()); });
    // The footer stays blank until the first reset after construction. Changes to single cells
    // leave widths and count alone.
    connect(&grid, &QAbstractItemModel::modelReset, this, [this] {
        m_view->resizeColumnsToContents();
        updateFooter();
    });

    auto* batch = new QPushButton(QStringLiteral("批量设置"), this);
    batch->setObjectName(QStringLiteral("RzBitBtn3"));
    connect(batch, &QPushButton::clicked, this, [openBatch] {
        // Calling an empty std::function throws, so without a callback the button does nothing.
        if (openBatch)
            openBatch();
    });
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblTrunkCount"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_footer);
    bar->addStretch();
    bar->addWidget(batch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(bar);
}

void TrunkParameterTab::cellDoubleClicked(int row, int column)
{
    // The order turns round here: run takes the column first, then the row.
    m_setters.run(column, row);
}

void TrunkParameterTab::updateFooter()
{
    m_footer->setText(recordCountText(m_grid.rowCount()));
}

} // namespace pbx
