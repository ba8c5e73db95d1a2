#include "billing/windows/huadanquery.h"

#include "core/errorlog.h"
#include "db/services.h"

#include <QRegularExpression>
#include <QSqlError>

namespace pbx::HuadanQuery {

namespace {

const char *const kStamp = "yyyy-MM-dd HH:mm:ss";

bool isNumber(const QString &key)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(key).hasMatch();
}

// The filter as a WHERE clause; false when the key cannot match anything.
bool whereClause(const HuadanFilter *filter, QString *clause, QVariantList *params)
{
    clause->clear();
    if (!filter)
        return true;
    // Stored end times are "yyyy-MM-dd HH:mm:ss" texts, so BETWEEN on the
    // same form includes both ends to the second.
    *clause = QStringLiteral(" WHERE endtime BETWEEN ? AND ?");
    *params << filter->from.toString(QLatin1String(kStamp)) << filter->to.toString(QLatin1String(kStamp));
    const QString key = filter->key.trimmed();
    if (key.isEmpty()) {
        if (filter->byAccount)
            *clause += QStringLiteral(" AND zhanghao <> 0");
        return true;
    }
    if (!isNumber(key))
        return false;
    if (filter->byAccount) {
        *clause += QStringLiteral(" AND zhanghao = ?");
        *params << key.toLongLong();
    } else {
        // calling is text: an account call's party is stored as three digits
        // ("005"), so the key is compared as typed.
        *clause += QStringLiteral(" AND calling = ?");
        *params << key;
    }
    return true;
}

} // namespace

QStringList columns()
{
    return { QStringLiteral("calling"), QStringLiteral("calledno"), QStringLiteral("addr"),
             QStringLiteral("usetime"), QStringLiteral("endtime"),  QStringLiteral("price"),
             QStringLiteral("addfee"),  QStringLiteral("totalfee"), QStringLiteral("zhanghao") };
}

QStringList titles()
{
    return { QStringLiteral("分机号"), QStringLiteral("被叫号码"), QStringLiteral("被叫地址"),
             QStringLiteral("时长"),   QStringLiteral("结束时间"), QStringLiteral("单价"),
             QStringLiteral("附加费"), QStringLiteral("总话费"),   QStringLiteral("帐号") };
}

bool selectSql(const HuadanFilter *filter, QString *sql, QVariantList *params)
{
    QString where;
    if (!whereClause(filter, &where, params))
        return false;
    *sql = QStringLiteral("SELECT ") + columns().join(QLatin1String(", ")) + QStringLiteral(" FROM huadan") + where
        + QStringLiteral(" ORDER BY endtime DESC");
    return true;
}

HuadanTotals totals(const HuadanFilter *filter)
{
    HuadanTotals t;
    QString where;
    QVariantList params;
    if (!whereClause(filter, &where, &params)) {
        t.ok = true; // a key that matches nothing: no records
        return t;
    }
    auto q = Database::shared().query(QStringLiteral("SELECT count(*), sum(totalfee) FROM huadan") + where, params);
    if (!q || !q->next())
        return t;
    t.count = q->value(0).toLongLong();
    t.totalFee = q->value(1);
    t.ok = true;
    return t;
}

bool settle(const HuadanFilter &filter, int *deleted)
{
    if (deleted)
        *deleted = 0;
    QString where;
    QVariantList params;
    if (!whereClause(&filter, &where, &params))
        return false;
    QSqlQuery command(Database::shared().connection());
    if (!ExecCommand(QStringLiteral("DELETE FROM huadan") + where, command, params))
        return false;
    if (deleted)
        *deleted = command.numRowsAffected();
    return true;
}

} // namespace pbx::HuadanQuery
