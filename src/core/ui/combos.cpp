/*
 * Fills combo boxes from a database table and checks that the user has picked an entry. The two
 * functions meet in the current index: FillComboFromTable leaves it at -1 when there is no
 * placeholder, and RequireSelection takes any index from 0 up as a choice, a placeholder included.
 */
#include "core/ui/combos.h"

#include "core/messages.h"
#include "db/database.h"
#include "db/services.h"

#include <QComboBox>
#include <QSqlQuery>

namespace pbx {

bool RequireSelection(QComboBox *list, const QString &fieldCaption)
{
    // A null list passes as selected, so the caller carries on.
    if (!list || list->currentIndex() >= 0)
        return true;
    MsgWarning(QStringLiteral("请选择【") + fieldCaption + QStringLiteral("】"));
    if (list->isEnabled())
        list->setFocus();
    return false;
}

void FillComboFromTable(QComboBox *list, Database &db, const QString &table, const QString &textColumn,
                        const QString &valueColumn, const QString &condition, bool addPlaceholder,
                        const QString &placeholderText, const QVariant &placeholderValue, const QVariantList &params)
{
    if (!list)
        return;
    QString sql = QStringLiteral("SELECT ") + db.name(textColumn) + QLatin1Char(',') + db.name(valueColumn)
                  + QStringLiteral(" FROM ") + db.name(table);
    // Only a blank is put in front, so the condition must bring its own WHERE or ORDER BY.
    if (!condition.trimmed().isEmpty())
        sql += QLatin1Char(' ') + condition;
    QSqlQuery query(db.connection());
    // The result guards the read loop below; the old entries go and the placeholder is added even
    // when the query fails.
    const bool opened = OpenQuery(sql, query, params);

    list->clear();
    if (addPlaceholder)
        list->addItem(placeholderText.isEmpty() ? QStringLiteral("请选择") : placeholderText, placeholderValue);
    while (opened && query.next())
        list->addItem(query.value(0).toString(), query.value(1));
    // Without a placeholder nothing is selected, so RequireSelection still
    // asks for a choice (a combo box would pick its first entry by itself).
    list->setCurrentIndex(addPlaceholder ? 0 : -1);
}

} // namespace pbx
