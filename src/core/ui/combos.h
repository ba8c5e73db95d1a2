#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

class QComboBox;

namespace pbx {

class Database;

// When the list has no selected entry: warns "请选择【fieldCaption】", moves
// the focus to the list when it is enabled and returns false, and the caller
// abandons its action without any further message. True when an entry is
// selected.
bool RequireSelection(QComboBox *list, const QString &fieldCaption);

// Fills the list from "SELECT textColumn, valueColumn FROM table condition":
// each row's first column is the shown text, its second the entry's value
// (Qt::UserRole). With addPlaceholder, placeholderText ("请选择" when empty)
// with placeholderValue comes first and is selected. Table and column names
// are the program's own; condition is the program's own text too, and any
// value in it is a "?" bound from params. A failing query is logged and
// leaves the list without rows.
void FillComboFromTable(QComboBox *list, Database &db, const QString &table, const QString &textColumn,
                        const QString &valueColumn, const QString &condition = QString(), bool addPlaceholder = false,
                        const QString &placeholderText = QString(), const QVariant &placeholderValue = QVariant(),
                        const QVariantList &params = {});

} // namespace pbx
