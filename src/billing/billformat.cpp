/*
 * Turns numeric values into display text by fixed-point rounding, then trimming; the fee footer
 * reuses this.
 */
#include "billing/billformat.h"

#include <QtMath>

namespace pbx {

QString shortDecimal(const QVariant &value, int decimals)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return QStringLiteral("0");
    QString text = QString::number(v, 'f', decimals);
    // Without a point, trailing zeros count: 100 at 0 decimals must stay 100.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // At 4 decimals, -0.00001 becomes "-0.0000" and trims to "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString totalFeeText(const QVariant &sum)
{
    return QStringLiteral("总话费:") + shortDecimal(sum, 3);
}

} // namespace pbx
