/*
 * Converts between raw bytes and the hex text used inside the console. commandBytes holds the
 * first digit of a pair in high until the second arrives, so "E-E6" gives the one byte EE and the
 * 6 is lost.
 */
#include "link/hexcodec.h"

namespace pbx::HexCodec {

namespace {
int digitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QString toText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

std::optional<QByteArray> commandBytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (const QChar c : text) {
        const int v = digitValue(c);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
            continue;
        }
        // Tested only when a pair is complete, so a lone digit after the last allowed byte is no
        // failure.
        if (out.size() >= MaxCommandBytes)
            return std::nullopt;
        out.append(char((high << 4) | v));
        high = -1;
    }
    return out;
}

} // namespace pbx::HexCodec
