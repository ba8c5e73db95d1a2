#include "billing/money.h"

#include <QRegularExpression>

#include <cmath>

namespace pbx {

qint64 roundDivEven(qint64 num, qint64 den)
{
    qint64 q = num / den;
    qint64 r = num % den;
    if (r < 0) { // floor division, so the remainder is 0..den-1
        q -= 1;
        r += den;
    }
    const qint64 twice = 2 * r;
    if (twice > den || (twice == den && (q & 1)))
        ++q;
    return q;
}

QString moneyText(Money amount)
{
    const bool negative = amount < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(amount) : quint64(amount);
    QString text = QString::number(magnitude / MoneyUnit);
    QString fraction = QStringLiteral("%1").arg(magnitude % MoneyUnit, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

Money moneyFromValue(const QVariant &value)
{
    // A text holding the exact decimal is read digit by digit; a REAL is
    // rounded back to the four decimals it was written with.
    const QString text = value.toString().trimmed();
    static const QRegularExpression plain(QStringLiteral("^-?\\d+(\\.\\d{1,4})?$"));
    if (plain.match(text).hasMatch()) {
        const bool negative = text.startsWith(QLatin1Char('-'));
        const QString body = negative ? text.mid(1) : text;
        const int dot = int(body.indexOf(QLatin1Char('.')));
        const QString whole = dot < 0 ? body : body.left(dot);
        const QString frac = dot < 0 ? QString() : body.mid(dot + 1).leftJustified(4, QLatin1Char('0'));
        const Money m = whole.toLongLong() * MoneyUnit + frac.toLongLong();
        return negative ? -m : m;
    }
    return Money(std::llround(value.toDouble() * MoneyUnit));
}

QVariant moneyValue(Money amount)
{
    // The nearest double to the decimal; it reads back exactly at 4 decimals.
    return QVariant(double(amount) / double(MoneyUnit));
}

} // namespace pbx
