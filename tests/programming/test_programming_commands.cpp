/*
 * Checks the builders that turn exchange settings into hex command strings against the bytes
 * expected for them. The builders are called while a data function fills its table, so a test body
 * sees only the finished string. One table holds accepted values with their bytes; the other holds
 * values outside the accepted forms, for which the string must be empty. A frame is EE 23 0B, a
 * selector, the coded values and 0C EB. In many forms a digit 0 is written as A, which keeps a
 * real zero apart from the 0 that fills up a half-used byte.
 */
#include "link/commands.h"
#include "link/hexcodec.h"
#include "programming/commands.h"
#include "programming/servicecommands.h"

#include <QtTest>

using namespace pbx;

// The class has no fields, so no row depends on another. Qt Test pairs a slot with the slot of the
// same name plus _data; renaming one of a pair without the other leaves the test without its rows.
class TestProgrammingCommands : public QObject {
    Q_OBJECT
private slots:
    // Every set-parameter command as the bytes that go on the line.
    void bytesOnTheLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("bytes");
        // Number assignment: the port's hundreds digit rides in the selector.
        QTest::newRow("801 on port 3, filler") << numberCommand(3, "801") << "EE 23 0B 5A A3 8A 10 0C EB";
        // Port 12 fills its byte, where port 3 above needs a leading A. 8012 is coded 8A 12; 801
        // is 8A 1 and takes a trailing 0 to complete the byte.
        QTest::newRow("8012 on port 12") << numberCommand(12, "8012") << "EE 23 0B 5A 12 8A 12 0C EB";
        QTest::newRow("port 5") << numberCommand(5, "8005") << "EE 23 0B 5A A5 8A A5 0C EB";
        // Port 120 splits into 1 and 20: selector 51 carries the 1, and 20 goes out as 2A because
        // its zero is coded A. Ports below 100 have A in the selector, 5A.
        QTest::newRow("port 120") << numberCommand(120, "66") << "EE 23 0B 51 2A 66 0C EB";
        QTest::newRow("port 256") << numberCommand(256, "8256") << "EE 23 0B 52 56 82 56 0C EB";
        // Classes.
        QTest::newRow("class A 5, 8012") << classCommand(false, "8012", 5) << "EE 23 0B 61 8A 12 50 0C EB";
        // The level follows the number's digits directly. 8012 and level 5 make five half-bytes,
        // so a 0 is added (8A 12 50); 801 and level 5 make four and need none (8A 15).
        QTest::newRow("class A 5, 801") << classCommand(false, "801", 5) << "EE 23 0B 61 8A 15 0C EB";
        QTest::newRow("class B 0 is A") << classCommand(true, "8012", 0) << "EE 23 0B 62 8A 12 A0 0C EB";
        // Level 10 has its own selector 63 and sends no level digit, so both classes build the
        // same bytes and the flag has no effect.
        QTest::newRow("class A 10") << classCommand(false, "8012", 10) << "EE 23 0B 63 8A 12 0C EB";
        QTest::newRow("class B 10, same selector")
            << classCommand(true, "8012", 10) << "EE 23 0B 63 8A 12 0C EB";
        QTest::newRow("class 10, 801 filler") << classCommand(true, "801", 10) << "EE 23 0B 63 8A 10 0C EB";
        // Levels 11 and 12 return to selectors 61 and 62 and send a whole byte, 91 or 92. The
        // number is padded to full bytes first, so 801 at level 12 gives 8A 10 92, while level 5
        // takes the free half-byte.
        QTest::newRow("class A 11") << classCommand(false, "8012", 11) << "EE 23 0B 61 8A 12 91 0C EB";
        QTest::newRow("class B 12, 801") << classCommand(true, "801", 12) << "EE 23 0B 62 8A 10 92 0C EB";
        // Talk time limit: plain decimal minutes.
        QTest::newRow("5 minutes") << talkLimitCommand("8012", 5) << "EE 23 0B 81 8A 12 05 0C EB";
        // The two minute digits follow the number without a gap: 801 and 99 become 8 A 1 9 9 and a
        // filler 0, packed as 8A 19 90.
        QTest::newRow("99 minutes, 801") << talkLimitCommand("801", 99) << "EE 23 0B 81 8A 19 90 0C EB";
        // Zero minutes changes the selector from 81 to 82, and 00 is still sent in the minutes'
        // place.
        QTest::newRow("limit cancelled") << talkLimitCommand("8012", 0) << "EE 23 0B 82 8A 12 00 0C EB";
        // Outgoing mode, group, rights.
        QTest::newRow("direct") << outgoingModeCommand("8012", true) << "EE 23 0B 72 8A 12 10 0C EB";
        // The mode is one half-byte, 1 for direct and A for dial 0. After 801 it completes the
        // last byte, giving 8A 1A.
        QTest::newRow("dial 0") << outgoingModeCommand("801", false) << "EE 23 0B 72 8A 1A 0C EB";
        QTest::newRow("group 3") << groupCommand("8012", 3) << "EE 23 0B 37 8A 12 30 0C EB";
        QTest::newRow("group 0, 801") << groupCommand("801", 0) << "EE 23 0B 37 8A 1A 0C EB";
        QTest::newRow("dedicated phone on")
            << dedicatedPhoneCommand("8012", true) << "EE 23 0B 74 8A 12 10 0C EB";
        QTest::newRow("abbreviated off")
            << abbreviatedDialCommand("8012", false) << "EE 23 0B 3A 8A 12 A0 0C EB";
        QTest::newRow("monitoring on, 66") << monitoringCommand("66", true) << "EE 23 0B 39 66 10 0C EB";
        // Dedicated trunk.
        QTest::newRow("trunk 5") << dedicatedTrunkCommand("8012", 5) << "EE 23 0B 31 A5 8A 12 0C EB";
        QTest::newRow("trunk 20, 801") << dedicatedTrunkCommand("801", 20) << "EE 23 0B 31 2A 8A 10 0C EB";
        // Trunk 0 is the request to cancel. The trunk byte is then left out altogether, not sent
        // as AA.
        QTest::newRow("trunk cancelled") << dedicatedTrunkCommand("8012", 0) << "EE 23 0B 31 8A 12 0C EB";
        QTest::newRow("all trunks cancelled") << cancelAllDedicatedTrunksCommand() << "EE 23 0B 33 0C EB";
        // Every extension at once.
        QTest::newRow("all group 5") << allGroupCommand(5) << "EE 23 0B 37 50 0C EB";
        // Selector 37 is also the one for a single extension. What tells the two forms apart is
        // that no number stands before the group digit here.
        QTest::newRow("all group 0") << allGroupCommand(0) << "EE 23 0B 37 A0 0C EB";
        QTest::newRow("all limit 7") << allTalkLimitCommand(7) << "EE 23 0B 83 07 0C EB";
        QTest::newRow("all limit 99") << allTalkLimitCommand(99) << "EE 23 0B 83 99 0C EB";
        // Cancelling every limit keeps selector 83 and drops the minutes, whereas cancelling one
        // extension's limit switches the selector and sends 00.
        QTest::newRow("all limits cancelled") << allTalkLimitCommand(0) << "EE 23 0B 83 0C EB";
        QTest::newRow("all direct") << allOutgoingModeCommand(true) << "EE 23 0B 71 A0 0C EB";
        // The mode sits in the selector here, 71 or 7A, and the byte after it is A0 in both cases.
        QTest::newRow("all dial 0") << allOutgoingModeCommand(false) << "EE 23 0B 7A A0 0C EB";
        QTest::newRow("all class A 0") << allClassCommand(false, 0) << "EE 23 0B 64 A0 0C EB";
        QTest::newRow("all class A 7") << allClassCommand(false, 7) << "EE 23 0B 64 70 0C EB";
        QTest::newRow("all class A 10") << allClassCommand(false, 10) << "EE 23 0B 63 0C EB";
        QTest::newRow("all class B 0") << allClassCommand(true, 0) << "EE 23 0B 65 A0 0C EB";
        QTest::newRow("all class B 3") << allClassCommand(true, 3) << "EE 23 0B 65 30 0C EB";
        QTest::newRow("all class B 10") << allClassCommand(true, 10) << "EE 23 0B 63 0C EB";
        QTest::newRow("clear numbers") << clearNumbersCommand() << "EE 23 0B 51 AA 0C EB";
        QTest::newRow("second transfer cancelled") << cancelSecondTransferCommand() << "EE 23 0B 88 0C EB";
        QTest::newRow("all monitoring on") << allMonitoringCommand(true) << "EE 23 0B 39 10 0C EB";
        QTest::newRow("all monitoring off") << allMonitoringCommand(false) << "EE 23 0B 39 A0 0C EB";
        QTest::newRow("all abbreviated on") << allAbbreviatedDialCommand(true) << "EE 23 0B 3A 10 0C EB";
        QTest::newRow("all abbreviated off") << allAbbreviatedDialCommand(false) << "EE 23 0B 3A A0 0C EB";
        QTest::newRow("dedicated phone cancelled") << cancelAllDedicatedPhoneCommand() << "EE 23 0B 74 0C EB";
        // One string can hold two complete frames, so code that handles these strings cannot
        // assume a single start and end.
        QTest::newRow("restore numbers")
            << restoreNumbersCommand() << "EE 23 0B 52 AA 0C EB EE 23 0B 5A AA 0C EB";
        // Time and duty schedule: plain decimal times, a 0 stays 0.
        QTest::newRow("delay 10") << billingDelayCommand(10) << "EE 23 0B 75 A1 00 0C EB";
        // The delay is a leading A, two plain decimal digits and a filler 0: 10 is A 1 0 0, and 0
        // is A 0 0 0.
        QTest::newRow("delay 0") << billingDelayCommand(0) << "EE 23 0B 75 A0 00 0C EB";
        QTest::newRow("delay 99") << billingDelayCommand(99) << "EE 23 0B 75 A9 90 0C EB";
        // After 85 come a 1, two digits each for year, month and day, and the weekday. 17 May 2024
        // is 1 24 05 17 5, packed as 12 40 51 75. Weekdays run from Monday as 1 to Sunday as 7, as
        // in QDate::dayOfWeek.
        QTest::newRow("date Friday 17 May 2024") << dateCommand(QDate(2024, 5, 17)) << "EE 23 0B 85 12 40 51 75 0C EB";
        QTest::newRow("date Sunday is 7") << dateCommand(QDate(2024, 5, 19)) << "EE 23 0B 85 12 40 51 97 0C EB";
        QTest::newRow("date leap day") << dateCommand(QDate(2024, 2, 29)) << "EE 23 0B 85 12 40 22 94 0C EB";
        QTest::newRow("date new year 2030") << dateCommand(QDate(2030, 1, 1)) << "EE 23 0B 85 13 00 10 12 0C EB";
        // Time shares selector 85 with the date and starts with 2 where the date has 1. 09:05 is 2
        // 09 05 and a filler 0, packed as 20 90 50.
        QTest::newRow("time 09:05") << timeCommand(QTime(9, 5)) << "EE 23 0B 85 20 90 50 0C EB";
        QTest::newRow("time midnight") << timeCommand(QTime(0, 0, 59)) << "EE 23 0B 85 20 00 00 0C EB";
        // Flash time codes its zeros as A, unlike the clock values above. 760 is 7 6 A and a
        // filler 0; 2000 has four digits, 2 A A A, and needs no filler.
        QTest::newRow("flash 760") << flashTimeCommand(760) << "EE 23 0B 73 76 A0 0C EB";
        QTest::newRow("flash 700") << flashTimeCommand(700) << "EE 23 0B 73 7A A0 0C EB";
        QTest::newRow("flash 2000") << flashTimeCommand(2000) << "EE 23 0B 73 2A AA 0C EB";
        QTest::newRow("segment 1") << dutySegmentCommand(1, QTime(8, 30), QTime(17, 45), true)
                                   << "EE 23 0B 77 08 30 17 45 10 0C EB";
        // An end earlier than the start is accepted, so a segment can run over midnight, here from
        // 22:00 to 06:05.
        QTest::newRow("segment 2 manual") << dutySegmentCommand(2, QTime(22, 0), QTime(6, 5), false)
                                          << "EE 23 0B 78 22 00 06 05 A0 0C EB";
        QTest::newRow("segment 1 cancelled") << cancelDutySegmentCommand(1) << "EE 23 0B 77 0C EB";
        QTest::newRow("segment 2 cancelled") << cancelDutySegmentCommand(2) << "EE 23 0B 78 0C EB";
        // One byte holds group and weekday, 13 for group 1 on Wednesday. Weekdays start at 1,
        // which leaves 0 in that place free to cancel the whole group, as in 10 and 20 below.
        QTest::newRow("group 1 Wednesday manual") << daySwitchCommand(1, 3, false) << "EE 23 0B 79 13 A0 0C EB";
        QTest::newRow("group 2 Sunday computer") << daySwitchCommand(2, 7, true) << "EE 23 0B 79 27 10 0C EB";
        QTest::newRow("group 1 cancelled") << cancelDaySwitchCommand(1) << "EE 23 0B 79 10 0C EB";
        QTest::newRow("group 2 cancelled") << cancelDaySwitchCommand(2) << "EE 23 0B 79 20 0C EB";
        // The 3 stands where a group number would, so daySwitchCommand has to refuse group 3; the
        // second table checks that.
        QTest::newRow("all duty cancelled") << cancelAllDutyCommand() << "EE 23 0B 79 30 0C EB";
        // General exchange operations.
        QTest::newRow("ACD trunk 5 cleared") << clearAcdCommand(5) << "EE 23 0B 21 A5 0C EB";
        QTest::newRow("ACD trunk 12 cleared") << clearAcdCommand(12) << "EE 23 0B 21 12 0C EB";
        QTest::newRow("ACD trunk 5 rings 8012") << acdExtensionCommand(5, "8012") << "EE 23 0B 23 A5 8A 12 0C EB";
        QTest::newRow("ACD trunk 10 rings 801") << acdExtensionCommand(10, "801") << "EE 23 0B 23 1A 8A 10 0C EB";
        QTest::newRow("roaming all on") << roamingAllCommand(true) << "EE 23 0B 76 10 0C EB";
        QTest::newRow("roaming all off") << roamingAllCommand(false) << "EE 23 0B 76 A0 0C EB";
        QTest::newRow("account 3 on") << roamingAccountCommand(3, true) << "EE 23 0B 76 A3 10 0C EB";
        QTest::newRow("account 10 off") << roamingAccountCommand(10, false) << "EE 23 0B 76 1A A0 0C EB";
        QTest::newRow("fax 801, filler") << faxExtensionCommand("801") << "EE 23 0B 17 8A 10 0C EB";
        QTest::newRow("fax 8012") << faxExtensionCommand("8012") << "EE 23 0B 17 8A 12 0C EB";
        QTest::newRow("fax cancelled") << cancelFaxExtensionCommand() << "EE 23 0B 17 0C EB";
        QTest::newRow("exchange records cleared") << clearExchangeRecordsCommand() << "EE 23 0B 86 AA 0C EB";
        QTest::newRow("exchange initialised") << initialiseExchangeCommand() << "EE 23 0B 9A AA 0C EB";
        QTest::newRow("parameter fetch") << parameterFetchCommand() << "EE 23 0B A2 34 56 0C EB";
        // Restricted prefixes: the level digit and the prefix fill whole bytes.
        QTest::newRow("prefix 010, level 1") << restrictedPrefixCommand(1, "010") << "EE 23 0B 67 1A 1A 0C EB";
        QTest::newRow("prefix 13, level 2") << restrictedPrefixCommand(2, "13") << "EE 23 0B 67 21 30 0C EB";
        // Coding zero as A is essential here: prefix 0 at level 1 is 1A, while 10, the level with
        // a bare filler, clears the level.
        QTest::newRow("prefix 0, level 1") << restrictedPrefixCommand(1, "0") << "EE 23 0B 67 1A 0C EB";
        QTest::newRow("level 1 cleared") << clearRestrictedPrefixesCommand(1) << "EE 23 0B 67 10 0C EB";
        QTest::newRow("level 9 cleared") << clearRestrictedPrefixesCommand(9) << "EE 23 0B 67 90 0C EB";
        // Numbering plan and access digits.
        QTest::newRow("8 has 3 digits") << numberingPlanCommand(8, 3) << "EE 23 0B 52 83 0C EB";
        QTest::newRow("dial 0 outside") << accessDigitsCommand(true) << "EE 23 0B A3 A4 A9 0C EB";
        QTest::newRow("dial 9 outside") << accessDigitsCommand(false) << "EE 23 0B A3 A4 9A 0C EB";
        QTest::newRow("9 prefix cleared") << clearNinePrefixCommand() << "EE 23 0B A3 A4 AA 0C EB";
        // Outgoing codes.
        QTest::newRow("second: 8 seizes trunk 3") << outgoingCodeCommand(2, 8, 3) << "EE 23 0B 87 18 A3 0C EB";
        // The half-byte after 87 is one less than the first argument, 1 for the second code and 2
        // for the third. Digit and trunk follow, so 8 and 12 give 18 12.
        QTest::newRow("second: 8 seizes trunk 12") << outgoingCodeCommand(2, 8, 12) << "EE 23 0B 87 18 12 0C EB";
        QTest::newRow("second cleared") << clearOutgoingCodeCommand(2) << "EE 23 0B 87 10 0C EB";
        // The code digit stays a plain 0 while trunk 0 becomes AA, so this frame is the clear
        // command with AA added.
        QTest::newRow("second set to 0 after clearing") << outgoingCodeCommand(2, 0, 0) << "EE 23 0B 87 10 AA 0C EB";
        QTest::newRow("third: 7 seizes trunk 30") << outgoingCodeCommand(3, 7, 30) << "EE 23 0B 87 27 3A 0C EB";
        QTest::newRow("third cleared") << clearOutgoingCodeCommand(3) << "EE 23 0B 87 20 0C EB";
        // IVR digit map, navigation and prompts.
        QTest::newRow("digit 1 rings 801") << menuExtensionCommand(1, "801") << "EE 23 0B 25 A1 8A 10 0C EB";
        QTest::newRow("digit 9 rings 8012") << menuExtensionCommand(9, "8012") << "EE 23 0B 25 A9 8A 12 0C EB";
        QTest::newRow("digit 3 cleared") << clearMenuDigitCommand(3) << "EE 23 0B 24 A3 0C EB";
        QTest::newRow("digit 9 cleared") << clearMenuDigitCommand(9) << "EE 23 0B 24 A9 0C EB";
        QTest::newRow("ring all at once")
            << navigationModeCommand("同时响铃") << "EE 23 0B 1A 0C EB EE 23 0B 19 20 0C EB";
        // Both ringing modes are built as two frames, 1A first and then 19 with 10 or 20.
        // Switching off takes a 19 frame alone.
        QTest::newRow("ring in turn") << navigationModeCommand("排队响铃") << "EE 23 0B 1A 0C EB EE 23 0B 19 10 0C EB";
        QTest::newRow("navigation off") << navigationModeCommand("关闭") << "EE 23 0B 19 A0 0C EB";
        QTest::newRow("stored mode 0 is off") << navigationModeCommand("0") << "EE 23 0B 19 A0 0C EB";
        QTest::newRow("record prompt 1") << recordPromptCommand(1) << "EE 23 0B 12 10 0C EB";
        QTest::newRow("record prompt 3") << recordPromptCommand(3) << "EE 23 0B 12 30 0C EB";
        QTest::newRow("prompts restored") << restorePromptsCommand() << "EE 23 0B 12 80 0C EB";
    }
    void bytesOnTheLine()
    {
        QFETCH(QString, command);
        QFETCH(QString, bytes);
        QVERIFY2(command.size() % 2 == 0, qPrintable(command));
        // remove changes bytes itself, so the next check also works on the text without spaces.
        // The comparison is case-sensitive, so the builders must write A to F as capitals.
        QCOMPARE(command, bytes.remove(QLatin1Char(' ')));
        QCOMPARE(HexCodec::commandBytes(command).value(), QByteArray::fromHex(bytes.toLatin1()));
    }

    // Values no command form holds build nothing, so nothing half-coded goes out.
    void uncodableValuesBuildNothing_data()
    {
        QTest::addColumn<QString>("command");
        // The letter must not pass through: A in a frame stands for the digit 0, so 8a1 would read
        // as 801.
        QTest::newRow("number with a letter") << numberCommand(3, "8a1");
        QTest::newRow("one-digit number") << numberCommand(3, "8");
        QTest::newRow("five-digit number") << numberCommand(3, "80123");
        QTest::newRow("port 0") << numberCommand(0, "8001");
        QTest::newRow("port 257") << numberCommand(257, "8001");
        QTest::newRow("class 13") << classCommand(false, "8012", 13);
        QTest::newRow("class -1") << classCommand(true, "8012", -1);
        QTest::newRow("cleared number 0") << classCommand(false, "0", 3);
        QTest::newRow("100 minutes") << talkLimitCommand("8012", 100);
        QTest::newRow("group 10") << groupCommand("8012", 10);
        QTest::newRow("trunk 33") << dedicatedTrunkCommand("8012", 33);
        QTest::newRow("all group 10") << allGroupCommand(10);
        QTest::newRow("all group -1") << allGroupCommand(-1);
        QTest::newRow("all limit -5") << allTalkLimitCommand(-5);
        // Level 11 is accepted for one extension but not for all at once, where the highest level
        // is 10.
        QTest::newRow("all class 11") << allClassCommand(false, 11);
        QTest::newRow("delay 100") << billingDelayCommand(100);
        QTest::newRow("delay -1") << billingDelayCommand(-1);
        QTest::newRow("flash 699") << flashTimeCommand(699);
        QTest::newRow("flash 2001") << flashTimeCommand(2001);
        QTest::newRow("segment 3") << dutySegmentCommand(3, QTime(8, 0), QTime(9, 0), true);
        // A default-constructed QTime is invalid, which is not the same as midnight, so it must
        // not be coded as 00 00.
        QTest::newRow("segment without a time") << dutySegmentCommand(1, QTime(), QTime(9, 0), true);
        QTest::newRow("weekday 0") << daySwitchCommand(1, 0, true);
        QTest::newRow("weekday 8") << daySwitchCommand(2, 8, true);
        QTest::newRow("group 3") << daySwitchCommand(3, 1, true);
        QTest::newRow("ACD trunk 33") << clearAcdCommand(33);
        // An ACD extension of two digits is refused, although numberCommand takes 66.
        QTest::newRow("ACD two-digit extension") << acdExtensionCommand(5, "80");
        // Trunk 0 is refused here, while dedicatedTrunkCommand takes it as the request to cancel.
        QTest::newRow("ACD trunk 0") << acdExtensionCommand(0, "8012");
        QTest::newRow("account 100") << roamingAccountCommand(100, true);
        QTest::newRow("fax one digit") << faxExtensionCommand("8");
        QTest::newRow("prefix with a letter") << restrictedPrefixCommand(1, "01x");
        QTest::newRow("empty prefix") << restrictedPrefixCommand(1, "");
        QTest::newRow("prefix level 0") << restrictedPrefixCommand(0, "010");
        QTest::newRow("clear level 10") << clearRestrictedPrefixesCommand(10);
        QTest::newRow("first digit 0") << numberingPlanCommand(0, 3);
        QTest::newRow("length 5") << numberingPlanCommand(8, 5);
        QTest::newRow("code trunk 33") << outgoingCodeCommand(2, 8, 33);
        QTest::newRow("fourth code") << outgoingCodeCommand(4, 8, 3);
        QTest::newRow("menu digit 0") << menuExtensionCommand(0, "801");
        QTest::newRow("menu one-digit number") << menuExtensionCommand(1, "8");
        QTest::newRow("prompt 4") << recordPromptCommand(4);
    }
    void uncodableValuesBuildNothing()
    {
        QFETCH(QString, command);
        QVERIFY2(command.isEmpty(), qPrintable(command));
    }
};

// The tests run without an application object or event loop. The moc include that follows is
// needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestProgrammingCommands)
#include "test_programming_commands.moc"
