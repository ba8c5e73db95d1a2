#pragma once

#include "billing/money.h"

#include <QString>

namespace pbx {

// The forwarded record line: "T" + calling, then digits, end time, seconds,
// price and total fee padded on the right (never cut) to 21, 21, 6, 6, 6,
// joined by ",", then ",01,00,D" and LF CR.
QString recordLine(const QString &calling, const QString &digits, const QString &endTime, qint64 seconds,
                   Money price, Money total);

} // namespace pbx
