#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace pbx {

class Database;
struct WorkControl;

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
    // Also the settled records (huadan_settled), listed with when and by
    // whom they were settled. A settlement never touches them.
    bool includeSettled = false;
};

struct HuadanTotals
{
    qlonglong count = 0;
    QVariant totalFee; // sum of totalfee; null when there is no record
    bool ok = false;
};

namespace HuadanQuery {

// The grid's columns in their order: calling, calledno, addr, usetime,
// endtime, price, addfee, totalfee, zhanghao; with settled records also
// settledat and settledby (empty for a record not settled).
QStringList columns(bool withSettled = false);
QStringList titles(bool withSettled = false);

// The statement for the grid, newest first. Without a filter: every record.
// False when the filter's key is not a number (nothing can match).
bool selectSql(const HuadanFilter *filter, QString *sql, QVariantList *params);

// One stretch of what selectSql lists: `count` rows from position `first`
// (0 is the newest). Positions in the older half are read from the oldest
// end, so the last page costs no more than the first; the rows still come
// newest first. False as for selectSql.
bool pageSql(const HuadanFilter *filter, qlonglong total, qlonglong first, int count, QString *sql,
             QVariantList *params);

// Where the row at position `first` of what selectSql lists is found without
// counting past every row before it: the filter cut to the records up to the
// end of that row's day (bounded) and how many of those come first (skip),
// so that position `skip` of the bounded filter is the row. Read from the
// record totals (a few counts); false when the filter needs the records
// themselves (see totals) or a record has no end time.
bool seek(const HuadanFilter *filter, qlonglong first, HuadanFilter *bounded, qlonglong *skip);

// The newest stored row, for HuadanFilter::upToRow (Database::lastSettledRow:
// no record stored later can get a lower number); 0 when there is none.
qlonglong lastRow();
qlonglong lastRow(Database &db);

// Count and fee sum of what selectSql lists, computed by the database (the
// shared connection, or db: a connection of its own on a worker thread).
HuadanTotals totals(const HuadanFilter *filter);
HuadanTotals totals(Database &db, const HuadanFilter *filter);

// The settlement question for the filter's records: whose records (the
// extension or account, or all of them), the range, how many and their total.
QString settleQuestion(const HuadanFilter &filter, const HuadanTotals &totals);

// Settles the filter's records: in one transaction copies them into
// huadan_settled, stamped with the time and operatorName, and deletes them
// from huadan (which resets the parties' deposits). Settled records are not
// settled again, whatever the filter's includeSettled. False, with nothing
// changed, when the key is not a number or a statement fails (logged).
// settled gets the row count.
bool settle(const HuadanFilter &filter, const QString &operatorName, int *settled = nullptr);

enum class SettleOutcome { Settled, Failed, Cancelled };

// The same on db (a connection of its own, on a worker thread), in stretches
// of about chunkRows records by end time inside the one transaction, telling
// control the records moved so far and looking at its cancel flag between
// stretches: cancelled, the transaction is rolled back whole and nothing has
// changed.
SettleOutcome settle(Database& db, const HuadanFilter& filter, const QString& operatorName,
    const WorkControl& control, int* settled = nullptr, int chunkRows = 20000);

} // namespace HuadanQuery
} // namespace pbx
