/*
 * Converts between raw bytes, upper-case hex text and the digit coding used inside message fields.
 * Only fromHex cleans its input; the other helpers take the text as it stands.
 */
#include "hex.h"

namespace pbx::sim {

QString toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

QByteArray fromHex(const QString &text)
{
    QByteArray digits;
    for (QChar c : text) {
        // A character outside ASCII becomes 'x', so the test below drops it like any other
        // non-digit.
        const char ch = c.unicode() < 128 ? c.toLatin1() : 'x';
        if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))
            digits.append(ch);
    }
    if (digits.size() % 2)
        digits.chop(1);
    return QByteArray::fromHex(digits);
}

QString byteHex(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString digitCode(const QString &digits)
{
    QString coded = digits;
    coded.replace(QLatin1Char('0'), QLatin1Char('A'));
    return coded;
}

QString digitDecode(const QString &coded)
{
    QString digits = coded;
    digits.replace(QLatin1Char('A'), QLatin1Char('0'));
    return digits;
}

QString withFiller(const QString &hex)
{
    return hex.size() % 2 ? hex + QLatin1Char('0') : hex;
}

bool framesCleanly(const QString &hex)
{
    // The search ignores byte borders: "0EB0EB" has its first EB at index 1, not 4, and fails.
    return hex.size() >= 2 && hex.size() % 2 == 0
        && hex.indexOf(QLatin1String("EB")) == hex.size() - 2;
}

} // namespace pbx::sim
