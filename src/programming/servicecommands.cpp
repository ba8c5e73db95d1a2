/*
 * Builds the hex text of the dialling-plan, menu and voice-prompt commands. Numeric input is
 * checked against its range, the fields are joined into one payload, and setParameterCommand
 * frames it with the command code. Nothing is sent or stored here. Codes 67 and 87 tell setting
 * from clearing by the payload alone, so the empty text returned for bad input keeps a lost field
 * from turning one into the other.
 */
#include "programming/servicecommands.h"

#include "programming/commands.h"

#include <QStringList>

namespace pbx {

namespace {
const QStringList& levelCaptions()
{
    // The order is the mapping: a caption's position plus one is its level, in both directions.
    static const QStringList captions { QStringLiteral("一级"), QStringLiteral("二级"),
        QStringLiteral("三级"), QStringLiteral("四级"), QStringLiteral("五级"), QStringLiteral("六级"),
        QStringLiteral("七级"), QStringLiteral("八级"), QStringLiteral("九级") };
    return captions;
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}
} // namespace

int levelOfCaption(const QString& caption)
{
    // indexOf gives -1 for an unknown caption, which becomes 0; "三级" is at index 2 and becomes 3.
    return levelCaptions().indexOf(caption) + 1;
}

QString captionOfLevel(int level)
{
    return inRange(level, 1, 9) ? levelCaptions().at(level - 1) : QString();
}

QString restrictedPrefixCommand(int level, const QString& prefix)
{
    const QString coded = digitCoded(prefix);
    // The check on coded matters: with the level digit alone this would be the frame that clears
    // the whole level.
    if (!inRange(level, 1, 9) || coded.isEmpty())
        return QString();
    // The level digit and the prefix fill whole bytes: the filler comes with
    // an even prefix.
    return setParameterCommand(QStringLiteral("67"), QString::number(level) + coded);
}

QString clearRestrictedPrefixesCommand(int level)
{
    if (!inRange(level, 1, 9))
        return QString();
    return setParameterCommand(QStringLiteral("67"), QString::number(level));
}

QString numberingPlanCommand(int firstDigit, int length)
{
    if (!inRange(firstDigit, 1, 9) || !inRange(length, 2, 4))
        return QString();
    return setParameterCommand(QStringLiteral("52"), QString::number(firstDigit) + QString::number(length));
}

QString accessDigitsCommand(bool zeroOutside)
{
    return setParameterCommand(
        QStringLiteral("A3"), zeroOutside ? QStringLiteral("A4A9") : QStringLiteral("A49A"));
}

QString clearNinePrefixCommand()
{
    return setParameterCommand(QStringLiteral("A3"), QStringLiteral("A4AA"));
}

QString twoDigitField(int value)
{
    if (!inRange(value, 0, 99))
        return QString();
    // Padding comes before coding so that the leading zero is coded too: 3 becomes "03", then A3.
    return digitCoded(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
}

QString outgoingCodeCommand(int which, int digit, int trunk)
{
    // The code number goes out one lower than which: which 3, digit 8 and trunk 12 give the
    // payload 2812.
    if (!inRange(which, 2, 3) || !inRange(digit, 0, 9) || !inRange(trunk, 0, 32))
        return QString();
    // The access digit goes as typed: the clear button's "0" stays 0.
    return setParameterCommand(
        QStringLiteral("87"), QString::number(which - 1) + QString::number(digit) + twoDigitField(trunk));
}

QString clearOutgoingCodeCommand(int which)
{
    if (!inRange(which, 2, 3))
        return QString();
    return setParameterCommand(QStringLiteral("87"), QString::number(which - 1));
}

QString menuExtensionCommand(int menuDigit, const QString& number)
{
    if (!inRange(menuDigit, 1, 9) || !isExtensionNumber(number))
        return QString();
    QString digits = digitCoded(number);
    // A three-digit number is filled up to whole bytes with a plain 0, added after coding and so
    // distinct from a coded zero: 801 becomes 8A1, then 8A10.
    if (digits.size() % 2)
        digits += QLatin1Char('0');
    return setParameterCommand(QStringLiteral("25"), twoDigitField(menuDigit) + digits);
}

QString clearMenuDigitCommand(int menuDigit)
{
    if (!inRange(menuDigit, 1, 9))
        return QString();
    return setParameterCommand(QStringLiteral("24"), twoDigitField(menuDigit));
}

QString navigationModeCommand(const QString& modeText)
{
    // The ringing modes return two frames joined in one text, this one first; the fallback at the
    // end leaves it out.
    const QString computerDuty = setParameterCommand(QStringLiteral("1A"), QString());
    if (modeText == QStringLiteral("同时响铃"))
        return computerDuty + setParameterCommand(QStringLiteral("19"), QStringLiteral("2"));
    if (modeText == QStringLiteral("排队响铃"))
        return computerDuty + setParameterCommand(QStringLiteral("19"), QStringLiteral("1"));
    return setParameterCommand(QStringLiteral("19"), QStringLiteral("A"));
}

QString recordPromptCommand(int prompt)
{
    if (!inRange(prompt, 1, 3))
        return QString();
    return setParameterCommand(QStringLiteral("12"), QString::number(prompt));
}

QString restorePromptsCommand()
{
    // Shares code 12 with recordPromptCommand, whose range of 1 to 3 keeps it from producing this
    // 8.
    return setParameterCommand(QStringLiteral("12"), QStringLiteral("8"));
}

} // namespace pbx
