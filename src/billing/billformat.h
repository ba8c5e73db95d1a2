#pragma once

#include "core/textutil.h"

#include <QString>
#include <QVariant>

namespace pbx {

// Amounts as the record grids and reports write them: rounded to `decimals`
// places, without trailing zeros and without a point for whole amounts
// (0.22, 2, 1.234). A null value gives "0".
QString shortDecimal(const QVariant &value, int decimals = 4);

// Footer texts under the record grids.
QString totalFeeText(const QVariant &sum);    // "总话费:1.234"

} // namespace pbx
