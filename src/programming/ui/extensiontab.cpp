/*
 * Shows the extension grid with a search box, a batch button and a record count. A double-click
 * passes column and row to the setters, which do the work for that column; the tab itself changes
 * no parameter. Each model reset fetches the rows again and renews the count, so a reload of the
 * grid needs no call into this tab.
 */
#include "programming/ui/extensiontab.h"

#include "core/textutil.h"
#include "programming/extensiongrid.h"
#include "programming/extensionsetters.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

ExtensionParameterTab::ExtensionParameterTab(
    ExtensionGridModel& grid, ExtensionSetters& setters, std::function<void()> openBatch, QWidget* parent)
    : ParameterTab(parent)
    , m_grid(grid)
    , m_setters(setters)
{
    setObjectName(QStringLiteral("TabSheet1"));
    m_view = namedGrid(QStringLiteral("cxGridDBTableView1"), &grid, this);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every caption whole; the name takes what room is left.
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    // Column and row go on as model indexes, so the column order of the model decides which setter
    // runs.
    connect(m_view, &QTableView::doubleClicked, this,
        [this](const QModelIndex& index) { m_setters.run(index.column(), index.row()); });
    // The stretch is set again after each reset, and only when the name column exists, because a
    // resize mode can be given only to an existing section. fetchAll comes before updateFooter
    // since the footer shows rowCount.
    connect(&grid, &QAbstractItemModel::modelReset, this, [this] {
        if (m_grid.columnCount() > ExtensionGridModel::UserName)
            m_view->horizontalHeader()->setSectionResizeMode(
                ExtensionGridModel::UserName, QHeaderView::Stretch);
        m_grid.fetchAll();
        updateFooter();
    });

    auto* batch = new QPushButton(QStringLiteral("批量设置"), this);
    batch->setObjectName(QStringLiteral("RzBitBtn1"));
    connect(batch, &QPushButton::clicked, this, [openBatch] {
        if (openBatch)
            openBatch();
    });
    auto* searchLabel = new QLabel(QStringLiteral("查找分机号码 "), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("RzEdit8"));
    m_search->setMaximumWidth(220);
    auto* go = new QPushButton(QStringLiteral("确定"), this);
    go->setObjectName(QStringLiteral("RzBitBtn2"));
    // Enter and the button share one slot, so both ways of searching act alike.
    connect(m_search, &QLineEdit::returnPressed, this, &ExtensionParameterTab::search);
    connect(go, &QPushButton::clicked, this, &ExtensionParameterTab::search);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblRecordCount"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(batch);
    bar->addStretch();
    bar->addWidget(searchLabel);
    bar->addWidget(m_search);
    bar->addWidget(go);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
}

void ExtensionParameterTab::search()
{
    const QString text = m_search->text().trimmed();
    const int row = m_grid.search(text);
    // A negative row means no match; the current cell and the scroll position then stay as they
    // were.
    if (row < 0)
        return;
    // Keeps the column the user was in, so a search moves only up or down; with no current cell it
    // falls back to column 0.
    const int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
    m_view->setCurrentIndex(m_grid.index(row, column));
    m_view->scrollTo(m_grid.index(row, column));
}

void ExtensionParameterTab::updateFooter()
{
    m_footer->setText(recordCountText(m_grid.rowCount()));
}

} // namespace pbx
