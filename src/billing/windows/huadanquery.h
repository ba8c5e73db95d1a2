#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace pbx {

// What the call-record window searches and settles: the records whose end
// time lies in [from, to] (both ends included, to the second), optionally of
// one calling extension or one account.
struct HuadanFilter
{
    // Without a valid from and to, every end time.
    QDateTime from;
    QDateTime to;
    // An extension number, or an account number when byAccount is set; blank
    // for all. Only digits count as a key: anything else matches nothing.
    QString key;
    bool byAccount = false;
    // When not blank, only the calls to this place name (addr), those cut by
    // a dropped link ("上海[断线]") included.
    QString place;
    // When above 0, only the records stored up to this row (lastRow()): what
    // a grid lists and what a settlement deletes stay the records counted
    // when it was set, while the exchange goes on adding calls.
    qlonglong upToRow = 0;
};

struct HuadanTotals
{
    qlonglong count = 0;
    QVariant totalFee; // sum of totalfee; null when there is no record
    bool ok = false;
};

namespace HuadanQuery {

// The grid's columns in their order: calling, calledno, addr, usetime,
// endtime, price, addfee, totalfee, zhanghao.
QStringList columns();
QStringList titles();

// The statement for the grid, newest first. Without a filter: every record.
// False when the filter's key is not a number (nothing can match).
bool selectSql(const HuadanFilter *filter, QString *sql, QVariantList *params);

// One stretch of what selectSql lists: `count` rows from position `first`
// (0 is the newest). Positions in the older half are read from the oldest
// end, so the last page costs no more than the first; the rows still come
// newest first. False as for selectSql.
bool pageSql(const HuadanFilter *filter, qlonglong total, qlonglong first, int count, QString *sql,
             QVariantList *params);

// The newest stored row, for HuadanFilter::upToRow (Database::lastSettledRow:
// no record stored later can get a lower number); 0 when there is none.
qlonglong lastRow();

// Count and fee sum of what selectSql lists, computed by the database.
HuadanTotals totals(const HuadanFilter *filter);

// The settlement question for the filter's records: whose records (the
// extension or account, or all of them), the range, how many and their total.
QString settleQuestion(const HuadanFilter &filter, const HuadanTotals &totals);

// Deletes the filter's records. False, with nothing deleted, when the key is
// not a number or the statement fails (logged). deleted gets the row count.
bool settle(const HuadanFilter &filter, int *deleted = nullptr);

} // namespace HuadanQuery
} // namespace pbx
