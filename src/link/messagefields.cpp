/*
 * Reads fields out of an inbound message held as hex text. The single-byte readers build on
 * payloadByte, which checks position and digits, and rangedByte adds the limits. A failure is
 * logged where it is found and comes back as an empty optional, so callers need not log it again.
 */
#include "link/messagefields.h"

#include "core/errorlog.h"

namespace pbx {

namespace {
// Lead and code before the payload, terminator after it, in characters.
constexpr int HeadChars = 4;
constexpr int TailChars = 2;
// A runaway fragment should not turn into a runaway log line.
constexpr int LoggedChars = 80;

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

std::optional<int> rangedByte(const QString &message, int n, int low, int high, const char *field)
{
    // payloadByte has already logged its own failure, so an empty result is passed on without a
    // second line.
    const std::optional<int> v = payloadByte(message, n);
    if (!v)
        return std::nullopt;
    if (*v < low || *v > high) {
        logBadMessage(message, QStringLiteral("%1 %2 in payload byte %3 is outside %4..%5")
                                   .arg(QLatin1String(field)).arg(*v).arg(n).arg(low).arg(high));
        return std::nullopt;
    }
    return v;
}
} // namespace

void logBadMessage(const QString &message, const QString &what)
{
    QString shown = message.left(LoggedChars);
    if (message.size() > LoggedChars)
        shown += QLatin1String("...");
    WriteErrorLog(QStringLiteral("PBX message %1: %2").arg(shown, what));
}

int payloadLength(const QString &message)
{
    // "EA4101EB" has 8 - 4 - 2 = 2 characters left, one byte. A stray "EB" gives -4 and counts as
    // 0, and an odd last digit is not counted.
    const int chars = int(message.size()) - HeadChars - TailChars;
    return chars > 0 ? chars / 2 : 0;
}

std::optional<int> payloadByte(const QString &message, int n)
{
    if (n < 1 || n > payloadLength(message)) {
        logBadMessage(message, QStringLiteral("payload byte %1 is missing").arg(n));
        return std::nullopt;
    }
    // Byte 1 starts at offset 4, byte 2 at 4 + 2 * 1 = 6. The length check above keeps at + 1
    // inside the message.
    const int at = HeadChars + 2 * (n - 1);
    const int hi = hexDigit(message.at(at));
    const int lo = hexDigit(message.at(at + 1));
    if (hi < 0 || lo < 0) {
        logBadMessage(message, QStringLiteral("payload byte %1 is not hex").arg(n));
        return std::nullopt;
    }
    return hi * 16 + lo;
}

std::optional<int> portIndex(const QString &message, int n)
{
    // Two hex digits reach 255 at most, so in practice it is the lower limit that refuses
    // something: a port byte of 0.
    return rangedByte(message, n, 1, 256, "port");
}

std::optional<int> trunkNumber(const QString &message, int n)
{
    return rangedByte(message, n, 1, 30, "trunk");
}

bool trunkInRange(const QString &message, int trunk)
{
    if (trunk >= 1 && trunk <= 30)
        return true;
    logBadMessage(message, QStringLiteral("trunk %1 is outside 1..30").arg(trunk));
    return false;
}

std::optional<QString> payloadText(const QString &message, int first, int count)
{
    // For first 2 and count 3 the payload must have 2 - 1 + 3 = 4 bytes. The digits themselves are
    // not checked, so the caller has to expect other characters.
    if (first < 1 || count < 0 || first - 1 + count > payloadLength(message)) {
        logBadMessage(message, QStringLiteral("payload bytes %1..%2 are missing").arg(first).arg(first + count - 1));
        return std::nullopt;
    }
    return message.mid(HeadChars + 2 * (first - 1), 2 * count);
}

int hexValue(QChar c)
{
    // Unlike hexDigit above, lower-case letters are not accepted, and nothing is logged.
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace pbx
