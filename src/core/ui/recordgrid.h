#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;

namespace pbx {

// The look every record grid shares: read-only, whole rows selected, no row
// numbers. Returns the view for chaining.
QTableView *setUpRecordGrid(QTableView *view, const QString &objectName, QAbstractItemModel *model);

} // namespace pbx
