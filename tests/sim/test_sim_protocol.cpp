// Message and report layouts of the simulated exchange, and how it takes the
// console's set-parameter commands.

#include "sim/exchangestate.h"
#include "sim/hex.h"
#include "sim/messages.h"
#include "sim/reports.h"

#include <QtTest>

using namespace pbx::sim;

namespace {

// A readable view of one state field, so that the command table can say what
// each command must change.
QString field(const ExchangeState &s, const QString &key)
{
    const QString name = key.section(QLatin1Char(':'), 0, 0);
    // The number after the colon picks the extension, trunk or slot: "talk:12" gives 12. Without a
    // colon the section is empty and n is 0; fields that exist once ignore n.
    const int n = key.section(QLatin1Char(':'), 1, 1).toInt();
    const auto ports = [](const QList<int> &list) {
        QStringList out;
        for (int p : list)
            out << QString::number(p);
        return out.join(QLatin1Char(','));
    };
    if (name == QLatin1String("number")) return s.ext[n].number;
    if (name == QLatin1String("classA")) return QString::number(s.ext[n].classA);
    if (name == QLatin1String("classB")) return QString::number(s.ext[n].classB);
    if (name == QLatin1String("talk")) return QString::number(s.ext[n].talkLimit);
    if (name == QLatin1String("group")) return QString::number(s.ext[n].group);
    if (name == QLatin1String("dtrunk")) return QString::number(s.ext[n].dedicatedTrunk);
    if (name == QLatin1String("direct")) return s.ext[n].direct ? "1" : "0";
    if (name == QLatin1String("dphone")) return s.ext[n].dedicatedPhone ? "1" : "0";
    if (name == QLatin1String("abbr")) return s.ext[n].abbreviatedDial ? "1" : "0";
    if (name == QLatin1String("mon")) return s.ext[n].monitoring ? "1" : "0";
    if (name == QLatin1String("transfer")) return s.secondTransferCancelled ? "cancelled" : "on";
    if (name == QLatin1String("on")) return s.trunks[n].on ? "1" : "0";
    if (name == QLatin1String("duty")) return s.trunks[n].computerDuty ? "1" : "0";
    if (name == QLatin1String("tgroup")) return QString::number(s.trunks[n].group);
    if (name == QLatin1String("vop")) return ports(s.trunks[n].virtualOperators);
    if (name == QLatin1String("line")) return ports(s.trunks[n].dedicatedLines);
    if (name == QLatin1String("ip")) return s.trunks[n].ipPrefix;
    // Ring extensions, duty segments and day switches sit in zero-based lists, so key "ring:1"
    // reads element 0 and n must be at least 1. The extension, trunk and prefix tables are indexed
    // by n itself.
    if (name == QLatin1String("ring")) return s.ringExtensions[n - 1];
    if (name == QLatin1String("prefix")) return QString::number(s.prefixLength[n]);
    if (name == QLatin1String("nine")) return s.nineToOperator ? "1" : "0";
    if (name == QLatin1String("flash")) return QString::number(s.flashTime);
    if (name == QLatin1String("map")) return ports(s.digitMap[n]);
    if (name == QLatin1String("acd")) return ports(s.trunks[n].acd);
    if (name == QLatin1String("roam")) return s.roaming[n] ? "1" : "0";
    if (name == QLatin1String("fax")) return s.faxExtension;
    if (name == QLatin1String("restricted")) return s.restrictedPrefixes[n].join(QLatin1Char(','));
    if (name == QLatin1String("navigation")) return QString::number(s.navigationMode);
    if (name == QLatin1String("recording")) return QString::number(s.recordingPrompt);
    // Shown as digit/trunk, so "8/3" is digit 8 on trunk 3 and a cleared code reads "0/0".
    if (name == QLatin1String("second")) return QStringLiteral("%1/%2").arg(s.secondCode.digit).arg(s.secondCode.trunk);
    if (name == QLatin1String("seg")) {
        const DutySegment &d = s.segments[n - 1];
        return d.start.toString("HH:mm") + "-" + d.end.toString("HH:mm") + (d.computer ? " computer" : " manual");
    }
    if (name == QLatin1String("day")) {
        const DaySwitch &d = s.daySwitches[n - 1];
        return QString::number(d.weekday) + (d.computer ? " computer" : " manual");
    }
    // No row expects "?", so a misspelt key in the table fails its row instead of passing
    // unnoticed.
    return QStringLiteral("?");
}

} // namespace

// Qt Test runs a _data slot first and then its partner once per row. The builder rows check pure
// formatting, while the command and report tests start from a fresh ExchangeState, so no row
// depends on what another one changed.
class TestSimProtocol : public QObject
{
    Q_OBJECT
private slots:
    void builders_data();
    void builders();
    void commands_data();
    void commands();
    void numberAssignmentIsReported();
    void fetchReportsFollowTheState();
    void recordStore();
    void framing_data();
    void framing();
};

// The builders are called while the table is filled, so each row already holds the finished text
// and the test slot only compares two strings.
void TestSimProtocol::builders_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // Call progress, one byte per field; the digit 0 is sent as 10.
    QTest::newRow("EA10 off hook") << msg::offHook(5) << "EA1005EB";
    QTest::newRow("EA15 seize") << msg::trunkSeized(5, 3) << "EA150503EB";
    QTest::newRow("EA16 digit 0") << msg::digit(3, '0') << "EA16030AEB";
    // The first byte is the trunk in hex, 30 being 1E; the second is the dialled digit.
    QTest::newRow("EA16 digit 7") << msg::digit(30, '7') << "EA161E07EB";
    QTest::newRow("EA18 caller") << msg::incomingCall(2, "1390") << "EA18020103090AEB";
    // With no caller digits the message ends right after the trunk byte; no filler is sent.
    QTest::newRow("EA18 no digits") << msg::incomingCall(2, "") << "EA1802EB";
    QTest::newRow("EA19 answered") << msg::incomingAnswered(3, 5) << "EA190305EB";
    QTest::newRow("EA11 internal") << msg::internalAnswer(6, 5) << "EA110605EB";
    QTest::newRow("EA4F account") << msg::accountSeized(12, 3) << "EA4F0C03EB";
    // A port takes one byte, so 256 keeps its low eight bits and goes out as 00.
    QTest::newRow("port 256 wraps") << msg::onHook(256) << "EA1300EB";

    // Exchange call records: digit field of 16 nibbles with "E" end mark.
    msg::ExchangeRecord r;
    r.port = 5;
    r.trunk = 1;
    r.minutes = 10;
    r.end = QDateTime(QDate(2024, 3, 1), QTime(10, 20));
    r.digits = "86055512";
    // After EA62 come port 05, trunk 01, minutes 0A (10), month and day 0301, time 1020 and the
    // digit field; the year is not sent. In that field 0 becomes A, so 86055512 gives 86A55512,
    // then E, then zeros up to 16 nibbles.
    QTest::newRow("EA62") << msg::recordEa62(r) << "EA6205010A0301102086A55512E0000000EB";
    r.account = 5;
    // Same layout as EA62 with the account byte inserted between trunk and minutes.
    QTest::newRow("EA69") << msg::recordEa69(r) << "EA690501050A0301102086A55512E0000000EB";
    // Sixteen digits fill the field and leave no room for the E mark, so a reader must also stop
    // at the field's end. A seventeenth digit is dropped, as the next row shows.
    QTest::newRow("digits 16 long") << msg::recordDigits("1234567890123456") << "123456789A123456";
    QTest::newRow("digits cut") << msg::recordDigits("12345678901234567") << "123456789A123456";

    // Parameter reports.
    QTest::newRow("EA30") << report::number(5, "8005") << "EA30058AA5EB";
    // A number takes four nibbles. Since a real 0 is written as A, a plain 0 can pad a short
    // number: 801 becomes 8A10.
    QTest::newRow("EA30 3 digits") << report::number(3, "801") << "EA30038A10EB";
    // One byte carries both classes, class B in the high nibble and class A in the low one, with 0
    // written as A. A5 is therefore class B 0 and class A 5, and CB in the next row is B 12 and A
    // 11.
    QTest::newRow("EA31 A5 B0") << report::classes(5, 5, 0) << "EA3105A5EB";
    QTest::newRow("EA31 A11 B12") << report::classes(5, 11, 12) << "EA3105CBEB";
    QTest::newRow("EA32") << report::talkLimit(5, 5) << "EA320505EB";
    QTest::newRow("EA33") << report::group(5, 3) << "EA330503EB";
    // Here the trunk is counted from 0, so trunk 16 goes out as 0F. The EA43 and EA44 reports
    // below send the trunk number unchanged.
    QTest::newRow("EA41 trunk 16") << report::dedicatedTrunk(5, 16) << "EA41050FEB";
    std::array<int, 10> lengths;
    lengths.fill(4);
    lengths[8] = 3;
    // The ten bytes are 00, the lengths for first digits 1 to 8, and the nine-to-operator flag as
    // 01. The 4s filled into slots 0 and 9 of the array do not appear.
    QTest::newRow("EA3F") << report::prefixLengths(lengths, true) << "EA3F00040404040404040301EB";
    std::array<int, 16> groups{};
    groups[0] = 3;
    groups[15] = 9;
    QTest::newRow("EA38") << report::trunkGroups(groups) << "EA3803000000000000000000000000000009EB";
    std::array<bool, 16> on;
    on.fill(true);
    on[4] = on[11] = false; // trunks 5 and 12 off
    // A set bit means the trunk is off, four trunks to a byte, with the bytes of each pair
    // swapped. Trunk 5 is bit 0 of the first byte (01) and trunk 12 is bit 3 of the fourth (08).
    QTest::newRow("EA3B swapped bytes") << report::trunkOnOff(on) << "EA3B01000008EB";
    std::array<bool, 16> computer{};
    computer[0] = computer[1] = computer[2] = computer[3] = true;
    // Same swapped byte order as EA3B, but here a set bit means computer duty: trunks 1 to 4 give
    // 0F in the second byte.
    QTest::newRow("EA3C") << report::incomingModes(computer) << "EA3C000F0000EB";
    QTest::newRow("EA35") << report::virtualOperators(3, {5}) << "EA350305EB";
    // The fifth port is dropped from the report, which has room for four.
    QTest::newRow("EA36 four at most") << report::dedicatedLines(3, {1, 2, 3, 4, 5}) << "EA360301020304EB";
    QTest::newRow("EA49") << report::ipPrefix(3, "1795") << "EA49031795EB";
    // Four flags go to a byte, lowest bit first, and these bytes are not swapped: index 0 gives 01
    // in the first byte and index 5 gives 02 in the second.
    QTest::newRow("EA39") << report::outgoingModes({true, false, false, false, false, true, false, false})
                          << "EA390102EB";
    QTest::newRow("EA43") << report::secondCode(8, 3) << "EA430803EB";
    QTest::newRow("EA44 trunk 12") << report::thirdCode(8, 12) << "EA44080CEB";
    // The segment number chooses the code, EA45 or EA46. Times are sent as their decimal digits,
    // 08:30 as 0830 with plain zeros, and the last byte is 10 for computer or 00 for manual.
    QTest::newRow("EA45") << report::dutySegment(1, DutySegment{QTime(8, 30), QTime(17, 45), true})
                          << "EA450830174510EB";
    QTest::newRow("EA46 manual") << report::dutySegment(2, DutySegment{QTime(0, 0), QTime(6, 5), false})
                                 << "EA460000060500EB";
    QTest::newRow("EA47") << report::daySwitch(1, DaySwitch{3, false}) << "EA470300EB";
    QTest::newRow("EA48") << report::daySwitch(2, DaySwitch{7, true}) << "EA480710EB";
    QTest::newRow("EA4C") << report::digitMap(1, {7, 9, 10}) << "EA4C0107090AEB";
}

void TestSimProtocol::builders()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

// Each row applies its commands to a new state and then reads one field. Rows that expect a
// default value after a cancelling command first set something else, so a command that was ignored
// would fail them.
void TestSimProtocol::commands_data()
{
    QTest::addColumn<QString>("commands"); // ';' between commands, applied in order
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default number") << "" << "number:256" << "8256";
    // After the 5 come three digits of port and four of number, with 0 written as A: A12 is port
    // 12 and 8A12 is 8012.
    QTest::newRow("number port 12") << "EE230B5A128A120CEB" << "number:12" << "8012";
    // AA3 is port 3, and the plain 0 closing 8A10 is padding, so the stored number is 801.
    QTest::newRow("number 3 digits") << "EE230B5AA38A100CEB" << "number:3" << "801";
    QTest::newRow("number port 120") << "EE230B512A8A120CEB" << "number:120" << "8012";
    QTest::newRow("class A 5") << "EE230B618A12500CEB" << "classA:12" << "5";
    // A class of 0 has to be written as A; the plain 0 after it is padding.
    QTest::newRow("class B 0") << "EE230B628A12A00CEB" << "classB:12" << "0";
    // 801 must first be given to port 3, since class commands find the extension by its number.
    // 8A15 is then the three digits 8A1 followed by class 5, with no padding.
    QTest::newRow("class A 3 digits")
        << "EE230B5AA38A100CEB;EE230B618A15" "0CEB" << "classA:3" << "5";
    // Classes 11 and 12 take two digits, 91 and 92. A three-digit number is then padded to 8A10 so
    // that the command still fills whole bytes.
    QTest::newRow("class 11 3 digits")
        << "EE230B5AA38A100CEB;EE230B618A10910CEB" << "classA:3" << "11";
    QTest::newRow("class 12") << "EE230B628A12920CEB" << "classB:12" << "12";
    // Command 63 carries no class digit and sets both classes to 10, hence one row for A and one
    // for B.
    QTest::newRow("class 10 sets A") << "EE230B638A120CEB" << "classA:12" << "10";
    QTest::newRow("class 10 sets B") << "EE230B638A120CEB" << "classB:12" << "10";
    QTest::newRow("unknown number ignored") << "EE230B619999500CEB" << "classA:12" << "0";
    // The digits list positions within a block of eight trunks, and the list replaces the block's
    // state: 1, 2 and 3 go on, while trunk 4, on by default, goes off.
    QTest::newRow("trunks 1-3 on") << "EE230B4112300CEB" << "on:3" << "1";
    QTest::newRow("trunk 4 off") << "EE230B4112300CEB" << "on:4" << "0";
    // Code 42 addresses the second block, so positions 1 and 4 are trunks 9 and 12; trunk 10 is
    // not listed and goes off.
    QTest::newRow("trunk 12 on") << "EE230B42140CEB" << "on:12" << "1";
    QTest::newRow("trunk 10 off") << "EE230B42140CEB" << "on:10" << "0";
    QTest::newRow("empty on-list") << "EE230B490CEB" << "on:32" << "0";
    QTest::newRow("talk limit") << "EE230B818A12050CEB" << "talk:12" << "5";
    QTest::newRow("talk cancelled") << "EE230B818A12050CEB;EE230B828A12000CEB" << "talk:12" << "0";
    QTest::newRow("outgoing direct") << "EE230B728A12100CEB" << "direct:12" << "1";
    QTest::newRow("extension group") << "EE230B378A12300CEB" << "group:12" << "3";
    QTest::newRow("dedicated trunk") << "EE230B31A58A120CEB" << "dtrunk:12" << "5";
    QTest::newRow("all dedicated cancelled") << "EE230B31A58A120CEB;EE230B330CEB" << "dtrunk:12" << "0";
    QTest::newRow("manual duty") << "EE230B11A50CEB" << "duty:5" << "0";
    QTest::newRow("computer duty all") << "EE230B11A50CEB;EE230B1A0CEB" << "duty:5" << "1";
    QTest::newRow("trunk group") << "EE230B38A5300CEB" << "tgroup:5" << "3";
    // The middle command sets trunk 10, written 1A, to group 0 and must not be taken for trunk 5,
    // which is cleared by the last one.
    QTest::newRow("trunk group 0") << "EE230B38A5300CEB;EE230B381AA00CEB;EE230B38A5A00CEB" << "tgroup:5" << "0";
    // The command names an extension number, but the trunk stores its port, so 801 is found as
    // port 3. An unassigned number could not be placed in the list.
    QTest::newRow("virtual operator")
        << "EE230B5AA38A100CEB;EE230B22A28A100CEB" << "vop:2" << "3";
    // Command 21 empties this trunk's virtual operator list; the ACD row further down uses the
    // same command to empty the ringing list.
    QTest::newRow("virtual operator cleared")
        << "EE230B22A28A120CEB;EE230B21A20CEB" << "vop:2" << "";
    QTest::newRow("dedicated line") << "EE230B32A28A120CEB" << "line:2" << "12";
    QTest::newRow("ip prefix") << "EE230B44A317950CEB" << "ip:3" << "1795";
    QTest::newRow("ip prefix cancelled") << "EE230B44A317950CEB;EE230B44A30CEB" << "ip:3" << "";
    // Every trunk at once.
    QTest::newRow("all trunks off") << "EE230B400CEB" << "on:32" << "0";
    QTest::newRow("all trunks on again") << "EE230B400CEB;EE230B48123456780CEB" << "on:17" << "1";
    QTest::newRow("all manual duty") << "EE230B110CEB" << "duty:32" << "0";
    QTest::newRow("all group 0 as such") << "EE230B38A5300CEB;EE230B38000CEB" << "tgroup:5" << "0";
    // One digit and its padding after 38 address all trunks at once; a single trunk needs its
    // two-digit number first, as in 38A530.
    QTest::newRow("all group 6") << "EE230B38600CEB" << "tgroup:32" << "6";
    QTest::newRow("all ip prefix") << "EE230B4517950CEB" << "ip:20" << "1795";
    QTest::newRow("all ip prefix cleared") << "EE230B4517950CEB;EE230B450CEB" << "ip:20" << "";
    QTest::newRow("all lines cancelled") << "EE230B32A28A120CEB;EE230B340CEB" << "line:2" << "";
    // With a trunk number, 34 clears that trunk's lines alone, so clearing trunk 3 leaves port 12
    // on trunk 2.
    QTest::newRow("one trunk's lines cancelled") << "EE230B32A28A120CEB;EE230B34A30CEB" << "line:2" << "12";
    // Ring extensions are kept as number text, not as ports. A number that belongs to no extension
    // is not stored, as the 9999 row shows.
    QTest::newRow("ring extension 1") << "EE230B158A120CEB" << "ring:1" << "8012";
    QTest::newRow("ring extension 2 cleared") << "EE230B168A120CEB;EE230B160CEB" << "ring:2" << "";
    QTest::newRow("ring extension unknown") << "EE230B159999" "0CEB" << "ring:1" << "";
    QTest::newRow("flash 700") << "EE230B737AA00CEB" << "flash:0" << "700";
    // Times use plain zeros, unlike extension numbers: 0830 and 1745 are the two times, and the 1
    // after them selects computer duty.
    QTest::newRow("segment 1") << "EE230B770830174510" "0CEB" << "seg:1" << "08:30-17:45 computer";
    QTest::newRow("segment 2 cancelled")
        << "EE230B78083017451" "00CEB;EE230B780CEB" << "seg:2" << "00:00-00:00 computer";
    // After 79 come the switch number 1, weekday 3, and A for manual. Cancelling brings back
    // weekday 1 with computer duty.
    QTest::newRow("day switch 1") << "EE230B7913A00CEB" << "day:1" << "3 manual";
    QTest::newRow("day switches cancelled") << "EE230B7913A00CEB;EE230B79300CEB" << "day:1" << "1 computer";
    QTest::newRow("numbering plan") << "EE230B52830CEB" << "prefix:8" << "3";
    QTest::newRow("nine to operator") << "EE230BA3A4A90CEB" << "nine:0" << "1";
    QTest::newRow("second code") << "EE230B8718A30CEB" << "second:0" << "8/3";
    QTest::newRow("second code cleared")
        << "EE230B8718A30CEB;EE230B87100CEB;EE230B8710AA0CEB" << "second:0" << "0/0";
    // Repeating the command for the same digit adds to its list in order of arrival, so the ports
    // read 3,12.
    QTest::newRow("digit map")
        << "EE230B5AA38A100CEB;EE230B25A18A100CEB;EE230B25A18A120CEB" << "map:1" << "3,12";
    QTest::newRow("digit map cleared") << "EE230B25A18A120CEB;EE230B24A10CEB" << "map:1" << "";
    // Rights of one extension and of all.
    QTest::newRow("dedicated phone on") << "EE230B748A12100CEB" << "dphone:12" << "1";
    QTest::newRow("dedicated phone all off") << "EE230B748A12100CEB;EE230B740CEB" << "dphone:12" << "0";
    QTest::newRow("abbreviated on, 3 digits") << "EE230B5AA38A100CEB;EE230B3A8A11" "0CEB" << "abbr:3" << "1";
    QTest::newRow("monitoring on") << "EE230B398A12100CEB" << "mon:12" << "1";
    // For on/off rights the digit is 1 for on and A for off. Without an extension number, as in
    // the next row, the same command reaches every extension.
    QTest::newRow("monitoring off") << "EE230B398A12100CEB;EE230B398A12A00CEB" << "mon:12" << "0";
    QTest::newRow("all monitoring on") << "EE230B39100CEB" << "mon:200" << "1";
    QTest::newRow("all abbreviated off") << "EE230B3A100CEB;EE230B3AA00CEB" << "abbr:7" << "0";
    // Every extension at once.
    QTest::newRow("all group 5") << "EE230B37500CEB" << "group:256" << "5";
    QTest::newRow("all group 0") << "EE230B378A12300CEB;EE230B37A00CEB" << "group:12" << "0";
    QTest::newRow("all talk limit") << "EE230B83070CEB" << "talk:1" << "7";
    QTest::newRow("all talk cancelled") << "EE230B83070CEB;EE230B830CEB" << "talk:1" << "0";
    QTest::newRow("all direct") << "EE230B71A00CEB" << "direct:99" << "1";
    QTest::newRow("all dial 0") << "EE230B71A00CEB;EE230B7AA00CEB" << "direct:99" << "0";
    QTest::newRow("all class A 7") << "EE230B64700CEB" << "classA:5" << "7";
    QTest::newRow("all class B 0") << "EE230B65300CEB;EE230B65A00CEB" << "classB:5" << "0";
    QTest::newRow("all class 10") << "EE230B630CEB" << "classB:5" << "10";
    QTest::newRow("numbers cleared") << "EE230B51AA0CEB" << "number:5" << "";
    // After these three commands port 3 has its default number again, 8 followed by the port in
    // three digits, in place of 801.
    QTest::newRow("numbers restored")
        << "EE230B5AA38A100CEB;EE230B51AA0CEB;EE230B52AA0CEB;EE230B5AAA0CEB" << "number:3" << "8003";
    QTest::newRow("second transfer") << "EE230B880CEB" << "transfer:0" << "cancelled";
    QTest::newRow("ACD ringing list")
        << "EE230B5AA38A100CEB;EE230B23A58A100CEB;EE230B23A58A120CEB" << "acd:5" << "3,12";
    QTest::newRow("ACD cleared") << "EE230B23A58A120CEB;EE230B21A50CEB" << "acd:5" << "";
    QTest::newRow("roaming all on") << "EE230B76100CEB" << "roam:99" << "1";
    QTest::newRow("account 3 off") << "EE230B76100CEB;EE230B76A3A00CEB" << "roam:3" << "0";
    // Checks the neighbour of the account switched off: A3 must affect account 3 alone.
    QTest::newRow("account 4 stays on") << "EE230B76100CEB;EE230B76A3A00CEB" << "roam:4" << "1";
    QTest::newRow("fax extension") << "EE230B178A120CEB" << "fax:0" << "8012";
    QTest::newRow("fax cancelled") << "EE230B178A120CEB;EE230B170CEB" << "fax:0" << "";
    // Command 9AAA initialises the exchange. The four rows change a class, the roaming rights, a
    // number and a day switch beforehand, and expect the defaults back.
    QTest::newRow("initialised: classes") << "EE230B618A12500CEB;EE230B9AAA0CEB" << "classA:12" << "0";
    QTest::newRow("initialised: roaming") << "EE230B76100CEB;EE230B9AAA0CEB" << "roam:5" << "0";
    QTest::newRow("initialised: numbers") << "EE230B5AA38A100CEB;EE230B9AAA0CEB" << "number:3" << "8003";
    QTest::newRow("initialised: duty") << "EE230B7913A00CEB;EE230B9AAA0CEB" << "day:1" << "1 computer";
    // The first digit after 67 is the level and the rest is the prefix, A1A being 010.
    QTest::newRow("restricted 010, level 1") << "EE230B671A1A0CEB" << "restricted:1" << "010";
    // A prefix already on the level is not added again, so the list holds 13 once.
    QTest::newRow("restricted 13 twice, level 2")
        << "EE230B6721300CEB;EE230B6721300CEB" << "restricted:2" << "13";
    QTest::newRow("restricted level cleared") << "EE230B671A1A0CEB;EE230B67100CEB" << "restricted:1" << "";
    QTest::newRow("navigation all at once") << "EE230B1A0CEB;EE230B19200CEB" << "navigation:0" << "2";
    QTest::newRow("navigation off") << "EE230B19100CEB;EE230B19A00CEB" << "navigation:0" << "0";
    QTest::newRow("record prompt 3") << "EE230B12300CEB" << "recording:0" << "3";
    QTest::newRow("prompts restored") << "EE230B12300CEB;EE230B12800CEB" << "recording:0" << "8";
    QTest::newRow("numbering plan 8 has 3") << "EE230B52830CEB" << "prefix:8" << "3";
    QTest::newRow("date changes nothing") << "EE230B851240517" "50CEB" << "number:1" << "8001";
}

void TestSimProtocol::commands()
{
    QFETCH(QString, commands);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    ExchangeState state;
    // Skipping empty parts lets a row with no commands test the default state.
    for (const QString &command : commands.split(';', Qt::SkipEmptyParts))
        state.apply(command);
    QCOMPARE(field(state, key), expected);
}

void TestSimProtocol::numberAssignmentIsReported()
{
    // The exchange confirms a new number with EA56, port counted from 0.
    ExchangeState state;
    // Port 12 is confirmed as 0B and port 3 below as 02, one less than the port; the number keeps
    // the A for 0 and the padding.
    QCOMPARE(state.apply("EE230B5A128A120CEB"), QStringList{"EA560B8A12EB"});
    QCOMPARE(state.apply("EE230B5AA38A100CEB"), QStringList{"EA56028A10EB"});
    QCOMPARE(state.portOf("801"), 3);
    bool decoded = false;
    // A class change is understood but produces no reply, so an empty result does not mean
    // failure; the decoded flag tells the two apart.
    QVERIFY(state.apply("EE230B618A12500CEB", &decoded).isEmpty());
    QVERIFY(decoded);
    // The flag is still true from the call above, so this also shows that apply resets it for a
    // command it does not decode.
    state.apply("EE230B85124051750CEB", &decoded);
    QVERIFY(!decoded);
}

void TestSimProtocol::recordStore()
{
    // The exchange keeps the call records it sent until told to clear them;
    // initialising leaves them.
    ExchangeState state;
    // Of these three, only the EA62 and EA69 messages are call records; EA1005EB is passed over,
    // which leaves two.
    state.keepRecord("EA62" "0101EB");
    state.keepRecord("EA1005EB");
    state.keepRecord("EA69" "0101EB");
    QCOMPARE(state.records.size(), 2);
    state.apply("EE230B9AAA0CEB");
    QCOMPARE(state.records.size(), 2);
    bool decoded = false;
    state.apply("EE230B86AA0CEB", &decoded);
    QVERIFY(decoded);
    QVERIFY(state.records.isEmpty());
}

void TestSimProtocol::fetchReportsFollowTheState()
{
    ExchangeState state;
    QVERIFY(ExchangeState::isParameterFetch("EE230BA234560CEB"));
    const QStringList defaults = report::all(state);

    QStringList codes;
    // Collapses neighbouring reports with the same code into one entry. Reports must therefore
    // come out grouped: a code that returned later would be listed twice and break the comparison.
    for (const QString &m : defaults) {
        if (codes.isEmpty() || codes.last() != m.left(4))
            codes << m.left(4);
    }
    // Reports of empty lists (virtual operators, IP prefixes...) are left out.
    QCOMPARE(codes, QStringList({"EA30", "EA31", "EA32", "EA33", "EA3F", "EA38", "EA3B", "EA3C", "EA39",
                                 "EA43", "EA44", "EA45", "EA46", "EA47", "EA48"}));
    QCOMPARE(defaults.first(), QString("EA30018AA1EB"));
    QCOMPARE(defaults.count(QString("EA3B00000000EB")), 1); // every trunk on

    state.apply("EE230B618A12500CEB");
    state.apply("EE230B4112300CEB");
    state.apply("EE230B31A58A120CEB");
    state.apply("EE230B22A28A120CEB");
    const QStringList changed = report::all(state);
    // Port 12 is 0C, class B is still 0 and so A, and class A is now 5.
    QVERIFY(changed.contains("EA310CA5EB"));
    QVERIFY(changed.contains("EA3B0F080000EB")); // trunks 4-8 off; b1 holds 5-8, b2 1-4
    // Port 12 with trunk 5, counted from 0 and so sent as 04.
    QVERIFY(changed.contains("EA410C04EB"));
    QVERIFY(changed.contains("EA35020CEB"));
}

void TestSimProtocol::framing_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("clean");
    QTest::newRow("plain") << "EA1005EB" << true;
    QTest::newRow("byte EB inside") << "EA15EB03EB" << false;
    // The bytes 0E and B5 hold no EB byte, yet their text reads 0EB5. A search in the hex string
    // would end the message there, so it is refused.
    QTest::newRow("straddle 0E B5") << "EA190EB5EB" << false;
    // In 0EEB the first EB found is the real terminator, so a data byte ending in E just before it
    // does no harm.
    QTest::newRow("E before terminator") << "EA410C0EEB" << true;
    QTest::newRow("no terminator") << "EA10" << false;
}

void TestSimProtocol::framing()
{
    QFETCH(QString, hex);
    QFETCH(bool, clean);
    QCOMPARE(framesCleanly(hex), clean);
}

QTEST_GUILESS_MAIN(TestSimProtocol)
#include "test_sim_protocol.moc"
