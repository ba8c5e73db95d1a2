#include "billing/windows/huadanquery.h"

#include "billing/charge.h"
#include "billing/windows/billformat.h"
#include "core/backgroundwork.h"
#include "core/clock.h"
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

// The row number that orders records stored in the same second and bounds a
// snapshot (on PostgreSQL a column of that name numbers the records). With
// settled records a number of their own, unique across both tables.
QString rowNumber(const HuadanFilter *filter)
{
    return filter && filter->includeSettled ? QStringLiteral("rn") : QStringLiteral("rowid");
}

const QString kSettledTable = QStringLiteral("huadan_settled");

// The filter as a WHERE clause; false when the key cannot match anything.
// The snapshot bound (upToRow) numbers huadan's rows only: on the settled
// table it is left out.
bool whereClause(const HuadanFilter *filter, QString *clause, QVariantList *params, bool settledTable = false)
{
    clause->clear();
    if (!filter)
        return true;
    QStringList parts;
    if (filter->from.isValid() && filter->to.isValid()) {
        // Stored end times are "yyyy-MM-dd HH:mm:ss" texts, so BETWEEN on
        // the same form includes both ends to the second.
        parts << QStringLiteral("endtime BETWEEN ? AND ?");
        *params << filter->from.toString(QLatin1String(kStamp)) << filter->to.toString(QLatin1String(kStamp));
    }
    if (!filter->place.isEmpty()) {
        // A call cut by a dropped link is a call to its place all the same.
        parts << QStringLiteral("(addr = ? OR addr = ?)");
        *params << filter->place << filter->place + linkDropMark();
    }
    if (filter->upToRow > 0 && !settledTable) {
        parts << QStringLiteral("rowid <= ?");
        *params << filter->upToRow;
    }
    if (!parts.isEmpty())
        *clause = QStringLiteral(" WHERE ") + parts.join(QLatin1String(" AND "));
    const QString glue = parts.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
    const QString key = filter->key.trimmed();
    if (key.isEmpty()) {
        if (filter->byAccount)
            *clause += glue + QStringLiteral("zhanghao <> 0");
        return true;
    }
    if (!isNumber(key))
        return false;
    if (filter->byAccount) {
        *clause += glue + QStringLiteral("zhanghao = ?");
        *params << key.toLongLong();
    } else {
        // calling holds digits as text, an account call's party with leading
        // zeros ("005"). The key is a number: 5, 05 and 005 are the same
        // party, so both sides are compared without their leading zeros.
        *clause += glue + QStringLiteral("ltrim(calling, '0') = ltrim(?, '0')");
        *params << key;
    }
    return true;
}

bool withSettled(const HuadanFilter *filter)
{
    return filter && filter->includeSettled;
}

// " FROM ..." of the filter's records: huadan alone, or huadan and the
// settled records as one table "h" of the grid's columns and the row number
// "rn" (even for huadan, odd for the settled table).
bool source(const HuadanFilter *filter, QString *from, QVariantList *params)
{
    QString where;
    if (!whereClause(filter, &where, params))
        return false;
    if (!withSettled(filter)) {
        *from = QStringLiteral(" FROM huadan") + where;
        return true;
    }
    QString settledWhere;
    if (!whereClause(filter, &settledWhere, params, true))
        return false;
    const QString recordColumns = columns(false).join(QLatin1String(", "));
    *from = QStringLiteral(" FROM (SELECT %1, CAST(NULL AS TEXT) AS settledat, CAST(NULL AS TEXT) AS settledby,"
                           " 2 * rowid AS rn FROM huadan%2"
                           " UNION ALL SELECT %1, settledat, settledby, 2 * rowid + 1 FROM %3%4) AS h")
                .arg(recordColumns, where, kSettledTable, settledWhere);
    return true;
}

} // namespace

QStringList columns(bool withSettled)
{
    QStringList c { QStringLiteral("calling"), QStringLiteral("calledno"), QStringLiteral("addr"),
                    QStringLiteral("usetime"), QStringLiteral("endtime"),  QStringLiteral("price"),
                    QStringLiteral("addfee"),  QStringLiteral("totalfee"), QStringLiteral("zhanghao") };
    if (withSettled)
        c << QStringLiteral("settledat") << QStringLiteral("settledby");
    return c;
}

QStringList titles(bool withSettled)
{
    QStringList t { QStringLiteral("分机号"), QStringLiteral("被叫号码"), QStringLiteral("被叫地址"),
                    QStringLiteral("时长"),   QStringLiteral("结束时间"), QStringLiteral("单价"),
                    QStringLiteral("附加费"), QStringLiteral("总话费"),   QStringLiteral("帐号") };
    if (withSettled)
        t << QStringLiteral("结账时间") << QStringLiteral("结账操作员");
    return t;
}

bool selectSql(const HuadanFilter *filter, QString *sql, QVariantList *params)
{
    QString from;
    if (!source(filter, &from, params))
        return false;
    *sql = QStringLiteral("SELECT ") + columns(withSettled(filter)).join(QLatin1String(", ")) + from
        + QStringLiteral(" ORDER BY endtime DESC, %1 DESC").arg(rowNumber(filter));
    return true;
}

bool pageSql(const HuadanFilter *filter, qlonglong total, qlonglong first, int count, QString *sql,
             QVariantList *params)
{
    QString from;
    if (!source(filter, &from, params))
        return false;
    const QString shown = columns(withSettled(filter)).join(QLatin1String(", "));
    const QString key = rowNumber(filter);
    if (first < total / 2) {
        *sql = QStringLiteral("SELECT ") + shown + from + QStringLiteral(" ORDER BY endtime DESC, %1 DESC").arg(key)
            + QStringLiteral(" LIMIT ? OFFSET ?");
        *params << count << first;
        return true;
    }
    // The older half is counted from the oldest record: the stretch
    // [first, first + count) is [total - first - count, total - first) from
    // that end.
    const qlonglong end = qMin(first + count, total);
    *sql = QStringLiteral("SELECT ") + shown + QStringLiteral(" FROM (SELECT ") + shown
        + QStringLiteral(", %1 AS page_row").arg(key) + from
        + QStringLiteral(" ORDER BY endtime ASC, %1 ASC LIMIT ? OFFSET ?) AS page").arg(key)
        + QStringLiteral(" ORDER BY endtime DESC, page_row DESC");
    *params << qMax<qlonglong>(end - first, 0) << qMax<qlonglong>(total - end, 0);
    return true;
}

qlonglong lastRow()
{
    return qMax<qlonglong>(Database::shared().lastSettledRow(QStringLiteral("huadan")), 0);
}

HuadanTotals totals(const HuadanFilter *filter)
{
    return totals(Database::shared(), filter);
}

HuadanTotals totals(Database& db, const HuadanFilter* filter)
{
    HuadanTotals t;
    QString from;
    QVariantList params;
    if (!source(filter, &from, &params)) {
        t.ok = true; // a key that matches nothing: no records
        return t;
    }
    auto q = db.query(QStringLiteral("SELECT count(*), sum(totalfee)") + from, params);
    if (!q || !q->next())
        return t;
    t.count = q->value(0).toLongLong();
    t.totalFee = q->value(1);
    t.ok = true;
    return t;
}

QString settleQuestion(const HuadanFilter &filter, const HuadanTotals &totals)
{
    const QString key = filter.key.trimmed();
    QString party;
    if (key.isEmpty())
        party = filter.byAccount ? QStringLiteral("所有帐号") : QStringLiteral("所有分机");
    else
        party = (filter.byAccount ? QStringLiteral("帐号") : QStringLiteral("分机")) + key;
    if (!filter.place.isEmpty())
        party += QStringLiteral("拨往") + filter.place;
    return QStringLiteral("将删除%1的话单：\n%2 至 %3\n共%4条，总话费%5元\n\n")
               .arg(party, filter.from.toString(QLatin1String(kStamp)), filter.to.toString(QLatin1String(kStamp)))
               .arg(totals.count)
               .arg(shortDecimal(totals.totalFee))
        + QStringLiteral("你确定要删除这些时间段的话单吗,删除后不可以恢复,请选择");
}

bool settle(const HuadanFilter &filter, const QString &operatorName, int *settled)
{
    return settle(Database::shared(), filter, operatorName, WorkControl(), settled) == SettleOutcome::Settled;
}

SettleOutcome settle(Database& db, const HuadanFilter& filter, const QString& operatorName,
    const WorkControl& control, int* settled, int chunkRows)
{
    if (settled)
        *settled = 0;
    HuadanFilter records = filter;
    records.includeSettled = false;
    QString where;
    QVariantList params;
    if (!whereClause(&records, &where, &params))
        return SettleOutcome::Failed;
    // The stretches: every chunkRows-th end time of the records, oldest
    // first; each stretch takes the end times after the previous bound up
    // to its own, the last one everything after the last bound. Read before
    // the transaction, which the stretches bound by the same statement.
    QVariantList bounds;
    qlonglong total = 0;
    {
        auto q = db.query(
            QStringLiteral("SELECT endtime FROM huadan") + where + QStringLiteral(" ORDER BY endtime"),
            params);
        if (!q)
            return SettleOutcome::Failed;
        QVariant last;
        while (q->next()) {
            if (++total % qMax(chunkRows, 1) == 0) {
                const QVariant at = q->value(0);
                if (at != last)
                    bounds << at;
                last = at;
            }
            if (total % 4096 == 0 && control.cancelled())
                return SettleOutcome::Cancelled;
        }
    }
    if (control.cancelled())
        return SettleOutcome::Cancelled;
    control.report(0, total);
    // The same statement bounds both steps; with the snapshot bound
    // (upToRow) a record the exchange adds meanwhile is in neither.
    const QString recordColumns = QStringLiteral(
        "calling, endtime, \"type\", price, totalfee, calledno, handlefee, addr, usetime, flag, zhanghao, addfee, recordkey");
    const QVariantList stamp { Clock::now().toString(QLatin1String(kStamp)), operatorName };
    const QString glue = where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
    if (!db.transaction()) {
        WriteErrorLog(db.lastError());
        return SettleOutcome::Failed;
    }
    QSqlQuery command(db.connection());
    const auto fail = [&](SettleOutcome outcome) {
        command = QSqlQuery(db.connection());
        db.rollback();
        return outcome;
    };
    qlonglong moved = 0;
    for (int i = 0; i <= bounds.size(); ++i) {
        if (control.cancelled())
            return fail(SettleOutcome::Cancelled);
        QString stretch = where;
        QVariantList stretchParams = params;
        QStringList parts;
        if (i > 0) {
            parts << QStringLiteral("endtime > ?");
            stretchParams << bounds.at(i - 1);
        }
        if (i < bounds.size()) {
            parts << QStringLiteral("endtime <= ?");
            stretchParams << bounds.at(i);
        }
        if (!parts.isEmpty())
            stretch += glue + parts.join(QLatin1String(" AND "));
        const bool copied = ExecCommand(
            QStringLiteral("INSERT INTO %1 (%2, settledat, settledby) SELECT %2, ?, ? FROM huadan")
                    .arg(kSettledTable, recordColumns)
                + stretch,
            command, stamp + stretchParams);
        const int count = copied ? command.numRowsAffected() : 0;
        const bool deleted
            = copied && ExecCommand(QStringLiteral("DELETE FROM huadan") + stretch, command, stretchParams);
        // Whatever was copied must be exactly what goes.
        if (!deleted || command.numRowsAffected() != count) {
            if (deleted)
                WriteErrorLog(QStringLiteral("settlement: %1 records copied, %2 deleted")
                                  .arg(count)
                                  .arg(command.numRowsAffected()));
            return fail(SettleOutcome::Failed);
        }
        moved += count;
        control.report(moved, total);
    }
    if (control.cancelled())
        return fail(SettleOutcome::Cancelled);
    command = QSqlQuery(db.connection());
    if (!db.commit()) {
        WriteErrorLog(db.lastError());
        db.rollback();
        return SettleOutcome::Failed;
    }
    if (settled)
        *settled = int(moved);
    return SettleOutcome::Settled;
}

} // namespace pbx::HuadanQuery
