/*
 * Builds the SQL for table telecode. listSql only composes the grid's statement and leaves running
 * it to the caller, while count, add, setColumn and setCell run theirs at once. listSql and count
 * share whereClause, so both select the same rows for the same region and keyword. Values are
 * bound to question marks; only column names are put into the text, and they come from fixed
 * names.
 */
#include "billing/windows/tariffstore.h"

#include "db/services.h"

#include <QRegularExpression>

namespace pbx::TariffStore {

namespace {

// Region and keyword as a WHERE clause with its values.
QString whereClause(int region, const QString &keyword, QVariantList *params)
{
    // Values are appended in the order of their question marks, which binding by position relies
    // on. Region 3 with keyword 010 gives "type" = ? AND (code LIKE ? OR addr LIKE ?) with the
    // values 3, %010%, %010%.
    QStringList parts;
    if (region != 0) {
        parts << QStringLiteral("\"type\" = ?");
        *params << region;
    }
    const QString key = keyword.trimmed();
    if (!key.isEmpty()) {
        const QString pattern = QLatin1Char('%') + key + QLatin1Char('%');
        parts << QStringLiteral("(code LIKE ? OR addr LIKE ?)");
        *params << pattern << pattern;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
}

} // namespace

QStringList regionNames()
{
    return { QStringLiteral("全部"),   QStringLiteral("港澳台  "), QStringLiteral("国际"),
             QStringLiteral("国内"),   QStringLiteral("移动"),     QStringLiteral("信息台"),
             QStringLiteral("本地"),   QStringLiteral("网络电话"), QStringLiteral("虚拟网"),
             QStringLiteral("市话") };
}

QString columnName(Column column)
{
    switch (column) {
    case Column::FirstTime:
        return QStringLiteral("firsttime");
    case Column::FirstRate:
        return QStringLiteral("firstrate");
    case Column::EveryTime:
        return QStringLiteral("everytime");
    case Column::EveryRate:
        return QStringLiteral("everyrate");
    }
    return QString();
}

QString rowKey()
{
    // rowid stays with its row through updates (on PostgreSQL a column of
    // that name numbers the tariffs).
    return QStringLiteral("rowid");
}

// The column order must match TariffModel::Column. Sorting by the row key keeps an edited row in
// its place on the next load.
QString listSql(int region, const QString &keyword, QVariantList *params)
{
    return QStringLiteral("SELECT %1, code, addr, firsttime, firstrate, everytime, everyrate FROM telecode")
               .arg(rowKey())
        + whereClause(region, keyword, params) + QStringLiteral(" ORDER BY %1").arg(rowKey());
}

qlonglong count(int region, const QString &keyword)
{
    QVariantList params;
    const QString sql = QStringLiteral("SELECT count(*) FROM telecode") + whereClause(region, keyword, &params);
    const QVariant n = Database::shared().scalar(sql, params);
    // An invalid result means no count was obtained; -1 keeps that apart from a true count of 0.
    return n.isValid() ? n.toLongLong() : -1;
}

bool add(int region, const QString &code, const QString &addr)
{
    return ExecSql(QStringLiteral("INSERT INTO telecode (\"type\", code, addr) VALUES (?, ?, ?)"),
                   { region, code, addr });
}

std::optional<qlonglong> parseAmount(const QString &text)
{
    // Nine digits stay below 1,000,000,000, so the conversion cannot overflow. " 060 " gives 60;
    // "-5", "1.5" and blank text give nothing.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    return t.toLongLong();
}

bool setColumn(Column column, qlonglong value, int region)
{
    return ExecSql(QStringLiteral("UPDATE telecode SET %1 = ? WHERE \"type\" = ?").arg(columnName(column)),
                   { value, region });
}

bool setCell(const QVariant &rowKeyValue, const QString &column, const QVariant &value)
{
    // A column name cannot be bound as a value, so only these exact spellings reach the statement.
    static const QStringList editable = { QStringLiteral("code"),      QStringLiteral("addr"),
                                          QStringLiteral("firsttime"), QStringLiteral("firstrate"),
                                          QStringLiteral("everytime"), QStringLiteral("everyrate") };
    if (!editable.contains(column))
        return false;
    return ExecSql(QStringLiteral("UPDATE telecode SET %1 = ? WHERE %2 = ?").arg(column, rowKey()),
                   { value, rowKeyValue });
}

} // namespace pbx::TariffStore
