/*
 * Formats the exchange's parameters as report messages. The single builders only lay out the
 * values they are given, while all() walks an ExchangeState, decides which ports and trunks get a
 * report and fixes the order. Fields use two notations, binary bytes for ports and trunks and
 * decimal digits for minutes, groups and times, so the helper chosen for a field matters.
 */
#include "reports.h"

#include "hex.h"
#include "messages.h"

namespace pbx::sim::report {

namespace {

QString frame(const char *code, const QString &payload)
{
    return QStringLiteral("EA") + QLatin1String(code) + payload + QStringLiteral("EB");
}

QString twoDigits(int value)
{
    // Writes decimal digits straight into the hex text: 45 stays 45, where byteHex would give 2D.
    // The width only pads and does not cut, so values must stay within 0..99 to fill exactly one
    // byte.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString nibble(int value)
{
    return QString::number(value & 0xF, 16).toUpper();
}

QString portList(int trunk, const QList<int> &ports, int most)
{
    QString payload = byteHex(trunk);
    // mid() cuts a longer list to the allowed number of ports and takes a shorter one whole, so
    // the message length varies with the list.
    for (int port : ports.mid(0, most))
        payload += byteHex(port);
    return payload;
}

// Four trunks per flag byte, low nibble, bit 1 for the first trunk of the four.
// The exchange sends the bytes pairwise swapped: trunks 5-8, 1-4, 13-16, 9-12.
QString trunkFlags(const std::array<bool, 16> &flags)
{
    // nibbles[0] holds trunks 1-4, nibbles[1] trunks 5-8 and so on. With only trunks 1 and 6 set
    // they are 1, 2, 0, 0, and the swapped result is 02010000.
    int nibbles[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (flags[i])
            nibbles[i / 4] |= 1 << (i % 4);
    }
    return byteHex(nibbles[1]) + byteHex(nibbles[0]) + byteHex(nibbles[3]) + byteHex(nibbles[2]);
}

// Class nibble: 0 would mean "unchanged", so class 0 goes as A. Class 10
// cannot be told from class 0 in a nibble and is left unreported.
int classNibble(int value)
{
    if (value == 0)
        return 0xA;
    return value == 10 ? 0 : value;
}

} // namespace

QString number(int port, const QString &number) { return frame("30", byteHex(port) + msg::numberField(number)); }

QString classes(int port, int classA, int classB)
{
    // Class B takes the high nibble although it is the later parameter: class A 3 with class B 0
    // gives A3.
    return frame("31", byteHex(port) + nibble(classNibble(classB)) + nibble(classNibble(classA)));
}

QString talkLimit(int port, int minutes) { return frame("32", byteHex(port) + twoDigits(minutes)); }
QString group(int port, int group) { return frame("33", byteHex(port) + twoDigits(group)); }

QString dedicatedTrunk(int port, int trunk)
{
    // Counting from 0 fits sixteen trunks into one nibble, trunk 1 as 00 and trunk 16 as 0F. Trunk
    // 17 would wrap to 00, so callers must keep to 1..16.
    return frame("41", byteHex(port) + QLatin1Char('0') + nibble(trunk - 1));
}

QString prefixLengths(const std::array<int, 10> &lengths, bool nineToOperator)
{
    // The long form: a lead byte, eight length bytes, the operator flag.
    QString payload = QStringLiteral("00");
    // The first digit 9 gets no length byte; only the operator flag after the loop speaks for it.
    for (int digit = 1; digit <= 8; ++digit)
        payload += byteHex(lengths[digit]);
    payload += nineToOperator ? QStringLiteral("01") : QStringLiteral("00");
    return frame("3F", payload);
}

QString trunkGroups(const std::array<int, 16> &groups)
{
    QString payload;
    for (int g : groups)
        payload += twoDigits(g);
    return frame("38", payload);
}

QString trunkOnOff(const std::array<bool, 16> &on)
{
    // A set bit means the trunk is switched off.
    std::array<bool, 16> off{};
    // The state stores "on", so the flags are inverted here; with all sixteen trunks on, the
    // payload is 00000000.
    for (int i = 0; i < 16; ++i)
        off[i] = !on[i];
    return frame("3B", trunkFlags(off));
}

QString incomingModes(const std::array<bool, 16> &computerDuty) { return frame("3C", trunkFlags(computerDuty)); }

QString virtualOperators(int trunk, const QList<int> &ports) { return frame("35", portList(trunk, ports, 4)); }
QString dedicatedLines(int trunk, const QList<int> &ports) { return frame("36", portList(trunk, ports, 4)); }

// The digits are not digit-coded, so a 0 stays 0, and "123" goes out as 1230 with its filler.
QString ipPrefix(int trunk, const QString &digits) { return frame("49", byteHex(trunk) + withFiller(digits)); }

QString outgoingModes(const QList<bool> &direct)
{
    QString payload;
    // One byte carries four ports, the lowest port in bit 0, in plain port order without the swap
    // of trunkFlags. Ports 1 and 3 direct give 05. The inner bound lets a list end in the middle
    // of a group.
    for (int first = 0; first < direct.size(); first += 4) {
        int bits = 0;
        for (int b = 0; b < 4 && first + b < direct.size(); ++b) {
            if (direct[first + b])
                bits |= 1 << b;
        }
        payload += byteHex(bits);
    }
    return frame("39", payload);
}

// The masks keep the high nibble of both bytes at 0; trunk 16 therefore goes out as 00.
QString secondCode(int digit, int trunk) { return frame("43", byteHex(digit & 0xF) + byteHex(trunk & 0xF)); }
QString thirdCode(int digit, int trunk) { return frame("44", byteHex(digit & 0xF) + byteHex(trunk & 0xF)); }

QString dutySegment(int segment, const DutySegment &s)
{
    // A computer segment from 08:30 to 18:00 gives 0830180010. Both times must be valid, since an
    // invalid QTime formats as empty text and would shorten the message; the default of midnight
    // is valid.
    const QString payload = s.start.toString(QStringLiteral("HHmm")) + s.end.toString(QStringLiteral("HHmm"))
        + (s.computer ? QStringLiteral("10") : QStringLiteral("00"));
    return frame(segment == 1 ? "45" : "46", payload);
}

QString daySwitch(int group, const DaySwitch &d)
{
    // A group other than 1 gets the second code. Weekday 1 with computer duty gives 0110.
    return frame(group == 1 ? "47" : "48", twoDigits(d.weekday) + (d.computer ? QStringLiteral("10") : QStringLiteral("00")));
}

QString digitMap(int digit, const QList<int> &ports)
{
    QString payload = byteHex(digit);
    for (int port : ports.mid(0, 8))
        payload += byteHex(port);
    return frame("4C", payload);
}

QStringList all(const ExchangeState &s)
{
    QStringList out;
    // Ports count from 1, and the bound is inclusive because slot 0 of the array is unused. Port
    // 256 appears in its message as 00, the low byte.
    for (int port = 1; port <= kPorts; ++port)
        out << number(port, s.ext[port].number);
    for (int port = 1; port <= kPorts; ++port)
        out << classes(port, s.ext[port].classA, s.ext[port].classB);
    for (int port = 1; port <= kPorts; ++port)
        out << talkLimit(port, s.ext[port].talkLimit);
    for (int port = 1; port <= kPorts; ++port)
        out << group(port, s.ext[port].group);
    for (int port = 1; port <= kPorts; ++port) {
        const int trunk = s.ext[port].dedicatedTrunk;
        // 0 means no dedicated trunk, and the report has room only for 1..16, so other values
        // produce no message.
        if (trunk >= 1 && trunk <= 16)
            out << dedicatedTrunk(port, trunk);
    }
    out << prefixLengths(s.prefixLength, s.nineToOperator);

    std::array<int, 16> groups{};
    std::array<bool, 16> on{};
    std::array<bool, 16> computer{};
    // Shifts from the state's numbering from 1 to arrays that start at 0. These three reports
    // cover sixteen trunks; trunks 17 to 32 appear only in the list and prefix reports below.
    for (int i = 0; i < 16; ++i) {
        groups[i] = s.trunks[i + 1].group;
        on[i] = s.trunks[i + 1].on;
        computer[i] = s.trunks[i + 1].computerDuty;
    }
    out << trunkGroups(groups) << trunkOnOff(on) << incomingModes(computer);
    for (int trunk = 1; trunk <= kTrunks; ++trunk) {
        // A trunk with an empty list is left out entirely instead of being reported with no ports.
        if (!s.trunks[trunk].virtualOperators.isEmpty())
            out << virtualOperators(trunk, s.trunks[trunk].virtualOperators);
    }
    for (int trunk = 1; trunk <= kTrunks; ++trunk) {
        if (!s.trunks[trunk].dedicatedLines.isEmpty())
            out << dedicatedLines(trunk, s.trunks[trunk].dedicatedLines);
    }
    for (int trunk = 1; trunk <= kTrunks; ++trunk) {
        if (!s.trunks[trunk].ipPrefix.isEmpty())
            out << ipPrefix(trunk, s.trunks[trunk].ipPrefix);
    }
    QList<bool> direct;
    // Starts at port 1, so index 0 of the list is port 1, as the grouping by four in outgoingModes
    // expects.
    for (int port = 1; port <= kPorts; ++port)
        direct << s.ext[port].direct;
    out << outgoingModes(direct);
    // Unlike the lists, these codes are reported even when their digit is 0 for none.
    out << secondCode(s.secondCode.digit, s.secondCode.trunk) << thirdCode(s.thirdCode.digit, s.thirdCode.trunk);
    out << dutySegment(1, s.segments[0]) << dutySegment(2, s.segments[1]);
    out << daySwitch(1, s.daySwitches[0]) << daySwitch(2, s.daySwitches[1]);
    // Menu digits run from 1 to 9, so slot 0 of the map is not reported.
    for (int digit = 1; digit <= 9; ++digit) {
        if (!s.digitMap[digit].isEmpty())
            out << digitMap(digit, s.digitMap[digit]);
    }
    return out;
}

} // namespace pbx::sim::report
