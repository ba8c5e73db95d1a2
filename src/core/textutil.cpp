/*
 * Small helpers for text, bits and GBK byte lengths that keep no state between calls. The two
 * CutToBytes overloads and CutToBytesText form a chain: text is encoded to GBK, cut there, and
 * decoded again only for the last one.
 */
#include "textutil.h"

#include "core/gbk.h"

#include <QThread>

namespace pbx {

QString TextBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    const int start = text.indexOf(startMarker);
    const int end = text.indexOf(endMarker);
    if (start < 0 || end < 0)
        return QString();
    const int from = start + startMarker.size();
    return end > from ? text.mid(from, end - from) : QString();
}

bool BitIsSet(int n, quint64 value)
{
    // Outside 1..64 the shift count would be negative or at least 64, which C++ leaves undefined
    // for a 64-bit value.
    if (n < 1 || n > 64)
        return false;
    return (value >> (n - 1)) & 1u;
}

QVariant ChooseValue(bool flag, const QVariant &a, const QVariant &b)
{
    return flag ? a : b;
}

QByteArray CutToBytes(const QByteArray &gbk, int n)
{
    if (n <= 0)
        return QByteArray();
    if (gbk.size() <= 1)
        return gbk.left(n);
    int i = 0;
    // Bytes 41 D6 D0 with n = 2: 41 moves i to 1, then D6 leads a pair ending at 3 > 2, so only 41
    // is kept.
    while (i < n && i < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk.at(i));
        // A lead byte at the very end has no partner and counts as a single byte, so i never
        // passes the end.
        const bool lead = b >= 0x81 && b <= 0xFE && i + 1 < gbk.size();
        if (!lead) {
            ++i;
            continue;
        }
        if (i + 2 > n)
            break; // byte n is a lead byte: leave the whole character out
        i += 2;
    }
    return gbk.left(i);
}

QByteArray CutToBytes(const QString &text, int n)
{
    return CutToBytes(Gbk::encode(text), n);
}

QString CutToBytesText(const QString &text, int n)
{
    return Gbk::decode(CutToBytes(text, n));
}

void Delay(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

QString recordCountText(qint64 rows)
{
    return QStringLiteral("记录数：") + QString::number(rows);
}

} // namespace pbx
