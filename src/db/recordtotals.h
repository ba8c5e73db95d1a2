#pragma once

#include "db/schema.h"

#include <QStringList>

namespace pbx {

class Database;

// The call records as they are stored now, counted and summed by the day and
// by the month of their end and by calling number, separately for the
// records in huadan (settled 0) and those in huadan_settled (settled 1):
//
//   huadan_totals_day   (daykey "yyyy-MM-dd", calling, settled, calls, fee)
//   huadan_totals_month (monthkey "yyyy-MM",  calling, settled, calls, fee)
//
// Unlike the traffic summaries they follow every insert, delete and change
// of either table (a settlement moves a record from settled 0 to settled 1),
// so the call-record window's count and sum of a long range come from them:
// its whole months and days from the summaries, the partial days at either
// end from the records. "fee" is the sum of totalfee in units of 0.0001; a
// record without a calling number counts under the empty one, one without an
// end time in none. Rows whose counts fall to zero stay (with zeros).
namespace schema {

// The tables and the triggers (with their function on PostgreSQL) that keep
// them, for a new database; the records' index by party (the calling number
// without leading zeros, then the end time) and on PostgreSQL by row number.
QStringList recordTotalsStatements(Dialect dialect);

// Creates the totals afresh and fills them from the stored records, and
// creates the indexes where they are missing.
bool buildRecordTotals(Database& db);

// The parts the database lacks, by name.
QStringList missingRecordTotalsParts(Database& db);

} // namespace schema
} // namespace pbx
