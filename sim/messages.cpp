/*
 * Turns events of the simulated exchange into message text. The message builders join a
 * two-character code with its fields, and frame() puts the lead and the terminator around them. No
 * state is kept and no range is checked, so callers must pass fitting values.
 */
#include "messages.h"

#include "hex.h"

namespace pbx::sim::msg {

namespace {

QString frame(const char *code, const QString &payload = QString())
{
    return QStringLiteral("EA") + QLatin1String(code) + payload + QStringLiteral("EB");
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString recordFields(const ExchangeRecord &r)
{
    // A record without a valid end time is stamped with the present local time.
    const QDateTime end = r.end.isValid() ? r.end : QDateTime::currentDateTime();
    const QDate d = end.date();
    const QTime t = end.time();
    // Minutes go out as a binary byte, date and time as decimal digits: 26 minutes ending on 5
    // March at 14:07 give 1A03051407.
    return byteHex(r.minutes) + twoDigits(d.month()) + twoDigits(d.day()) + twoDigits(t.hour())
        + twoDigits(t.minute()) + recordDigits(r.digits);
}

} // namespace

QString ack() { return frame("23"); }
QString alive() { return frame("5F"); }
QString poll() { return frame("60"); }

QString offHook(int port) { return frame("10", byteHex(port)); }
QString internalAnswer(int answering, int calling) { return frame("11", byteHex(answering) + byteHex(calling)); }
QString trunkIdle(int trunk) { return frame("12", byteHex(trunk)); }
QString onHook(int port) { return frame("13", byteHex(port)); }
QString trunkSeized(int port, int trunk) { return frame("15", byteHex(port) + byteHex(trunk)); }

QString digit(int trunk, QChar digit)
{
    const int value = digit == QLatin1Char('0') ? 10 : digit.digitValue();
    return frame("16", byteHex(trunk) + byteHex(value));
}

QString trunkReleased(int trunk) { return frame("17", byteHex(trunk)); }

QString incomingCall(int trunk, const QString &caller)
{
    QString payload = byteHex(trunk);
    // A character that is no digit has the digitValue -1 and goes out as FF.
    for (QChar c : caller)
        payload += byteHex(c == QLatin1Char('0') ? 10 : c.digitValue());
    return frame("18", payload);
}

QString incomingAnswered(int trunk, int port) { return frame("19", byteHex(trunk) + byteHex(port)); }
QString accountSeized(int account, int trunk) { return frame("4F", byteHex(account) + byteHex(trunk)); }
QString reversal(int trunk) { return frame("61", byteHex(trunk)); }

QString numberAssigned(int port, const QString &number)
{
    // Counting from 0 lets all 256 ports fit the byte: port 1 is 00 and port 256 is FF.
    return frame("56", byteHex(port - 1) + numberField(number));
}

QString recordEa62(const ExchangeRecord &record)
{
    // The byte ahead of the duration is not read by the console; the exchange
    // puts the trunk there.
    return frame("62", byteHex(record.port) + byteHex(record.trunk) + recordFields(record));
}

QString recordEa69(const ExchangeRecord &record)
{
    return frame("69", byteHex(record.port) + byteHex(record.trunk) + byteHex(record.account)
                           + recordFields(record));
}

QString recordDigits(const QString &digits)
{
    // "8005" becomes 8AA5, then E, then eleven zeros. A number of sixteen digits or more fills the
    // field and gets no end mark.
    QString field = digitCode(digits.left(16));
    if (field.size() < 16)
        field += QLatin1Char('E');
    return field.leftJustified(16, QLatin1Char('0'));
}

QString numberField(const QString &number)
{
    // The last four digits are kept: "18005" gives 8AA5, and "80" gives 8A00.
    return digitCode(number.right(4)).leftJustified(4, QLatin1Char('0'));
}

} // namespace pbx::sim::msg
