#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;

namespace pbx {

// The look every record grid shares: read-only, whole rows selected, no row
// numbers, one line per row, columns as wide as their contents after every
// load of the model. Returns the view for chaining.
QTableView *setUpRecordGrid(QTableView *view, const QString &objectName, QAbstractItemModel *model);

} // namespace pbx
