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
    QDateTime from;
    QDateTime to;
    // An extension number, or an account number when byAccount is set; blank
    // for all. Only digits count as a key: anything else matches nothing.
    QString key;
    bool byAccount = false;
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

// Count and fee sum of what selectSql lists, computed by the database.
HuadanTotals totals(const HuadanFilter *filter);

// Deletes the filter's records. False, with nothing deleted, when the key is
// not a number or the statement fails (logged). deleted gets the row count.
bool settle(const HuadanFilter &filter, int *deleted = nullptr);

} // namespace HuadanQuery
} // namespace pbx
