/*
 * Turns stored settings strings into the values the parameter window shows, parsing times and
 * outgoing codes on the way; nothing is written back. Text that does not parse becomes an invalid
 * time or an absent code instead of an error, so callers must be ready for both.
 */
#include "programming/parametersettings.h"

#include "core/settings.h"

namespace pbx {

namespace {
// Takes 8:05:00 as well as 08:05:00; text without seconds gives an invalid QTime.
QTime readTime(const QString& text)
{
    return QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
}
} // namespace

ParameterSettings ParameterSettings::read(const Settings& s)
{
    ParameterSettings p;
    p.flashTime = s.flashTime();
    p.delays[0] = s.delayLocal();
    p.delays[1] = s.delaySuburb();
    p.delays[2] = s.delayNational();
    p.delays[3] = s.delayInternational();
    p.faxExtension = s.faxExtension();
    p.dutyTimes[0] = readTime(s.timedDuty(QStringLiteral("第一段起")));
    p.dutyTimes[1] = readTime(s.timedDuty(QStringLiteral("第一段止")));
    p.dutyTimes[2] = readTime(s.timedDuty(QStringLiteral("第二段起")));
    p.dutyTimes[3] = readTime(s.timedDuty(QStringLiteral("第二段止")));
    p.dutyModes[0] = s.timedDuty(QStringLiteral("第一段三"));
    p.dutyModes[1] = s.timedDuty(QStringLiteral("第二段三"));
    // In the day switch the 起 key holds the day and the 止 key the mode, unlike the duty times
    // above, where both hold times.
    p.daySwitchDays[0] = s.daySwitch(QStringLiteral("第一段起"));
    p.daySwitchModes[0] = s.daySwitch(QStringLiteral("第一段止"));
    p.daySwitchDays[1] = s.daySwitch(QStringLiteral("第二段起"));
    p.daySwitchModes[1] = s.daySwitch(QStringLiteral("第二段止"));
    p.network = s.serialPort(QStringLiteral("COM1")) == QLatin1String("99");
    p.networkAddress = s.networkAddress(QStringLiteral("10.1.1.0"));
    p.ivrMode = s.ivrMode();

    // The list index counts from 0 and trunks from 1, so 83 gives digit 8 and index 2. Without a
    // readable code the index stays -1.
    if (const auto second = readOutgoingCode(s.secondOutgoingCode())) {
        p.secondCodeIndex = second->trunk - 1;
        p.secondCodeDigit = second->digit;
    }
    if (const auto third = readOutgoingCode(s.thirdOutgoingCode())) {
        p.thirdCodeIndex = third->trunk - 1;
        p.thirdCodeDigit = third->digit;
    }
    p.serialPortText = QStringLiteral("Com") + s.serialPort(QStringLiteral("1"));
    // Any value but 关, an empty one too, counts as on.
    p.screenPop = s.screenPop() != QStringLiteral("关");
    const QString forwarding = s.forwardingPort(QStringLiteral("1"));
    p.forwardingPortText = QStringLiteral("Com") + forwarding;
    // Start-up forwards nothing while the key is missing: the tab must not
    // show "转发给" selected then, only offer Com1 as the port to choose.
    p.forwarding = s.forwardingPort(QStringLiteral("无")) != QStringLiteral("无");
    return p;
}

std::optional<OutgoingCode> readOutgoingCode(const QString& stored)
{
    const QString value = stored.trimmed();
    if (value.size() < 2 || value == QLatin1String("00"))
        return std::nullopt;
    OutgoingCode code;
    code.digit = value.left(1);
    bool ok = false;
    // Decimal is tried first: 812 gives digit 8 and trunk 12. 8A fails here and is read as hex
    // below, giving trunk 10.
    code.trunk = value.mid(1).trimmed().toInt(&ok);
    // A trunk above 9 that an earlier report stored as its hex digit (8A).
    if (!ok && value.size() == 2)
        code.trunk = value.mid(1).toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return code;
}

QStringList prefixLengthLines(const Settings& settings)
{
    QStringList lines;
    // All nine digits get a line even when nothing is stored, so the line at index 0 belongs to
    // digit 1.
    for (int digit = 1; digit <= 9; ++digit) {
        const QString value = settings.numberLength(digit);
        lines << QStringLiteral("字头%1=%2位").arg(digit).arg(value.isEmpty() ? QStringLiteral("4") : value);
    }
    return lines;
}

} // namespace pbx
