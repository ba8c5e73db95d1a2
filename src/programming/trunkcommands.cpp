/*
 * Builds the hex frames that set trunk parameters at the exchange. Builders that take a trunk,
 * group or digits check them first and then hand a selector and a data text to
 * setParameterCommand(); those for a single trunk go through trunkCommand(), which puts the coded
 * trunk number ahead of the data. Nothing is sent and no state is kept here. Input that cannot be
 * coded gives an empty text, so callers check their values beforehand or test the result.
 */
#include "programming/trunkcommands.h"

#include "programming/commands.h"

#include <QRegularExpression>
#include <QStringList>

namespace pbx {

namespace {
bool validTrunk(int trunk)
{
    return trunk >= 1 && trunk <= 32;
}

QString trunkCommand(const char* selector, int trunk, const QString& data = QString())
{
    // The empty text matters: selectors such as 34, 11 and 1A without a trunk field address every
    // trunk, so going on with an empty trunkField() would turn a bad trunk number into a command
    // for all of them.
    if (!validTrunk(trunk))
        return QString();
    return setParameterCommand(QLatin1String(selector), trunkField(trunk) + data);
}

QString trunkAndNumber(const char* selector, int trunk, const QString& number)
{
    if (!isExtensionNumber(number))
        return QString();
    return trunkCommand(selector, trunk, digitCoded(number));
}
} // namespace

QString trunkField(int trunk)
{
    if (!validTrunk(trunk))
        return QString();
    // Padded to two digits first, then coded with 0 as A: trunk 7 gives 07 and so A7, trunk 20
    // gives 2A.
    return digitCoded(QStringLiteral("%1").arg(trunk, 2, 10, QLatin1Char('0')));
}

bool isIpPrefix(const QString& digits)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,6}$"));
    return pattern.match(digits).hasMatch();
}

QString trunkOnListCommand(int group, const QString& onList)
{
    static const char* const selectors[] = { "41", "42", "48", "49" };
    // Each place is optional but the order is fixed: 135 passes, 31 and 11 do not. An empty list
    // passes too and stands for a group with no trunk on.
    static const QRegularExpression places(QStringLiteral("^1?2?3?4?5?6?7?8?$"));
    if (group < 0 || group > 3 || !places.match(onList).hasMatch())
        return QString();
    return setParameterCommand(QLatin1String(selectors[group]), onList);
}

QString billingTypeCommand(bool reversal)
{
    // Mode digit 1 (reversal) or A (delay) followed by the delay digits 1 0.
    return setParameterCommand(QStringLiteral("75"), reversal ? QStringLiteral("1") : QStringLiteral("A10"));
}

QString trunkIncomingModeCommand(int trunk, bool computerDuty)
{
    return trunkCommand(computerDuty ? "1A" : "11", trunk);
}

QString trunkGroupCommand(int trunk, int group)
{
    if (group < 0 || group > 9)
        return QString();
    // Trunk 5 into group 0 carries the data A5A, while allTrunkGroupCommand(0) carries a plain 0.
    return trunkCommand("38", trunk, digitCoded(QString::number(group)));
}

QString trunkIpPrefixCommand(int trunk, const QString& digits)
{
    if (!digits.isEmpty() && !isIpPrefix(digits))
        return QString();
    // Trunk 3 with prefix 0179 carries A30179: only the trunk part is digit-coded.
    return trunkCommand("44", trunk, digits);
}

QString virtualOperatorCommand(int trunk, const QString& number)
{
    return trunkAndNumber("22", trunk, number);
}

QString cancelVirtualOperatorCommand(int trunk)
{
    return trunkCommand("21", trunk);
}

QString dedicatedLineCommand(int trunk, const QString& number)
{
    return trunkAndNumber("32", trunk, number);
}

QString cancelDedicatedLinesCommand(int trunk)
{
    return trunkCommand("34", trunk);
}

QString cancelAllDedicatedLinesCommand()
{
    return setParameterCommand(QStringLiteral("34"), QString());
}

QString allIpPrefixCommand(const QString& digits)
{
    if (!digits.isEmpty() && !isIpPrefix(digits))
        return QString();
    return setParameterCommand(QStringLiteral("45"), digits);
}

QStringList allTrunksOnCommands()
{
    QStringList out;
    for (int group = 0; group < 4; ++group)
        out << trunkOnListCommand(group, QStringLiteral("12345678"));
    return out;
}

QString allTrunksOffCommand()
{
    return setParameterCommand(QStringLiteral("40"), QString());
}

QString allIncomingModeCommand(bool computerDuty)
{
    return setParameterCommand(computerDuty ? QStringLiteral("1A") : QStringLiteral("11"), QString());
}

QString allTrunkGroupCommand(int group)
{
    if (group < 0 || group > 9)
        return QString();
    return setParameterCommand(QStringLiteral("38"), QString::number(group));
}

QString ringExtensionCommand(int which, const QString& number)
{
    if ((which != 1 && which != 2) || (!number.isEmpty() && !isExtensionNumber(number)))
        return QString();
    return setParameterCommand(which == 1 ? QStringLiteral("15") : QStringLiteral("16"), digitCoded(number));
}

} // namespace pbx
