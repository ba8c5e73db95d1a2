#pragma once

#include <QString>
#include <QVariant>

namespace pbx {

// An amount of money as a count of ten-thousandths of the currency unit: the
// four decimals the call records keep, without binary fractions.
using Money = qint64;

constexpr Money MoneyUnit = 10000;

// A rate in fen as an amount.
constexpr Money fromFen(qint64 fen) { return fen * 100; }

// num / den rounded to the nearest whole number, ties to even; den > 0.
qint64 roundDivEven(qint64 num, qint64 den);

// The shortest plain decimal: 0.6, 0.22, 2, 1.2345, -0.5.
QString moneyText(Money amount);

// A stored amount (REAL on SQLite) back as ten-thousandths, rounded to the
// four decimals it was written with.
Money moneyFromValue(const QVariant &value);

// The value to bind for a money column: reads back exactly at four decimals.
QVariant moneyValue(Money amount);

} // namespace pbx
