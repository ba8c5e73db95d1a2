/*
 * Builds the text of one call record in a fixed field order, with amounts written by moneyText().
 */
#include "billing/recordline.h"

#include <QStringList>

namespace pbx {

QString recordLine(const QString &calling, const QString &digits, const QString &endTime, qint64 seconds,
                   Money price, Money total)
{
    // 65 seconds becomes 65 and four spaces; a value longer than its width moves the later fields
    // right.
    const QStringList fields { QLatin1Char('T') + calling,
                               digits.leftJustified(21),
                               endTime.leftJustified(21),
                               QString::number(seconds).leftJustified(6),
                               moneyText(price).leftJustified(6),
                               moneyText(total).leftJustified(6),
                               QStringLiteral("01,00,D") };
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n') + QLatin1Char('\r');
}

} // namespace pbx
