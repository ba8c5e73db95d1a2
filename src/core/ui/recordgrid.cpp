#include "core/ui/recordgrid.h"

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
    return view;
}

} // namespace pbx
