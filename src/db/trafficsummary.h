#pragma once

#include "db/schema.h"

#include <QStringList>

namespace pbx {

class Database;

// Summaries of the call records and the caller log that the traffic
// statistics read instead of the rows: the database keeps them itself,
// through triggers on huadan and laidian, whatever statement stores or
// changes a row (the record path, repricing, the caller log). They describe
// the calls that happened: a row removed (a settled record, moved to
// huadan_settled; a cleared caller-log row) stays counted, and building them
// afresh counts the settled records with the rest.
//
//   huadan_hour     (hourkey "yyyy-MM-dd HH", calls, fee)   by the hour the call ended
//   huadan_ext_day  (daykey "yyyy-MM-dd", calling, calls, fee)
//   huadan_ext_month (monthkey "yyyy-MM", calling, calls, fee)
//   huadan_ext_year (yearkey "yyyy", calling, calls, fee)
//   huadan_addr_day (daykey, addr, calls, fee)              records with a place name only
//   huadan_addr_month (monthkey, addr, calls, fee)          the same by month
//   huadan_addr_year (yearkey, addr, calls, fee)            and by year
//   huadan_trunk_event, _quarter, _block                    trunk occupancy, see db/trunksummary.h
//   laidian_day     (daykey, answered, missed)              "已接来电" / "未接来电" rows only
//
// A record counts in the hour, day, month and year its end time falls in, read from the
// "yyyy-MM-dd HH:mm:ss" text; a record without an end time in none. "fee" is
// the sum of totalfee in units of 0.0001 (money has four decimals), so that
// adding and taking away rows stays exact. A record without a calling number
// counts under the empty one.
//
// A row whose counts fall to zero (after a change) is removed.
namespace schema {

// The summary tables, and the triggers (with their functions on PostgreSQL)
// that keep them, for a new database.
QStringList summaryStatements(Dialect dialect);

// Creates the summaries afresh (replacing whatever part of them is there),
// fills them from the rows already stored, and drops the wide indexes the
// statistics read before the summaries existed.
bool buildSummaries(Database& db);

// Creates the summaries by year and of trunk occupancy afresh (dropping
// those of earlier versions), fills them from the month summaries and the
// rows already stored, and replaces the triggers; the other summaries are
// left as they are.
bool buildYearAndTrunkSummaries(Database& db);

// On PostgreSQL rewrites the summaries by day and month in the order of
// their keys (a fill of an earlier version left them in no order, and a
// range of days read a page per row).
bool orderSummaries(Database& db);

// Replaces the triggers that keep the summaries with the current ones,
// leaving the summaries' rows as they are.
bool replaceSummaryTriggers(Database& db);

// The summary tables and triggers the database lacks, by name.
QStringList missingSummaryParts(Database& db);

} // namespace schema
} // namespace pbx
