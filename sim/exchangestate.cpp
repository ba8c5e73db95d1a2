/*
 * Holds the settings of a simulated exchange and changes them as command frames arrive in hex
 * text. apply checks the frame, cuts it into a two-character selector and its data, and walks one
 * long chain of branches where the first match wins, so narrow forms must stand before general
 * ones sharing their selector. Extensions are found by comparing the data with the numbers
 * currently in ext, so an earlier renumbering changes how later commands are read. Ports and
 * trunks count from 1, and 0 stands for none.
 */
#include "exchangestate.h"

#include "hex.h"
#include "messages.h"

#include <QRegularExpression>

namespace pbx::sim {

namespace {

// Reads a digit-coded decimal number ("A" is 0); -1 when it is not one.
int codedNumber(const QString &coded)
{
    // Empty text and text that does not decode to a number both give -1, which the callers' range
    // checks refuse. "A5" gives 5, "1A" gives 10 and "AA" gives 0.
    if (coded.isEmpty())
        return -1;
    bool ok = false;
    const int value = digitDecode(coded).toInt(&ok, 10);
    return ok && value >= 0 ? value : -1;
}

// Strips one trailing filler: a digit-coded run never holds a real "0".
QString withoutFiller(const QString &coded)
{
    // One character at most: "8A10" becomes "8A1", the code of 801, while "8AA1" stays as it is
    // because its zeros are written as A.
    return coded.endsWith(QLatin1Char('0')) ? coded.chopped(1) : coded;
}

bool validPort(int port) { return port >= 1 && port <= kPorts; }
bool validTrunk(int trunk) { return trunk >= 1 && trunk <= kTrunks; }

} // namespace

// These are also the defaults that the initialisation command in apply returns to, since it
// assigns a newly built state.
ExchangeState::ExchangeState()
{
    restoreNumbers();
    prefixLength.fill(4);
}

void ExchangeState::restoreNumbers()
{
    // Port 1 gets 8001, port 2 gets 8002 and so on; entry 0 belongs to no port.
    for (int port = 1; port <= kPorts; ++port)
        ext[port].number = QString::number(8000 + port);
}

// Keeps messages that open with EA62 or EA69 and ignores the others.
void ExchangeState::keepRecord(const QString &message)
{
    if (!message.startsWith(QLatin1String("EA62")) && !message.startsWith(QLatin1String("EA69")))
        return;
    // The oldest record makes room for the new one, so the list stays within kKeptRecords.
    if (records.size() >= kKeptRecords)
        records.removeFirst();
    records << message;
}

// Returns 0 when no port has the number. Number assignment does not look for duplicates; if two
// ports share a number, the lower port is returned.
int ExchangeState::portOf(const QString &number) const
{
    for (int port = 1; port <= kPorts; ++port) {
        if (ext[port].number == number)
            return port;
    }
    return 0;
}

// apply has no branch for the A2 selector in this prefix and would report such a frame as not
// decoded, so a caller has to ask here as well.
bool ExchangeState::isParameterFetch(const QString &commandHex)
{
    return commandHex.startsWith(QLatin1String("EE230BA23456"));
}

// Carries out one command and returns the exchange's replies; number assignment is the one branch
// that adds any. decoded may be null. It is set to true when a command was accepted, even if the
// setting already had that value, and to false when the frame, selector or data did not fit.
QStringList ExchangeState::apply(const QString &commandHex, bool *decoded)
{
    bool changed = false;
    QStringList replies;
    // Captures by reference, so every exit reports the values as they stand at that moment.
    const auto done = [&] {
        if (decoded)
            *decoded = changed;
        return replies;
    };
    // Six characters of head, two of selector and four of tail make 12, the shortest frame. The
    // length check keeps the selector from being read out of the tail and the data length below
    // from going negative.
    if (!commandHex.startsWith(QLatin1String("EE230B")) || !commandHex.endsWith(QLatin1String("0CEB"))
        || commandHex.size() < 12)
        return done();

    const QString selector = commandHex.mid(6, 2);
    // EE230B37300CEB gives selector 37 and data "30"; a frame of exactly 12 characters gives empty
    // data.
    const QString data = commandHex.mid(8, commandHex.size() - 12);

    // Finds the extension whose digit-coded number opens the data and whose
    // remainder fits `rest`; the longest number wins when several could.
    const auto matchExtension = [&](const QString &text, const QRegularExpression &rest,
                                    QRegularExpressionMatch *restMatch) {
        int best = 0;
        for (int port = 1; port <= kPorts; ++port) {
            const QString code = digitCode(ext[port].number);
            // Selector 51 can leave numbers empty, and an empty code would be a prefix of any
            // text.
            if (code.isEmpty() || !text.startsWith(code))
                continue;
            // A coded number is as long as the plain one, so the two sizes compare directly. With
            // extensions 80 and 801, "8A100" fits the minutes pattern both as 80 with 10 and as
            // 801 with 00; 801 is taken. At equal length the lower port stays.
            if (best && code.size() <= ext[best].number.size())
                continue;
            const QRegularExpressionMatch m = rest.match(text.mid(code.size()));
            if (m.hasMatch()) {
                best = port;
                *restMatch = m;
            }
        }
        // 0 when nothing fits, so callers can test the result as a condition; restMatch is then
        // left untouched.
        return best;
    };
    // Two digit-coded characters, "A5" for 5. Data that is too short gives -1, which validTrunk
    // refuses.
    const auto trunkField = [&](int at) { return codedNumber(data.mid(at, 2)); };
    QRegularExpressionMatch m;
    static const QRegularExpression fillerOnly(QStringLiteral("^0?$"));
    // A value digit and perhaps a filler: after 8001, "8AA130" leaves "30", which is the digit 3.
    static const QRegularExpression oneDigit(QStringLiteral("^([1-9A])0?$"));
    // Here the filler comes before the value, not after it: "8AA191" leaves "91", read below as
    // class 11.
    static const QRegularExpression classHigh(QStringLiteral("^0?9([12])$"));
    // Minutes are plain decimal digits, so zero is written 0 and not A: "05" is five minutes.
    static const QRegularExpression minutes(QStringLiteral("^(\\d\\d)0?$"));
    // 1 switches on, A switches off.
    static const QRegularExpression modeDigit(QStringLiteral("^([1A])0?$"));

    // The same selector without extension digits acts on every extension.
    const auto forAll = [&](auto change) {
        for (int port = 1; port <= kPorts; ++port)
            change(ext[port]);
        changed = true;
    };
    // Two characters cannot be a single-extension command, because an assigned number has at least
    // two digits and the value needs another one.
    static const QRegularExpression allOneDigit(QStringLiteral("^([1-9A])0$"));
    const QRegularExpressionMatch all = allOneDigit.match(data);

    if (selector == QLatin1String("9A") && data == QLatin1String("AA")) {
        // Initialisation: every parameter back to its default; the records stay.
        const QStringList kept = records;
        *this = ExchangeState();
        // The assignment above also emptied records, hence the copy taken before it.
        records = kept;
        changed = true;
    } else if (selector == QLatin1String("86") && data == QLatin1String("AA")) {
        records.clear();
        changed = true;
    } else if (selector == QLatin1String("76") && (data == QLatin1String("10") || data == QLatin1String("A0"))) {
        roaming.fill(data == QLatin1String("10"));
        // The fill covers the whole array, but accounts run from 1 to 99 and entry 0 has to stay
        // off.
        roaming[0] = false;
        changed = true;
    } else if (selector == QLatin1String("76") && data.size() == 4 && (data.at(2) == QLatin1Char('1') || data.at(2) == QLatin1Char('A'))
               && data.at(3) == QLatin1Char('0')) {
        // "A710" switches account 7 on and "A7A0" switches it off; "AA" decodes to 0 and is
        // refused.
        const int account = codedNumber(data.left(2));
        if (account >= 1 && account <= 99) {
            roaming[account] = data.at(2) == QLatin1Char('1');
            changed = true;
        }
    } else if (selector == QLatin1String("17")) {
        if (data.isEmpty()) {
            faxExtension.clear();
            changed = true;
        } else if (const int port = matchExtension(data, fillerOnly, &m)) {
            // Kept as a number, not a port, so it does not follow the extension when its port is
            // renumbered later.
            faxExtension = ext[port].number;
            changed = true;
        }
    } else if (selector == QLatin1String("23") && data.size() > 2 && validTrunk(trunkField(0))) {
        const int port = matchExtension(data.mid(2), fillerOnly, &m);
        QList<int> &list = trunks[trunkField(0)].acd;
        // At most eight entries, in order of arrival. Unlike the lists of selectors 22 and 32,
        // this one accepts a port that is already in it.
        if (port && list.size() < 8) {
            list << port;
            changed = true;
        }
    } else if ((selector == QLatin1String("52") || selector == QLatin1String("5A")) && data == QLatin1String("AA")) {
        // This form has to come before the later branch for selector 52, which would take AA as a
        // prefix and length and refuse it.
        restoreNumbers();
        changed = true;
    } else if (selector == QLatin1String("51") && data == QLatin1String("AA")) {
        // From here on matchExtension finds nobody, so commands naming an extension are refused
        // until numbers are assigned or restored.
        forAll([](Extension &e) { e.number.clear(); });
    } else if (selector == QLatin1String("37") && all.hasMatch()) {
        const int group = codedNumber(all.captured(1));
        forAll([group](Extension &e) { e.group = group; });
    } else if (selector == QLatin1String("83") && (data.isEmpty() || data.size() == 2)) {
        const int minutes = data.isEmpty() ? 0 : data.toInt();
        // toInt gives 0 for text such as "A5", the same as a real 0, so both characters are
        // checked to be digits before the limit is set.
        if (minutes >= 0 && minutes <= 99 && (data.isEmpty() || (data.at(0).isDigit() && data.at(1).isDigit())))
            forAll([minutes](Extension &e) { e.talkLimit = minutes; });
    } else if ((selector == QLatin1String("71") || selector == QLatin1String("7A")) && data == QLatin1String("A0")) {
        const bool direct = selector == QLatin1String("71");
        forAll([direct](Extension &e) { e.direct = direct; });
    } else if ((selector == QLatin1String("64") || selector == QLatin1String("65")) && all.hasMatch()) {
        const int level = codedNumber(all.captured(1));
        const bool classA = selector == QLatin1String("64");
        forAll([level, classA](Extension &e) { (classA ? e.classA : e.classB) = level; });
    } else if (selector == QLatin1String("63") && data.isEmpty()) {
        forAll([](Extension &e) { e.classA = e.classB = 10; });
    } else if (selector == QLatin1String("74") && data.isEmpty()) {
        forAll([](Extension &e) { e.dedicatedPhone = false; });
    } else if ((selector == QLatin1String("39") || selector == QLatin1String("3A"))
               && (data == QLatin1String("10") || data == QLatin1String("A0"))) {
        const bool on = data == QLatin1String("10");
        const bool monitoring = selector == QLatin1String("39");
        forAll([on, monitoring](Extension &e) { (monitoring ? e.monitoring : e.abbreviatedDial) = on; });
    } else if (selector == QLatin1String("74") || selector == QLatin1String("39") || selector == QLatin1String("3A")) {
        // The forms for all extensions were taken by the branches above, so the data must now open
        // with a number: "8AA110" switches 8001 on, "8AA1A0" switches it off.
        if (const int port = matchExtension(data, modeDigit, &m)) {
            const bool on = m.captured(1) == QLatin1String("1");
            Extension &e = ext[port];
            (selector == QLatin1String("74") ? e.dedicatedPhone
                 : selector == QLatin1String("39") ? e.monitoring
                                                   : e.abbreviatedDial) = on;
            changed = true;
        }
    } else if (selector == QLatin1String("88") && data.isEmpty()) {
        secondTransferCancelled = true;
        changed = true;
    } else if (selector.startsWith(QLatin1Char('5')) && data.size() >= 4) {
        // Number assignment: hundreds digit of the port in the selector.
        const int port = codedNumber(selector.mid(1, 1) + data.left(2));
        // Selector 5A with data "A18AA1" decodes to port 001 and number 8001. A three-digit number
        // arrives with a filler, which has to go before decoding.
        const QString number = digitDecode(withoutFiller(data.mid(2)));
        if (validPort(port) && number.size() >= 2 && number.size() <= 4) {
            ext[port].number = number;
            replies << msg::numberAssigned(port, number);
            changed = true;
        }
    } else if (selector == QLatin1String("52") && data.size() == 2) {
        // Read as plain digits: "83" sets the length for prefix 8 to 3. An A converts to 0 and
        // fails the range check.
        const int first = data.left(1).toInt();
        const int length = data.mid(1, 1).toInt();
        if (first >= 1 && first <= 9 && length >= 2 && length <= 4) {
            prefixLength[first] = length;
            changed = true;
        }
    } else if (selector == QLatin1String("61") || selector == QLatin1String("62")) {
        // The one-digit form is tried first. It cannot swallow a high class, because "91" leaves a
        // 1 where it allows nothing but a filler.
        int port = matchExtension(data, oneDigit, &m);
        int value = port ? codedNumber(m.captured(1)) : -1;
        if (!port) {
            port = matchExtension(data, classHigh, &m);
            // "91" becomes 11 and "92" becomes 12.
            value = port ? 10 + m.captured(1).toInt() : -1;
        }
        if (port) {
            (selector == QLatin1String("61") ? ext[port].classA : ext[port].classB) = value;
            changed = true;
        }
    } else if (selector == QLatin1String("63")) {
        // Class 10 carries no A/B choice; the exchange applies it to both.
        if (const int port = matchExtension(data, fillerOnly, &m)) {
            ext[port].classA = ext[port].classB = 10;
            changed = true;
        }
    } else if (selector == QLatin1String("81") || selector == QLatin1String("82")) {
        if (const int port = matchExtension(data, minutes, &m)) {
            // Selector 82 sets the limit to 0 whatever minutes it carries, but two digits must
            // still be there for the pattern to match.
            ext[port].talkLimit = selector == QLatin1String("82") ? 0 : m.captured(1).toInt();
            changed = true;
        }
    } else if (selector == QLatin1String("72")) {
        if (const int port = matchExtension(data, modeDigit, &m)) {
            ext[port].direct = m.captured(1) == QLatin1String("1");
            changed = true;
        }
    } else if (selector == QLatin1String("37")) {
        if (const int port = matchExtension(data, oneDigit, &m)) {
            ext[port].group = codedNumber(m.captured(1));
            changed = true;
        }
    } else if (selector == QLatin1String("31")) {
        // A number by itself removes the extension's trunk: "8AA1" leaves trunk at 0. Failing
        // that, the first two characters are the trunk: "A58AA1" gives 8001 trunk 5.
        int port = matchExtension(data, fillerOnly, &m);
        int trunk = 0;
        if (!port) {
            trunk = trunkField(0);
            port = validTrunk(trunk) ? matchExtension(data.mid(2), fillerOnly, &m) : 0;
        }
        if (port) {
            ext[port].dedicatedTrunk = trunk;
            changed = true;
        }
    } else if (selector == QLatin1String("33") && data.isEmpty()) {
        for (Extension &e : ext)
            e.dedicatedTrunk = 0;
        changed = true;
    } else if (selector == QLatin1String("41") || selector == QLatin1String("42")
               || selector == QLatin1String("48") || selector == QLatin1String("49")) {
        // Each selector covers eight trunks, and the digits 1 to 8 count from this base: "13"
        // under selector 42 means trunks 9 and 11.
        const int base = selector == QLatin1String("41")   ? 0
                         : selector == QLatin1String("42") ? 8
                         : selector == QLatin1String("48") ? 16
                                                           : 24;
        const QString list = withoutFiller(data);
        // The list replaces the state of all eight trunks. Those not named go off, so empty data
        // switches the whole block off.
        for (int i = 1; i <= 8; ++i)
            trunks[base + i].on = list.contains(QString::number(i));
        changed = true;
    } else if (selector == QLatin1String("40") && data.isEmpty()) {
        for (Trunk &t : trunks)
            t.on = false;
        changed = true;
    } else if (selector == QLatin1String("1A") || selector == QLatin1String("11")) {
        const bool computer = selector == QLatin1String("1A");
        if (data.isEmpty()) {
            for (Trunk &t : trunks)
                t.computerDuty = computer;
            changed = true;
        } else if (data.size() == 2 && validTrunk(trunkField(0))) {
            trunks[trunkField(0)].computerDuty = computer;
            changed = true;
        }
    } else if (selector == QLatin1String("38") && data.size() == 4) {
        // "A530" puts trunk 5 into group 3. The group is digit-coded here, so group 0 is written
        // A, while the form for every trunk below writes it 0.
        const int group = codedNumber(data.mid(2, 1));
        if (validTrunk(trunkField(0)) && group >= 0) {
            trunks[trunkField(0)].group = group;
            changed = true;
        }
    } else if (selector == QLatin1String("38") && data.size() == 2 && data.at(0).isDigit()
               && data.at(1) == QLatin1Char('0')) {
        // Every trunk: the group digit as such, then the filler.
        for (Trunk &t : trunks)
            t.group = data.left(1).toInt();
        changed = true;
    } else if (selector == QLatin1String("44") && data.size() >= 2 && validTrunk(trunkField(0))) {
        // Stored as received, still digit-coded and with any filler; a trunk without further data
        // gets an empty prefix.
        trunks[trunkField(0)].ipPrefix = data.mid(2);
        changed = true;
    } else if (selector == QLatin1String("45")) {
        // The digits as they came, filler included: the line cannot tell it.
        for (Trunk &t : trunks)
            t.ipPrefix = data;
        changed = true;
    } else if (selector == QLatin1String("34") && data.isEmpty()) {
        for (Trunk &t : trunks)
            t.dedicatedLines.clear();
        changed = true;
    } else if (selector == QLatin1String("15") || selector == QLatin1String("16")) {
        QString &ring = ringExtensions[selector == QLatin1String("15") ? 0 : 1];
        if (data.isEmpty()) {
            ring.clear();
            changed = true;
        } else if (const int port = matchExtension(data, fillerOnly, &m)) {
            ring = ext[port].number;
            changed = true;
        }
    } else if ((selector == QLatin1String("22") || selector == QLatin1String("32")) && data.size() > 2
               && validTrunk(trunkField(0))) {
        const int port = matchExtension(data.mid(2), fillerOnly, &m);
        Trunk &t = trunks[trunkField(0)];
        QList<int> &list = selector == QLatin1String("22") ? t.virtualOperators : t.dedicatedLines;
        // At most four ports and no port twice; a refused one leaves the list as it was and the
        // command undecoded.
        if (port && list.size() < 4 && !list.contains(port)) {
            list << port;
            changed = true;
        }
    } else if ((selector == QLatin1String("21") || selector == QLatin1String("34")) && data.size() == 2
               && validTrunk(trunkField(0))) {
        Trunk &t = trunks[trunkField(0)];
        // 21 empties the trunk's ringing lists: virtual operators and ACD.
        if (selector == QLatin1String("21"))
            t.acd.clear();
        (selector == QLatin1String("21") ? t.virtualOperators : t.dedicatedLines).clear();
        changed = true;
    } else if (selector == QLatin1String("73")) {
        // "7AA0" loses its filler and gives 700, the lowest value accepted; anything outside 700
        // to 2000 leaves flashTime alone.
        const int value = codedNumber(withoutFiller(data));
        if (value >= 700 && value <= 2000) {
            flashTime = value;
            changed = true;
        }
    } else if (selector == QLatin1String("77") || selector == QLatin1String("78")) {
        DutySegment &s = segments[selector == QLatin1String("77") ? 0 : 1];
        if (data.isEmpty()) {
            s = DutySegment();
            changed = true;
        } else if (data.size() == 10) {
            // The times are plain digits, so "0830173010" means 08:30 to 17:30 with the flag set.
            // If either time is invalid the segment keeps its old value. The order of the two is
            // not checked.
            const QTime start = QTime::fromString(data.left(4), QStringLiteral("HHmm"));
            const QTime end = QTime::fromString(data.mid(4, 4), QStringLiteral("HHmm"));
            if (start.isValid() && end.isValid()) {
                s = DutySegment{start, end, data.at(8) == QLatin1Char('1')};
                changed = true;
            }
        }
    } else if (selector == QLatin1String("79") && !data.isEmpty()) {
        const int group = data.left(1).toInt();
        // "30" resets both groups. It is compared as a whole because 3 is not a group number
        // itself.
        if (data == QLatin1String("30")) {
            daySwitches.fill(DaySwitch());
            changed = true;
        } else if ((group == 1 || group == 2) && data.size() == 2) {
            daySwitches[group - 1] = DaySwitch();
            changed = true;
        } else if ((group == 1 || group == 2) && data.size() == 4) {
            // "1310" sets group 1 to weekday 3 with the flag on; a weekday outside 1 to 7 changes
            // nothing.
            const int weekday = data.mid(1, 1).toInt();
            if (weekday >= 1 && weekday <= 7) {
                daySwitches[group - 1] = DaySwitch{weekday, data.at(2) == QLatin1Char('1')};
                changed = true;
            }
        }
    } else if (selector == QLatin1String("A3")) {
        if (data == QLatin1String("A4A9")) {
            nineToOperator = true;
        } else if (data == QLatin1String("A49A")) {
            nineToOperator = false;
        } else if (data == QLatin1String("A4AA")) {
            nineToOperator = false;
            prefixLength[9] = 4;
        }
        // Goes by the shape of the data: A4 and two more characters count as decoded even when
        // none of the three cases above applied.
        changed = data.startsWith(QLatin1String("A4")) && data.size() == 4;
    } else if (selector == QLatin1String("87") && !data.isEmpty()) {
        OutgoingCode &code = data.startsWith(QLatin1Char('1')) ? secondCode : thirdCode;
        // The reference above falls to thirdCode for anything but 1, so this test keeps other
        // leading characters from changing it.
        if (data.startsWith(QLatin1Char('1')) || data.startsWith(QLatin1Char('2'))) {
            const int digit = data.size() == 4 ? codedNumber(data.mid(1, 1)) : 0;
            const int trunk = data.size() == 4 ? codedNumber(data.mid(2, 2)) : 0;
            // "18A5" stores digit 8 with trunk 5. Data of another length, digit 0 or a trunk out
            // of range clears the code instead of keeping the old one.
            const bool none = digit <= 0 || digit == 10 || !validTrunk(trunk);
            code = none ? OutgoingCode() : OutgoingCode{digit, trunk};
            changed = true;
        }
    } else if (selector == QLatin1String("25") && data.size() > 2) {
        const int digit = trunkField(0);
        const int port = matchExtension(data.mid(2), fillerOnly, &m);
        // "A88AA1" adds extension 8001 under digit 8. Each digit takes up to eight ports, repeats
        // included.
        if (digit >= 1 && digit <= 9 && port && digitMap[digit].size() < 8) {
            digitMap[digit] << port;
            changed = true;
        }
    } else if (selector == QLatin1String("67") && !data.isEmpty() && data.at(0) >= QLatin1Char('1')
               && data.at(0) <= QLatin1Char('9')) {
        // The level digit, then the prefix digit-coded with a trailing filler.
        QStringList &list = restrictedPrefixes[data.left(1).toInt()];
        QString prefix = data.mid(1);
        // The filler has to go before A is turned into 0, or a real final zero could not be told
        // from it: "3A10" gives level 3 and prefix "01".
        if (prefix.endsWith(QLatin1Char('0')))
            prefix.chop(1);
        // A level digit with nothing but the filler, such as "30", empties that level's list.
        if (prefix.isEmpty()) {
            list.clear();
            changed = true;
        } else if (!prefix.contains(QLatin1Char('0'))) {
            prefix.replace(QLatin1Char('A'), QLatin1Char('0'));
            if (!list.contains(prefix))
                list << prefix;
            // A prefix already in the list is not added again but still counts as decoded.
            changed = true;
        }
    } else if (selector == QLatin1String("19") && (data == QLatin1String("10") || data == QLatin1String("20")
                                                   || data == QLatin1String("A0"))) {
        navigationMode = data.at(0) == QLatin1Char('A') ? 0 : data.left(1).toInt();
        changed = true;
    } else if (selector == QLatin1String("12") && data.size() == 2 && data.at(1) == QLatin1Char('0')
               && QStringLiteral("1238").contains(data.at(0))) {
        recordingPrompt = data.left(1).toInt();
        changed = true;
    } else if (selector == QLatin1String("24") && data.size() == 2) {
        const int digit = trunkField(0);
        if (digit >= 1 && digit <= 9) {
            digitMap[digit].clear();
            changed = true;
        }
    }
    // Reached by unknown selectors and refused data too; changed is then still false and replies
    // empty.
    return done();
}

} // namespace pbx::sim
