#pragma once

#include "billing/money.h"
#include "billing/tariff.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace pbx {

class Database;

// What a call costs.
struct ChargeResult {
    Money price = 0;
    Money total = 0;
    QString place;
    int tariffType = 0; // 0 for a fallback charge
};

// Which fallback applies when no tariff matches: the console's own trunk
// calls pay a flat amount, the exchange's records pay by the second.
enum class ChargeSource { TrunkRelease, ExchangeRecord };

// Place name of a call no tariff row matched.
QString fallbackPlace();

// Place name of a call stored with charge 0 because it could not be priced
// (a failed tariff query, digits no tariff or fallback covers). The record
// keeps it until it is priced again (repricing.h).
QString unpricedPlace();

// Appended to the place name of a call that was up when the link to the
// exchange dropped: it is stored with the seconds counted up to the drop,
// and the operator can see that the call may have lasted longer.
QString linkDropMark();
// Appended to the place name of an exchange record whose date fields made no
// date: its end time is the time it arrived, which the operator should know.
QString badDateMark();

// The charge of a matched tariff. holidayPercent is today's jieri.zhekou
// (100 without a holiday row); it applies to toll calls (first digit "0")
// past their first period only.
ChargeResult tariffCharge(const Tariff &tariff, const QString &digits, qint64 seconds, qint64 holidayPercent);

// The charge when no tariff row matched; nothing when the first digit is not
// 0-9 (the exchange's record then cannot be priced).
std::optional<ChargeResult> fallbackCharge(const QString &digits, qint64 seconds, ChargeSource source);

// The prefixes tried, longest first: the first 6, 5, ... 1 characters.
QStringList tariffPrefixes(const QString &digits);

// The tariff of the longest matching prefix of at most six digits (the
// first stored row when a prefix has several). *failed is set when the
// query failed (logged).
std::optional<Tariff> findTariff(Database &db, const QString &digits, bool *failed);

// jieri.zhekou of the first holiday row of that date, 100 when none;
// nothing when the query failed (logged).
std::optional<qint64> holidayPercent(Database &db, const QDate &date);

// Prices a call against the tariff table and today's holidays. Nothing when
// a query failed or the call cannot be priced.
std::optional<ChargeResult> computeCharge(Database &db, const QString &digits, qint64 seconds, ChargeSource source,
                                          const QDate &today);

// Billable seconds of a trunk call: whole seconds since seizure (ties to
// even) less the billing delay, or in reversal mode less 1 once the trunk
// reported a polarity reversal (flag 999), else less 88. May be 0 or negative.
qint64 trunkBillableSeconds(const QDateTime &now, const QDateTime &seized, int reversalFlag, int billingDelay,
                            bool reversalMode);

} // namespace pbx
