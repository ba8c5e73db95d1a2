#pragma once

namespace pbx {

class Database;
struct WorkControl;

struct RepriceResult {
    bool ok = false;  // false: nothing was changed (the failure is logged)
    int repriced = 0; // records that now carry a charge
    int left = 0;     // unpriced records that still cannot be priced
    bool cancelled = false; // stopped on request: nothing was changed
};

// Prices again every call record stored unpriced (place name beginning with
// unpricedPlace()), with the charge computation the record handlers use:
// its dialled digits and seconds, the tariffs and holidays as they stand now
// and the holiday of the record's end date; a record the console timed
// itself (zhanghao written) gets the trunk-release fallback, the exchange's
// own records the exchange-record fallback. Only price, totalfee, flag and
// the place name change; a drop mark after the place name stays. Records
// that still cannot be priced are left as they are. All or nothing: one
// transaction.
RepriceResult repriceUnpriced(Database &db);
// The same, telling control how many of the unpriced records were looked at
// and stopping when its cancel flag turns true: the transaction is rolled
// back whole (ok false, cancelled true). For a connection of its own on a
// worker thread.
RepriceResult repriceUnpriced(Database& db, const WorkControl& control);

} // namespace pbx
