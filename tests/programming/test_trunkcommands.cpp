/*
 * Pins the exact bytes of the trunk command builders, which are plain functions from values to a
 * hex string. Well-formed rows compare the text and then pass it through HexCodec, so both the
 * builder and the encoding have to agree with the expected bytes. Values that no command can
 * express must give an empty string, which callers can tell from a real command. The trunk field
 * shared by many of the commands has a table of its own.
 */
#include "link/hexcodec.h"
#include "programming/trunkcommands.h"

#include <QtTest>

using namespace pbx;

class TestTrunkCommands : public QObject {
    Q_OBJECT
private slots:
    // Every trunk command, per trunk and for all trunks, as it goes on the line.
    void bytesOnTheLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("bytes");
        // Switches: the places of the trunks on in the group of eight.
        QTest::newRow("trunks 1-3 on") << trunkOnListCommand(0, "123") << "EE 23 0B 41 12 30 0C EB";
        // The list holds places within the group of eight, not trunk numbers: in group 1, places 1
        // and 4 are trunks 8+1=9 and 8+4=12. An even number of places needs no filler, whereas
        // "123" ends in 30.
        QTest::newRow("trunks 9 and 12 on") << trunkOnListCommand(1, "14") << "EE 23 0B 42 14 0C EB";
        QTest::newRow("17-24 all on") << trunkOnListCommand(2, "12345678") << "EE 23 0B 48 12 34 56 78 0C EB";
        // An empty list is valid and means that all eight are off. The groups 0 to 3 use codes 41,
        // 42, 48 and 49, so the code cannot be had by adding the group number to 41.
        QTest::newRow("25-32 none on") << trunkOnListCommand(3, "") << "EE 23 0B 49 0C EB";
        // Billing type, for every trunk.
        QTest::newRow("billing by delay") << billingTypeCommand(false) << "EE 23 0B 75 A1 00 0C EB";
        // Reversal is a plain 10, while billing by delay carries A100, the same bytes that a delay
        // of 10 seconds produces in the time settings.
        QTest::newRow("billing by reversal") << billingTypeCommand(true) << "EE 23 0B 75 10 0C EB";
        // Incoming mode, group, IP prefix.
        QTest::newRow("trunk 5 computer duty") << trunkIncomingModeCommand(5, true) << "EE 23 0B 1A A5 0C EB";
        // The mode picks the code, 1A for computer and 11 for manual duty; the trunk field follows
        // unchanged.
        QTest::newRow("trunk 12 manual duty")
            << trunkIncomingModeCommand(12, false) << "EE 23 0B 11 12 0C EB";
        QTest::newRow("trunk 5 group 3") << trunkGroupCommand(5, 3) << "EE 23 0B 38 A5 30 0C EB";
        // Group 0 of a single trunk is written as A. The command for all trunks below sends it as
        // a real 0 instead, so the two must not share one coding.
        QTest::newRow("trunk 10 group 0 is A") << trunkGroupCommand(10, 0) << "EE 23 0B 38 1A A0 0C EB";
        QTest::newRow("trunk 3 IP 17951, filler")
            << trunkIpPrefixCommand(3, "17951") << "EE 23 0B 44 A3 17 95 10 0C EB";
        QTest::newRow("6 digits, no filler")
            << trunkIpPrefixCommand(3, "179512") << "EE 23 0B 44 A3 17 95 12 0C EB";
        // Prefix digits go out as typed: 0123 stays 01 23, although the 0 of trunk 20 in the same
        // command becomes A.
        QTest::newRow("leading 0 as typed")
            << trunkIpPrefixCommand(20, "0123") << "EE 23 0B 44 2A 01 23 0C EB";
        // An empty prefix cancels by sending the same code without digits. Virtual operators and
        // dedicated lines have separate cancel codes, 21 and 34.
        QTest::newRow("trunk 3 IP cancelled") << trunkIpPrefixCommand(3, "") << "EE 23 0B 44 A3 0C EB";
        // Virtual operator and dedicated lines: the digit field.
        QTest::newRow("trunk 2 operator 801")
            << virtualOperatorCommand(2, "801") << "EE 23 0B 22 A2 8A 10 0C EB";
        // In extension numbers a 0 becomes A: 8012 gives 8A 12, and 801 gives 8A 1 plus a filler
        // 0.
        QTest::newRow("trunk 30 operator 8012")
            << virtualOperatorCommand(30, "8012") << "EE 23 0B 22 3A 8A 12 0C EB";
        QTest::newRow("trunk 2 operator cancelled")
            << cancelVirtualOperatorCommand(2) << "EE 23 0B 21 A2 0C EB";
        QTest::newRow("trunk 1 line 8012") << dedicatedLineCommand(1, "8012") << "EE 23 0B 32 A1 8A 12 0C EB";
        QTest::newRow("trunk 32 lines cancelled")
            << cancelDedicatedLinesCommand(32) << "EE 23 0B 34 32 0C EB";
        // Every trunk at once: no trunk field.
        QTest::newRow("all lines cancelled") << cancelAllDedicatedLinesCommand() << "EE 23 0B 34 0C EB";
        QTest::newRow("all IP 17951") << allIpPrefixCommand("17951") << "EE 23 0B 45 17 95 10 0C EB";
        QTest::newRow("all IP cleared") << allIpPrefixCommand("") << "EE 23 0B 45 0C EB";
        // Switching all on takes four commands, one per group of eight and in group order, while
        // switching all off needs only the single code 40.
        QTest::newRow("all on")
            << allTrunksOnCommands().join(QString())
            << "EE 23 0B 41 12 34 56 78 0C EB EE 23 0B 42 12 34 56 78 0C EB EE 23 0B 48 12 34 56 78 0C EB "
               "EE 23 0B 49 12 34 56 78 0C EB";
        QTest::newRow("all off") << allTrunksOffCommand() << "EE 23 0B 40 0C EB";
        QTest::newRow("all computer duty") << allIncomingModeCommand(true) << "EE 23 0B 1A 0C EB";
        QTest::newRow("all manual duty") << allIncomingModeCommand(false) << "EE 23 0B 11 0C EB";
        QTest::newRow("all group 0 as such") << allTrunkGroupCommand(0) << "EE 23 0B 38 00 0C EB";
        QTest::newRow("all group 7") << allTrunkGroupCommand(7) << "EE 23 0B 38 70 0C EB";
        QTest::newRow("ring 1 is 801") << ringExtensionCommand(1, "801") << "EE 23 0B 15 8A 10 0C EB";
        QTest::newRow("ring 2 is 8012") << ringExtensionCommand(2, "8012") << "EE 23 0B 16 8A 12 0C EB";
        QTest::newRow("ring 1 cleared") << ringExtensionCommand(1, "") << "EE 23 0B 15 0C EB";
    }
    void bytesOnTheLine()
    {
        QFETCH(QString, command);
        QFETCH(QString, bytes);
        // remove() changes bytes in place, so the next check also works on the text without
        // spaces.
        QCOMPARE(command, bytes.remove(QLatin1Char(' ')));
        QCOMPARE(HexCodec::commandBytes(command).value(), QByteArray::fromHex(bytes.toLatin1()));
    }

    void trunkField_data()
    {
        QTest::addColumn<int>("trunk");
        QTest::addColumn<QString>("field");
        // The field is two characters wide. A single digit gets a leading A and a units digit of 0
        // becomes A, so 5 is A5, 10 is 1A and 12 stays 12.
        QTest::newRow("1") << 1 << "A1";
        QTest::newRow("5") << 5 << "A5";
        QTest::newRow("10") << 10 << "1A";
        QTest::newRow("12") << 12 << "12";
        QTest::newRow("20") << 20 << "2A";
        QTest::newRow("30") << 30 << "3A";
        QTest::newRow("32") << 32 << "32";
        // Only 1 to 32 are trunks; a number on either side gives an empty field.
        QTest::newRow("0") << 0 << "";
        QTest::newRow("33") << 33 << "";
    }
    void trunkField()
    {
        QFETCH(int, trunk);
        QFETCH(QString, field);
        // The qualifier is needed because inside this class the plain name means the test slot,
        // which hides the free function.
        QCOMPARE(pbx::trunkField(trunk), field);
    }

    // What no command form holds builds nothing, so nothing half-coded goes out.
    void uncodableValuesBuildNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("trunk 0") << trunkGroupCommand(0, 3);
        QTest::newRow("trunk 33") << trunkIncomingModeCommand(33, true);
        QTest::newRow("group 10") << trunkGroupCommand(5, 10);
        // Six digits are accepted in the table above, so seven is the first length too long.
        QTest::newRow("IP of 7 digits") << trunkIpPrefixCommand(3, "1234567");
        QTest::newRow("IP with a letter") << trunkIpPrefixCommand(3, "12B4");
        QTest::newRow("IP with a quote") << allIpPrefixCommand("1'2");
        QTest::newRow("operator 8a1") << virtualOperatorCommand(2, "8a1");
        QTest::newRow("line of 5 digits") << dedicatedLineCommand(2, "80011");
        // Places must rise, so "21" is refused rather than sorted; the next two rows go past place
        // 8 and past the last group, 3.
        QTest::newRow("on-list out of order") << trunkOnListCommand(0, "21");
        QTest::newRow("on-list place 9") << trunkOnListCommand(0, "9");
        QTest::newRow("group of eight 4") << trunkOnListCommand(4, "1");
        QTest::newRow("all group 10") << allTrunkGroupCommand(10);
        // Only ring extensions 1 and 2 have a code, 15 and 16, so a third has nothing to send even
        // with a valid number.
        QTest::newRow("ring 3") << ringExtensionCommand(3, "8001");
        QTest::newRow("ring not a number") << ringExtensionCommand(1, "abc");
    }
    void uncodableValuesBuildNothing()
    {
        QFETCH(QString, command);
        // Prints the command that was built by mistake, which a bare check for emptiness would not
        // show.
        QVERIFY2(command.isEmpty(), qPrintable(command));
    }
};

// Only plain functions are called, so no application object is created.
QTEST_APPLESS_MAIN(TestTrunkCommands)
#include "test_trunkcommands.moc"
