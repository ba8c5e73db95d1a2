#include "core/ui/recordgrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

namespace pbx {

QTableView *setUpRecordGrid(QTableView *view, const QString &objectName, QAbstractItemModel *model)
{
    view->setObjectName(objectName);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    // One line per record: a date-time never breaks at its blank. Each load
    // sizes the columns to what they hold (the rows read so far and the
    // caption); the operator may still drag them wider.
    view->setWordWrap(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [view] { view->resizeColumnsToContents(); });
    view->resizeColumnsToContents();
    return view;
}

} // namespace pbx
