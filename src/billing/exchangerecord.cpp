#include "billing/exchangerecord.h"

#include "link/messagefields.h"

namespace pbx {

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString endTimeIn(int year, const ExchangeRecord &r)
{
    return QStringLiteral("%1-%2-%3 %4:%5:00").arg(year, 4, 10, QLatin1Char('0')).arg(r.month, r.day, r.hour, r.minute);
}
} // namespace

QString decodeRecordDigits(const QString &field)
{
    QString d = field;
    d.remove(QLatin1Char('0'));
    d = d.trimmed();
    d.replace(QLatin1Char('A'), QLatin1Char('0'));
    const int end = int(d.indexOf(QLatin1Char('E')));
    if (end >= 0)
        d.truncate(end);
    return d;
}

QString recordDigitsFault(const QString &field)
{
    const qsizetype end = field.indexOf(QLatin1Char('E'));
    const QStringView digits = QStringView(field).left(end < 0 ? field.size() : end);
    for (const QChar c : digits) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('A'))
            continue;
        return QStringLiteral("被叫号码含非数字“%1”").arg(c);
    }
    if (decodeRecordDigits(field).isEmpty())
        return QStringLiteral("被叫号码为空");
    return QString();
}

bool isDialledNumber(const QString &digits)
{
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool recordMessageAccepted(const QString &message)
{
    return message.size() >= 18 && message.right(18).indexOf(QLatin1Char('E')) > 0;
}

std::optional<ExchangeRecord> decodeExchangeRecord(const QString &message, RecordKind kind)
{
    if (!recordMessageAccepted(message)) {
        logBadMessage(message, QStringLiteral("call record without its end mark"));
        return std::nullopt;
    }
    const int shift = kind == RecordKind::WithAccount ? 2 : 0; // characters
    const auto position = portIndex(message, 1);
    if (!position)
        return std::nullopt;
    const auto minutes = payloadByte(message, kind == RecordKind::WithAccount ? 4 : 3);
    if (!minutes)
        return std::nullopt;
    ExchangeRecord r;
    r.position = *position;
    r.minutes = *minutes;
    // Characters 11-18 (13-20 with an account): month, day, hour, minute.
    r.month = message.mid(10 + shift, 2);
    r.day = message.mid(12 + shift, 2);
    r.hour = message.mid(14 + shift, 2);
    r.minute = message.mid(16 + shift, 2);
    r.field = message.mid(18 + shift, 16);
    r.digits = decodeRecordDigits(r.field);
    return r;
}

namespace {
// The text as date and time fields, without a time zone: converting to local
// time for every record reads the zone file again (mktime), and only whether
// the fields make a date, and how they compare with the clock's, counts.
QDateTime fields(const QString &text)
{
    // "yyyy-MM-dd HH:mm:ss", read by hand: the format parser of QDate and
    // QTime cost a tenth of an exchange record's handling.
    if (text.size() != 19)
        return QDateTime();
    int value[6] = {};
    static const int starts[6] = { 0, 5, 8, 11, 14, 17 };
    static const int lengths[6] = { 4, 2, 2, 2, 2, 2 };
    for (int f = 0; f < 6; ++f) {
        for (int i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return QDateTime();
            value[f] = value[f] * 10 + (c - u'0');
        }
    }
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char(' ')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return QDateTime();
    const QDate d(value[0], value[1], value[2]);
    const QTime t(value[3], value[4], value[5]);
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t, Qt::UTC);
}
} // namespace

QString recordEndTime(const ExchangeRecord &record, const QDateTime &now, bool *isDate)
{
    if (isDate)
        *isDate = true;
    const QString thisYear = endTimeIn(now.date().year(), record);
    const QDateTime built = fields(thisYear);
    if (!built.isValid()) {
        if (isDate)
            *isDate = false;
        return now.toString(DateTimeFormat);
    }
    if (built > QDateTime(now.date(), now.time(), Qt::UTC).addDays(1)) {
        const QString lastYear = endTimeIn(now.date().year() - 1, record);
        if (fields(lastYear).isValid())
            return lastYear;
        // 29 February a day ahead, in a year after a leap year.
        if (isDate)
            *isDate = false;
        return now.toString(DateTimeFormat);
    }
    return thisYear;
}

} // namespace pbx
