#pragma once

#include "db/schema.h"

#include <QStringList>

namespace pbx::schema {

// Trunk occupancy kept to the second, so that the statistics read a few
// thousand summary rows for any range instead of every call in it. A call
// holds a trunk over [start, end) in wall-clock seconds (the time read as
// UTC), start being its end time less its seconds (none when zero or below,
// at most TrunkMaxCallSeconds: a longer record is an error). Quarters are
// those seconds divided by 900, numbered from 1970-01-01 00:00.
//
//   huadan_trunk_event   (t, delta)              calls begun less calls ended at second t
//   huadan_trunk_quarter (q, carried, secs, peak)
//       carried: the calls begun before the quarter and not ended before it
//       (the trunks busy as it begins, before the events of its first
//       second); secs: its trunk-seconds, peak: the most trunks busy at one
//       second of it, both counting at most TrunkCount at once
//   huadan_trunk_block   (block, slot, secs, peak)
//       the quarters of slot (0..95, the quarter of the day) within a block
//       of TrunkBlockDays days (block 0 begins 1970-01-01): their secs
//       summed, their highest peak
//
//   huadan_trunk_dirty   (q)                     quarters whose secs and peak, and
//       whose blocks, are to be worked out again: the triggers count a call's
//       events and what its quarters carry, and mark them; the figures follow
//       once per transaction (refreshTrunkFigures), before its commit.
//
// Rows of nothing (delta 0; carried and secs 0; secs 0) are not kept. Like
// the other summaries they describe the calls that happened: removing a
// record (settling it) leaves them alone, a changed end time or number of
// seconds moves its call.
constexpr int TrunkCount = 32;
constexpr qint64 TrunkMaxCallSeconds = 7 * 86400;
constexpr int TrunkBlockDays = 8;
constexpr int TrunkQuarterSeconds = 900;
constexpr int TrunkQuartersPerDay = 96;
constexpr int TrunkBlockQuarters = TrunkBlockDays * TrunkQuartersPerDay;

inline const char* const kTrunkTables[]
    = { "huadan_trunk_event", "huadan_trunk_quarter", "huadan_trunk_block", "huadan_trunk_dirty" };

// The tables, empty.
QStringList trunkTableStatements(Dialect d);
// Fills the empty tables from the records (a table or a derived table
// named, with huadan's endtime and usetime columns).
QStringList trunkFillStatements(Dialect d, const QString& records);
// The triggers (on PostgreSQL with their function) that keep the tables,
// and what drops them.
QStringList trunkTriggerStatements(Dialect d);
QStringList dropTrunkTriggerStatements(Dialect d);
// Trigger and function names, to see which are missing.
inline const char* const kTrunkSqliteTriggers[] = { "huadan_trunk_insert", "huadan_trunk_update" };
inline const char* const kTrunkPostgresTriggers[] = { "huadan_trunk" };
inline const char* const kTrunkPostgresFunctions[] = { "huadan_trunk_keep" };

// The figures of the marked quarters and their blocks worked out, the marks
// cleared.
QStringList trunkRefreshStatements(Dialect d);
QString trunkMarksTableStatement(Dialect d);
// Runs them within the transaction open on db (a savepoint of their own: a
// failure, logged, undoes only them, and the marks stay for the next time).
// True when nothing was marked. Whoever writes huadan's end times or seconds
// calls it before committing; the statistics call the Now form (a
// transaction of its own) before reading the figures, for rows another
// program wrote.
bool refreshTrunkFigures(Database& db);
bool refreshTrunkFiguresNow(Database& db);

// SQL of the quarter's slot of the day and its block, for the statistics.
QString trunkSlotOf(const QString& quarter);

} // namespace pbx::schema
