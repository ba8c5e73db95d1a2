/*
 * Builds the exchange's set-parameter commands as hex text. The builders check their arguments,
 * write the data as digits and pass it with a selector to setParameterCommand, which pads and
 * frames it. Numbers, groups, levels and trunks are digit-coded, with A for 0, while minutes,
 * seconds and clock times keep their zeros. An argument out of range gives an empty string, which
 * a caller must expect. No state is kept between calls.
 */
#include "programming/commands.h"

namespace pbx {

namespace {
// Accepts 0 to 9 alone, as digits of other scripts, which QChar::isDigit would take, have no place
// in hex text. Empty text is refused.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// 5 gives "05". The width is a minimum, so 120 would give three digits; callers check for at most
// 99 first.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The number as an integer (no leading zeros), digit-coded.
QString numberAsInteger(const QString& number)
{
    // "0801" becomes 801 and then "8A1", while "8001" gives "8AA1".
    return isExtensionNumber(number) ? digitCoded(QString::number(number.toInt())) : QString();
}

// The last digit is 1 for on and A, the coded 0, for off. Number "801" switched off gives the data
// "8A1A".
QString oneDigitSetting(const char* selector, const QString& number, bool on)
{
    const QString code = digitCoded(number);
    if (!isExtensionNumber(number))
        return QString();
    return setParameterCommand(QLatin1String(selector), code + (on ? QLatin1Char('1') : QLatin1Char('A')));
}

// Two hex characters make a byte, so data of odd length needs one more. The filler is a plain 0,
// which differs from a dialled zero because that is written A.
QString withFiller(const QString& data)
{
    return data.size() % 2 ? data + QLatin1Char('0') : data;
}
} // namespace

// "8001" becomes "8AA1". Empty text or anything but digits gives an empty string.
QString digitCoded(const QString& digits)
{
    if (!allDigits(digits))
        return QString();
    QString out = digits;
    out.replace(QLatin1Char('0'), QLatin1Char('A'));
    return out;
}

// Selector "37" with data "5" gives "EE230B37500CEB": the data is padded to "50" before the
// closing bytes. The selector is not padded, so it must have two characters itself.
QString setParameterCommand(const QString& selector, const QString& data)
{
    return QLatin1String("EE230B") + selector + withFiller(data) + QLatin1String("0CEB");
}

// Leading zeros are allowed, so "01" passes; a single digit or five digits do not.
bool isExtensionNumber(const QString& number)
{
    return number.size() >= 2 && number.size() <= 4 && allDigits(number);
}

QString numberCommand(int port, const QString& newNumber)
{
    if (port < 1 || port > 256 || !isExtensionNumber(newNumber))
        return QString();
    // The port's first coded digit completes the selector and the other two open the data. Port 7
    // with number 8007 is coded "AA7", giving selector "5A" and data "A78AA7"; port 256 gives
    // selector "52".
    const QString coded = digitCoded(QStringLiteral("%1").arg(port, 3, 10, QLatin1Char('0')));
    return setParameterCommand(QLatin1Char('5') + coded.left(1), coded.mid(1) + digitCoded(newNumber));
}

QString classCommand(bool classB, const QString& number, int level)
{
    if (!isExtensionNumber(number) || level < 0 || level > 12)
        return QString();
    const QString selector = classB ? QStringLiteral("62") : QStringLiteral("61");
    const QString code = digitCoded(number);
    // Level 10 has its own selector, the same for both classes, and sends the number without a
    // level.
    if (level == 10)
        return setParameterCommand(QStringLiteral("63"), code);
    // Levels 11 and 12 are sent as 91 and 92. The number is padded first so that this pair fills a
    // byte of its own: "801" at level 11 gives "8A1091", whereas level 5 gives "8A15".
    if (level > 10)
        return setParameterCommand(
            selector, withFiller(code) + QLatin1Char('9') + QString::number(level - 10));
    return setParameterCommand(selector, code + digitCoded(QString::number(level)));
}

QString talkLimitCommand(const QString& number, int minutes)
{
    if (!isExtensionNumber(number) || minutes < 0 || minutes > 99)
        return QString();
    // Zero minutes switches to selector 82 but still sends "00". The minutes are not digit-coded:
    // 8001 with 5 minutes gives "8AA105".
    return setParameterCommand(
        minutes ? QStringLiteral("81") : QStringLiteral("82"), digitCoded(number) + twoDigits(minutes));
}

QString outgoingModeCommand(const QString& number, bool direct)
{
    return oneDigitSetting("72", number, direct);
}

QString groupCommand(const QString& number, int group)
{
    if (!isExtensionNumber(number) || group < 0 || group > 9)
        return QString();
    // 8001 in group 3 gives "8AA13", padded to "8AA130". Leading zeros of the number are lost
    // here, unlike in classCommand.
    return setParameterCommand(
        QStringLiteral("37"), numberAsInteger(number) + digitCoded(QString::number(group)));
}

QString dedicatedPhoneCommand(const QString& number, bool on)
{
    return oneDigitSetting("74", number, on);
}

QString abbreviatedDialCommand(const QString& number, bool on)
{
    return oneDigitSetting("3A", number, on);
}

QString monitoringCommand(const QString& number, bool on)
{
    return oneDigitSetting("39", number, on);
}

QString dedicatedTrunkCommand(const QString& number, int trunk)
{
    if (!isExtensionNumber(number) || trunk < 0 || trunk > 32)
        return QString();
    // Trunk 0 is left out altogether, so the data is the number alone. Trunk 3 with 8001 gives
    // "A38AA1".
    const QString trunkDigits = trunk ? digitCoded(twoDigits(trunk)) : QString();
    return setParameterCommand(QStringLiteral("31"), trunkDigits + numberAsInteger(number));
}

QString cancelAllDedicatedTrunksCommand()
{
    return setParameterCommand(QStringLiteral("33"), QString());
}

QString allGroupCommand(int group)
{
    if (group < 0 || group > 9)
        return QString();
    // Same selector as groupCommand; without a number in front, the group digit is all the data.
    return setParameterCommand(QStringLiteral("37"), digitCoded(QString::number(group)));
}

QString allTalkLimitCommand(int minutes)
{
    if (minutes < 0 || minutes > 99)
        return QString();
    // Zero minutes sends the selector with no data, not "00".
    return setParameterCommand(QStringLiteral("83"), minutes ? twoDigits(minutes) : QString());
}

QString allOutgoingModeCommand(bool direct)
{
    // Here the selector carries the choice and the data is A in both cases, the reverse of
    // outgoingModeCommand.
    return setParameterCommand(direct ? QStringLiteral("71") : QStringLiteral("7A"), QStringLiteral("A"));
}

QString allClassCommand(bool classB, int level)
{
    if (level < 0 || level > 10)
        return QString();
    // The class plays no part at level 10, so both classes give the same command.
    if (level == 10)
        return setParameterCommand(QStringLiteral("63"), QString());
    return setParameterCommand(
        classB ? QStringLiteral("65") : QStringLiteral("64"), digitCoded(QString::number(level)));
}

QString allMonitoringCommand(bool on)
{
    return setParameterCommand(QStringLiteral("39"), on ? QStringLiteral("1") : QStringLiteral("A"));
}

QString allAbbreviatedDialCommand(bool on)
{
    return setParameterCommand(QStringLiteral("3A"), on ? QStringLiteral("1") : QStringLiteral("A"));
}

QString cancelAllDedicatedPhoneCommand()
{
    return setParameterCommand(QStringLiteral("74"), QString());
}

QString cancelSecondTransferCommand()
{
    return setParameterCommand(QStringLiteral("88"), QString());
}

QString clearNumbersCommand()
{
    return setParameterCommand(QStringLiteral("51"), QStringLiteral("AA"));
}

QString restoreNumbersCommand()
{
    // Two complete commands joined in one string, so the result holds two frames and not one.
    return setParameterCommand(QStringLiteral("52"), QStringLiteral("AA"))
        + setParameterCommand(QStringLiteral("5A"), QStringLiteral("AA"));
}

QString billingDelayCommand(int seconds)
{
    if (seconds < 0 || seconds > 99)
        return QString();
    // A fixed A precedes the plain seconds: 5 gives "A05", padded to "A050".
    return setParameterCommand(QStringLiteral("75"), QLatin1Char('A') + twoDigits(seconds));
}

QString flashTimeCommand(int flashTime)
{
    if (flashTime < 700 || flashTime > 2000)
        return QString();
    // 700 gives "7AA", padded to "7AA0"; 1200 gives "12AA" and needs no filler.
    return setParameterCommand(QStringLiteral("73"), digitCoded(QString::number(flashTime)));
}

namespace {
// Segments other than 1 and 2 give empty text, which both callers take as a refusal.
QString segmentSelector(int segment)
{
    return segment == 1 ? QStringLiteral("77") : segment == 2 ? QStringLiteral("78") : QString();
}
} // namespace

QString dutySegmentCommand(int segment, const QTime& start, const QTime& end, bool computerDuty)
{
    const QString selector = segmentSelector(segment);
    if (selector.isEmpty() || !start.isValid() || !end.isValid())
        return QString();
    const QString hhmm = QStringLiteral("HHmm");
    // 08:30 to 18:00 with computer duty gives "083018001", padded to "0830180010". The zeros of
    // the times stay 0.
    return setParameterCommand(selector,
        start.toString(hhmm) + end.toString(hhmm) + (computerDuty ? QLatin1Char('1') : QLatin1Char('A')));
}

QString cancelDutySegmentCommand(int segment)
{
    const QString selector = segmentSelector(segment);
    return selector.isEmpty() ? QString() : setParameterCommand(selector, QString());
}

QString daySwitchCommand(int group, int weekday, bool computerDuty)
{
    if ((group != 1 && group != 2) || weekday < 1 || weekday > 7)
        return QString();
    // Group 1 on weekday 3 with computer duty gives "131", padded to "1310".
    return setParameterCommand(QStringLiteral("79"),
        QString::number(group) + QString::number(weekday)
            + (computerDuty ? QLatin1Char('1') : QLatin1Char('A')));
}

QString cancelDaySwitchCommand(int group)
{
    if (group != 1 && group != 2)
        return QString();
    // The group without a weekday cancels it: group 2 sends "20" after padding.
    return setParameterCommand(QStringLiteral("79"), QString::number(group));
}

QString cancelAllDutyCommand()
{
    // The 3 stands where the other two commands put group 1 or 2.
    return setParameterCommand(QStringLiteral("79"), QStringLiteral("3"));
}

QString clearAcdCommand(int trunk)
{
    if (trunk < 1 || trunk > 32)
        return QString();
    return setParameterCommand(QStringLiteral("21"), digitCoded(twoDigits(trunk)));
}

QString acdExtensionCommand(int trunk, const QString& number)
{
    // Stricter than the other commands: a number of two digits is refused here. Trunk 5 with 801
    // gives "A58A1", padded to "A58A10".
    if (trunk < 1 || trunk > 32 || !isExtensionNumber(number) || number.size() < 3)
        return QString();
    return setParameterCommand(QStringLiteral("23"), digitCoded(twoDigits(trunk)) + digitCoded(number));
}

QString roamingAllCommand(bool on)
{
    return setParameterCommand(QStringLiteral("76"), on ? QStringLiteral("1") : QStringLiteral("A"));
}

QString roamingAccountCommand(int account, bool on)
{
    if (account < 1 || account > 99)
        return QString();
    // Account 7 switched on gives "A71", padded to "A710". roamingAllCommand uses the same
    // selector without the account digits.
    return setParameterCommand(
        QStringLiteral("76"), digitCoded(twoDigits(account)) + (on ? QLatin1Char('1') : QLatin1Char('A')));
}

QString faxExtensionCommand(const QString& number)
{
    if (!isExtensionNumber(number))
        return QString();
    return setParameterCommand(QStringLiteral("17"), digitCoded(number));
}

QString cancelFaxExtensionCommand()
{
    // Shares its selector with faxExtensionCommand; the missing number makes it the cancel
    // command.
    return setParameterCommand(QStringLiteral("17"), QString());
}

QString clearExchangeRecordsCommand()
{
    return setParameterCommand(QStringLiteral("86"), QStringLiteral("AA"));
}

QString initialiseExchangeCommand()
{
    return setParameterCommand(QStringLiteral("9A"), QStringLiteral("AA"));
}

} // namespace pbx
