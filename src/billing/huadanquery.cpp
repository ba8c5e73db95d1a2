#include "billing/huadanquery.h"

#include "billing/charge.h"
#include "billing/billformat.h"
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

namespace {

// The settled records' stretch: each table's records in the grid's order
// (its index gives them so), cut to what the stretch can reach, merged.
// Sorting the whole of both tables for one page would read them all.
QString mergedPage(const HuadanFilter *filter, bool newestFirst, qlonglong reach, QVariantList *params)
{
    QString where, settledWhere;
    whereClause(filter, &where, params);
    QVariantList settledParams;
    whereClause(filter, &settledWhere, &settledParams, true);
    const QString recordColumns = columns(false).join(QLatin1String(", "));
    const QString order = newestFirst ? QStringLiteral(" ORDER BY endtime DESC, rowid DESC LIMIT ?")
                                      : QStringLiteral(" ORDER BY endtime ASC, rowid ASC LIMIT ?");
    *params << reach;
    *params << settledParams << reach;
    return QStringLiteral(" FROM (SELECT * FROM (SELECT %1, CAST(NULL AS TEXT) AS settledat, CAST(NULL AS TEXT) AS"
                          " settledby, 2 * rowid AS rn FROM huadan%2%3) AS open_part"
                          " UNION ALL SELECT * FROM (SELECT %1, settledat, settledby, 2 * rowid + 1 AS rn FROM %4%5%3)"
                          " AS settled_part) AS h")
        .arg(recordColumns, where, order, kSettledTable, settledWhere);
}

} // namespace

bool pageSql(const HuadanFilter *filter, qlonglong total, qlonglong first, int count, QString *sql,
             QVariantList *params)
{
    QString from;
    if (!source(filter, &from, params))
        return false;
    const QString shown = columns(withSettled(filter)).join(QLatin1String(", "));
    const QString key = rowNumber(filter);
    const qlonglong end = qMin(first + count, total);
    if (first < total / 2) {
        if (withSettled(filter)) {
            params->clear();
            from = mergedPage(filter, true, first + count, params);
        }
        *sql = QStringLiteral("SELECT ") + shown + from + QStringLiteral(" ORDER BY endtime DESC, %1 DESC").arg(key)
            + QStringLiteral(" LIMIT ? OFFSET ?");
        *params << count << first;
        return true;
    }
    // The older half is counted from the oldest record: the stretch
    // [first, first + count) is [total - first - count, total - first) from
    // that end.
    if (withSettled(filter)) {
        params->clear();
        from = mergedPage(filter, false, qMax<qlonglong>(total - first, 0), params);
    }
    *sql = QStringLiteral("SELECT ") + shown + QStringLiteral(" FROM (SELECT ") + shown
        + QStringLiteral(", %1 AS page_row").arg(key) + from
        + QStringLiteral(" ORDER BY endtime ASC, %1 ASC LIMIT ? OFFSET ?) AS page").arg(key)
        + QStringLiteral(" ORDER BY endtime DESC, page_row DESC");
    *params << qMax<qlonglong>(end - first, 0) << qMax<qlonglong>(total - end, 0);
    return true;
}

qlonglong lastRow()
{
    return lastRow(Database::shared());
}

qlonglong lastRow(Database &db)
{
    return qMax<qlonglong>(db.lastSettledRow(QStringLiteral("huadan")), 0);
}

namespace {

const QString kFeeUnits = QStringLiteral("COALESCE(CAST(round(totalfee * 10000) AS BIGINT), 0)");

QString stamp(const QDate &day, const QTime &time)
{
    return QDateTime(day, time).toString(QLatin1String(kStamp));
}

// The count and sum of a filter of a range and at most a party, read from
// the record totals for the range's whole months and days and from the
// records for the partial days at its ends; the records stored after the
// snapshot bound are taken out again. False when the filter needs the
// records themselves (a place, accounts, a key of zeros only).
bool summedTotals(Database &db, const HuadanFilter *filter, HuadanTotals *t)
{
    const QString key = filter ? filter->key.trimmed() : QString();
    if (filter && (!filter->place.isEmpty() || filter->byAccount))
        return false;
    static const QRegularExpression zeros(QStringLiteral("^0*$"));
    if (!key.isEmpty() && (!isNumber(key) || zeros.match(key).hasMatch()))
        return false;
    const bool settled = withSettled(filter);
    const QString party = key.isEmpty() ? QString() : QStringLiteral(" AND ltrim(calling, '0') = ltrim(?, '0')");
    QStringList arms;
    QVariantList params;
    const auto summed = [&](const char *table, const char *column, const QString &lo, const QString &hi) {
        arms << QStringLiteral("SELECT sum(calls) AS c, sum(fee) AS f FROM %1 WHERE %2 BETWEEN ? AND ?%3%4")
                    .arg(QLatin1String(table), QLatin1String(column),
                         settled ? QString() : QStringLiteral(" AND settled = 0"), party);
        params << lo << hi;
        if (!key.isEmpty())
            params << key;
    };
    const auto counted = [&](const QString &condition, const QVariantList &values, int sign) {
        const QString s = sign < 0 ? QStringLiteral("-") : QString();
        // The records stored after the snapshot bound are few and found by
        // their number; on SQLite no index must lead the search instead.
        const QString later = db.isSqlite() ? QStringLiteral("huadan NOT INDEXED") : QStringLiteral("huadan");
        for (const QString &table : sign < 0  ? QStringList { later }
                                    : settled ? QStringList { QStringLiteral("huadan"), kSettledTable }
                                              : QStringList { QStringLiteral("huadan") }) {
            arms << QStringLiteral("SELECT %1count(*) AS c, %1sum(%2) AS f FROM %3 WHERE %4%5")
                        .arg(s, kFeeUnits, table, condition, party);
            params << values;
            if (!key.isEmpty())
                params << key;
        }
    };
    const bool ranged = filter && filter->from.isValid() && filter->to.isValid();
    QString rangeCondition = QStringLiteral("1 = 1");
    QVariantList rangeValues;
    if (!ranged) {
        summed("huadan_totals_month", "monthkey", QStringLiteral("0000"), QStringLiteral("9999"));
        counted(QStringLiteral("endtime IS NULL"), {}, 1);
    } else {
        const QTime fromTime(filter->from.time().hour(), filter->from.time().minute(), filter->from.time().second());
        const QTime toTime(filter->to.time().hour(), filter->to.time().minute(), filter->to.time().second());
        const QString from = stamp(filter->from.date(), fromTime);
        const QString to = stamp(filter->to.date(), toTime);
        rangeCondition = QStringLiteral("endtime BETWEEN ? AND ?");
        rangeValues = { from, to };
        const QDate firstDay = fromTime == QTime(0, 0) ? filter->from.date() : filter->from.date().addDays(1);
        const QDate lastDay = toTime == QTime(23, 59, 59) ? filter->to.date() : filter->to.date().addDays(-1);
        if (firstDay > lastDay) {
            counted(rangeCondition, rangeValues, 1);
        } else {
            const QString day = QStringLiteral("yyyy-MM-dd");
            const QString month = QStringLiteral("yyyy-MM");
            if (firstDay != filter->from.date())
                counted(rangeCondition, { from, stamp(filter->from.date(), QTime(23, 59, 59)) }, 1);
            if (lastDay != filter->to.date())
                counted(rangeCondition, { stamp(filter->to.date(), QTime(0, 0)), to }, 1);
            const QDate firstMonth
                = firstDay.day() == 1 ? firstDay : QDate(firstDay.year(), firstDay.month(), 1).addMonths(1);
            const QDate lastMonthEnd = lastDay.addDays(1).day() == 1
                ? lastDay
                : QDate(lastDay.year(), lastDay.month(), 1).addDays(-1);
            if (firstMonth <= lastMonthEnd) {
                summed("huadan_totals_month", "monthkey", firstMonth.toString(month), lastMonthEnd.toString(month));
                if (firstDay < firstMonth)
                    summed("huadan_totals_day", "daykey", firstDay.toString(day), firstMonth.addDays(-1).toString(day));
                if (lastMonthEnd < lastDay)
                    summed("huadan_totals_day", "daykey", lastMonthEnd.addDays(1).toString(day), lastDay.toString(day));
            } else {
                summed("huadan_totals_day", "daykey", firstDay.toString(day), lastDay.toString(day));
            }
        }
    }
    if (filter && filter->upToRow > 0)
        counted(QStringLiteral("rowid > ? AND ") + rangeCondition, QVariantList { filter->upToRow } + rangeValues, -1);
    auto q = db.query(QStringLiteral("SELECT CAST(sum(c) AS BIGINT), CAST(sum(f) AS BIGINT) FROM (")
                          + arms.join(QLatin1String(" UNION ALL ")) + QStringLiteral(") AS parts"),
                      params);
    if (!q || !q->next())
        return true; // failed: t->ok stays false
    t->count = q->value(0).toLongLong();
    if (t->count > 0)
        t->totalFee = double(q->value(1).toLongLong()) / 10000.0;
    t->ok = true;
    return true;
}

} // namespace

bool seek(const HuadanFilter *filter, qlonglong first, HuadanFilter *bounded, qlonglong *skip)
{
    HuadanFilter f = filter ? *filter : HuadanFilter {};
    HuadanTotals probe;
    if (!summedTotals(Database::shared(), &f, &probe) || !probe.ok || first >= probe.count)
        return false;
    Database &db = Database::shared();
    if (!f.from.isValid() || !f.to.isValid()) {
        // Every end time: the days from the oldest to the newest record. A
        // record without an end time has no day (and the engines place it
        // differently in the order): none may be there.
        // Each end read alone, so that the end time index answers it.
        QStringList tables { QStringLiteral("huadan") };
        if (withSettled(&f))
            tables << kSettledTable;
        QString oldest, newest;
        for (const QString &table : tables) {
            auto none = db.query(QStringLiteral("SELECT 1 FROM %1 WHERE endtime IS NULL LIMIT 1").arg(table));
            if (!none || none->next())
                return false;
            const QString low = db.scalar(QStringLiteral("SELECT min(endtime) FROM %1").arg(table)).toString();
            const QString high = db.scalar(QStringLiteral("SELECT max(endtime) FROM %1").arg(table)).toString();
            if (!low.isEmpty() && (oldest.isEmpty() || low < oldest))
                oldest = low;
            if (high > newest)
                newest = high;
        }
        f.from = QDateTime(QDate::fromString(oldest.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        f.to = QDateTime(QDate::fromString(newest.left(10), QStringLiteral("yyyy-MM-dd")), QTime(23, 59, 59));
        if (!f.from.isValid() || !f.to.isValid())
            return false;
    }
    // How many of the filter's records end after day d: the position of
    // the newest record of day d in the grid.
    bool ok = true;
    const auto after = [&](const QDate &d) -> qlonglong {
        HuadanFilter g = f;
        g.from = qMax(f.from, QDateTime(d.addDays(1), QTime(0, 0)));
        if (g.from > g.to)
            return 0;
        HuadanTotals t;
        if (!summedTotals(Database::shared(), &g, &t) || !t.ok)
            ok = false;
        return t.count;
    };
    // The newest day d whose later records are no more than `first`: the
    // row at `first` ends on day d.
    QDate lo = f.from.date(), hi = f.to.date();
    while (lo < hi && ok) {
        const QDate mid = lo.addDays(lo.daysTo(hi) / 2);
        if (after(mid) <= first)
            hi = mid;
        else
            lo = mid.addDays(1);
    }
    if (!ok)
        return false;
    *skip = first - after(lo);
    *bounded = f;
    bounded->to = qMin(f.to, QDateTime(lo, QTime(23, 59, 59)));
    return ok;
}

HuadanTotals totals(const HuadanFilter *filter)
{
    return totals(Database::shared(), filter);
}

HuadanTotals totals(Database &db, const HuadanFilter *filter)
{
    HuadanTotals t;
    if (summedTotals(db, filter, &t))
        return t;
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
