/*
 * Builds the combo boxes, grids and buttons the parameter tabs share, each owned by the parent
 * passed in and given an object name, by which a tab can find it again with findChild.
 */
#include "programming/ui/parametertab.h"

#include "core/ui/recordgrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace pbx {

QComboBox* namedCombo(const QString& objectName, const QStringList& items, bool editable, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setEditable(editable);
    combo->addItems(items);
    // addItems makes the first entry of an empty combo current; this takes it back, so nothing
    // looks chosen yet.
    combo->setCurrentIndex(-1);
    combo->setMinimumContentsLength(6);
    return combo;
}

QTableView* namedGrid(const QString& objectName, QAbstractItemModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    setUpRecordGrid(view, objectName, model);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

QPushButton* namedButton(const QString& objectName, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    return b;
}

QStringList numberRange(int from, int to)
{
    QStringList out;
    // Both ends count: 1 to 3 gives "1", "2", "3"; a from above to gives an empty list.
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

} // namespace pbx
