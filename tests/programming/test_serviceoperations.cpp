/*
 * Runs the prefix, voice-navigation and communication operations against a temporary database and
 * settings, and checks the command frames, stored values and operator messages they leave. World
 * wires the operations to one AckWait and a send function that records the hex in a list, so a
 * test acts, then compares that list with rows and settings read back. Reports from the exchange
 * go the other way: they enter through a Console's dispatcher and are checked by their effects.
 * Table-driven tests take their rows from the slot of the same name ending in _data.
 */
#include "core/settings.h"
#include "link/dispatcher.h"
#include "monitor/board.h"
#include "app/console.h"
#include "monitor/incomingcalls.h"
#include "programming/ackwait.h"
#include "programming/commsettings.h"
#include "programming/ivroperations.h"
#include "programming/parametersettings.h"
#include "programming/prefixoperations.h"
#include "programming/servicereports.h"

#include "db/tempdb.h"
#include "manualticks.h"
#include "programmingfixture.h"
#include "ptypair.h"

#include <QtTest>

using namespace pbx;

// The 字头管理, IVR语音导航 and 通讯 operations on a real database and settings
// file, and the exchange's reports of outgoing codes and the digit map.
class TestServiceOperations : public QObject {
    Q_OBJECT
private:
    // Holds what one test needs: the database, a recorder for the operator's dialogs, and the two
    // operation objects sharing one acknowledgement wait. It is built inside the test body, so
    // sent frames and database rows do not carry over between rows of a data table.
    struct World {
        World()
        {
            QVERIFY(t.opened);
            ack = std::make_unique<AckWait>(dispatcher, nullptr, std::make_unique<ManualTicks>());
            // The lambda keeps this, so a World has to stay at the address where it was built for
            // as long as the operations can send.
            const auto send = [this](const QString& hex) { sent << hex; };
            prefixes = std::make_unique<PrefixOperations>(t.db(), *ack, send, nullptr, nullptr);
            // The predicate plays the exchange's extension list: just 801 and 8012 exist, which is
            // why digitMap() can use 999 as an unknown number.
            ivr = std::make_unique<IvrOperations>(
                t.db(), *ack, send, [](const QString& n) { return n == QLatin1String("801") || n == "8012"; },
                nullptr);
        }
        // Returns the restricted prefixes as level:prefix, for example 一级:010. The order by clause
        // makes the comparison independent of insertion order.
        QStringList prefixRows()
        {
            QStringList out;
            if (auto q = t.db().query(
                    QStringLiteral("select bz, xianbohaoma from xianyong order by bz, xianbohaoma")))
                while (q->next())
                    out << q->value(0).toString() + QLatin1Char(':') + q->value(1).toString();
            return out;
        }
        // Joins the columns fj1 to fj8 of one digit's row. The column name cannot be a bound
        // value, so arg() puts it into the text, while the digit is bound to the question mark.
        QString slotsOf(int digit)
        {
            QStringList out;
            for (int k = 1; k <= 8; ++k)
                out << scalarOf(
                    QStringLiteral("select fj%1 from dhfj where shuzi=?").arg(k), { QString::number(digit) })
                           .toString();
            return out.join(QLatin1Char(','));
        }
        // Members are destroyed in reverse order, so the operations go before the AckWait they
        // were given, and that goes before its dispatcher and the database.
        TempDb t;
        Operator op;
        Dispatcher dispatcher;
        std::unique_ptr<AckWait> ack;
        std::unique_ptr<PrefixOperations> prefixes;
        std::unique_ptr<IvrOperations> ivr;
        QStringList sent;
    };

private slots:
    void outgoingCodeReports_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // empty: nothing
        // The two bytes after the command are the digit and the trunk: 08 03 gives 8 followed by
        // 3, stored as 83.
        QTest::newRow("digit 8, trunk 3") << "EA430803EB"
                                          << "83";
        // The trunk byte is hexadecimal but is stored in decimal: 0A becomes 10, so the text grows
        // to three characters, 810.
        QTest::newRow("trunk 10 arrives as A") << "EA43080AEB"
                                               << "810";
        QTest::newRow("trunk 15") << "EA44020FEB"
                                  << "215";
        QTest::newRow("none") << "EA440000EB"
                              << "00";
        // The digit byte 0B is 11, which no single dialled digit can represent, so the report
        // yields no value at all.
        QTest::newRow("digit not 0-9") << "EA430B03EB"
                                       << "";
        QTest::newRow("cut short") << "EA4308EB"
                                   << "";
    }
    void outgoingCodeReports()
    {
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // An absent result is compared as an empty string, which cannot be confused with the
        // cleared code, as that is 00.
        QCOMPARE(servicereport::outgoingCode(message).value_or(QString()), stored);
    }

    // Both codes are stored as the set button stores them and read back the
    // same way; a hex trunk stored by earlier reports still reads.
    void storedCodesRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<int>("index");
        // The index is a zero-based list position, one less than the trunk: trunk 3 is at 2 and
        // trunk 12 at 11.
        QTest::newRow("83") << "83"
                            << "8" << 2;
        QTest::newRow("812") << "812"
                             << "8" << 11;
        // A single letter after the digit is read as hexadecimal: A is trunk 10, hence index 9.
        // The decimal form of the same code is 810.
        QTest::newRow("old hex trunk 8A") << "8A"
                                          << "8" << 9;
        // A cleared code selects nothing: the digit is empty and the index is -1, the same result
        // as for unreadable text.
        QTest::newRow("none") << "00"
                              << "" << -1;
        QTest::newRow("garbage") << "8x"
                                 << "" << -1;
    }
    void storedCodesRead()
    {
        QFETCH(QString, stored);
        QFETCH(QString, digit);
        QFETCH(int, index);
        World w;
        Settings s;
        s.setSecondOutgoingCode(stored);
        s.setThirdOutgoingCode(stored);
        const ParameterSettings p = ParameterSettings::read(s);
        QCOMPARE(p.secondCodeDigit, digit);
        QCOMPARE(p.secondCodeIndex, index);
        QCOMPARE(p.thirdCodeDigit, digit);
        QCOMPARE(p.thirdCodeIndex, index);
    }

    // The console's dispatcher has the three handlers.
    void consoleAppliesServiceReports()
    {
        TempDb t;
        QVERIFY(t.opened);
        Console console(t.db());
        QVERIFY(console.loadExtensionLists());
        Dispatcher& d = console.dispatcher();
        // EA43 sets the second outgoing code and EA44 the third. Here 0C is trunk 12, so the
        // stored text is 812.
        d.Chuli(QStringLiteral("EA43080CEB"));
        d.Chuli(QStringLiteral("EA440803EB"));
        // Fills slot 4 before a report that names three ports, to show that slots beyond the
        // reported ones keep their value.
        QVERIFY(t.db().exec(QStringLiteral("update dhfj set fj4='8099' where shuzi='1'")));
        // The first byte is the digit and the rest are ports, each stored as 8000 plus the port:
        // 07, 09 and 0A become 8007, 8009 and 8010 in slots 1 to 3.
        d.Chuli(QStringLiteral("EA4C0107090AEB"));
        // Port 0 changes nothing; an "EB" across two bytes (0E B1) ends the scan
        // after port 14, so B1 is never read as port 177.
        d.Chuli(QStringLiteral("EA4C0200050EB1EB"));
        // This report has no digit byte, and the next one names digit 10. Both must leave the rows
        // of digits 1 and 2 as they are.
        d.Chuli(QStringLiteral("EA4CEB"));
        d.Chuli(QStringLiteral("EA4C0A05EB"));
        Settings s;
        QCOMPARE(s.secondOutgoingCode(), QStringLiteral("812"));
        QCOMPARE(s.thirdOutgoingCode(), QStringLiteral("83"));
        const auto slotValues = [&](int digit) {
            QStringList out;
            for (int k = 1; k <= 8; ++k)
                out << scalarOf(
                    QStringLiteral("select fj%1 from dhfj where shuzi=?").arg(k), { QString::number(digit) })
                           .toString();
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(slotValues(1), QStringLiteral("8007,8009,8010,8099,0,0,0,0"));
        // Slot 1 is still 0 because port 0 was skipped without closing the gap: port 5 stays in
        // slot 2 and port 14 in slot 3.
        QCOMPARE(slotValues(2), QStringLiteral("0,8005,8014,0,0,0,0,0"));
    }

    void restrictedPrefixes_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        // After 67 comes the level, then the prefix with 0 written as A: level 1 and 010 give
        // 1A1A, already an even number of digits.
        QTest::newRow("010 at level 1") << "010"
                                        << "一级"
                                        << "EE230B671A1A0CEB" << QStringList { "一级:010" } << "";
        // Level 2 and 13 give 213, an odd number of digits, so a 0 is appended to fill the last
        // byte: 2130. That filler cannot be taken for a dialled 0, which would be A.
        QTest::newRow("13 at level 2") << "13"
                                       << "二级"
                                       << "EE230B6721300CEB" << QStringList { "二级:13" } << "";
        QTest::newRow("the field's 0") << "0"
                                       << "一级"
                                       << "EE230B671A0CEB" << QStringList { "一级:0" } << "";
        QTest::newRow("unknown level: stored, nothing sent") << "010"
                                                             << "十级"
                                                             << "" << QStringList { "十级:010" } << "";
        QTest::newRow("letters refused")
            << "01a"
            << "一级"
            << "" << QStringList {} << "warning:" + PrefixOperations::PrefixNotDigitsText;
        // Twelve digits is the longest prefix accepted. With the level that makes thirteen
        // characters, so the filler 0 is added here too.
        QTest::newRow("twelve digits") << "010123456789"
                                       << "三级"
                                       << "EE230B673A1A12345678900CEB" << QStringList { "三级:010123456789" } << "";
        QTest::newRow("thirteen digits refused")
            << "0101234567890"
            << "一级"
            << "" << QStringList {} << "warning:" + PrefixOperations::PrefixTooLongText;
        QTest::newRow("empty refused")
            << ""
            << "一级"
            << "" << QStringList {} << "warning:" + PrefixOperations::PrefixNotDigitsText;
    }
    void restrictedPrefixes()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, level);
        QFETCH(QString, sent);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        World w;
        w.prefixes->addRestrictedPrefix(prefix, level);
        w.prefixes->addRestrictedPrefix(prefix, level); // twice: one row
        // The repeated call sends its frame again even though the row exists already, so the
        // expected text is the same frame twice.
        QCOMPARE(w.sent.join(QLatin1Char(';')), sent.isEmpty() ? QString() : sent + QLatin1Char(';') + sent);
        // The wait has to follow the sending: a refused prefix or an unknown level must not leave
        // the program waiting for an answer to nothing.
        QCOMPARE(w.ack->isArmed() || w.ack->isRunning(), !sent.isEmpty());
        QCOMPARE(w.prefixRows(), rows);
        // value(0) gives an empty string when no message was shown, so accepted rows can state
        // their expectation as an empty message.
        QCOMPARE(w.op.shown.value(0), message);
    }

    void clearLevelAndPlan()
    {
        World w;
        w.prefixes->addRestrictedPrefix(QStringLiteral("010"), QStringLiteral("一级"));
        w.prefixes->addRestrictedPrefix(QStringLiteral("13"), QStringLiteral("二级"));
        w.sent.clear();
        w.prefixes->clearLevel(QStringLiteral("一级"));
        // Clearing sends the level followed by 0, here 10, and deletes only that level's rows, so
        // 二级:13 survives.
        QCOMPARE(w.sent, QStringList { "EE230B67100CEB" });
        QCOMPARE(w.prefixRows(), QStringList { "二级:13" });

        w.sent.clear();
        QVERIFY(w.prefixes->changeNumberingPlan(QStringLiteral("8"), QStringLiteral("3")));
        QVERIFY(!w.prefixes->changeNumberingPlan(QStringLiteral("0"), QStringLiteral("3")));
        QVERIFY(!w.prefixes->changeNumberingPlan(QStringLiteral("9"), QStringLiteral("5")));
        QVERIFY(!w.prefixes->changeNumberingPlan(QStringLiteral("x"), QStringLiteral("3")));
        // Of the four calls only the first sends: prefix 8 with length 3 travels as 83. Prefix 0,
        // length 5 and the letter are refused before a frame is built.
        QCOMPARE(w.sent, QStringList { "EE230B52830CEB" });
        QCOMPARE(w.op.shown.mid(0, 2),
            (QStringList { "warning:对不起,只能在1到9之间", "warning:对不起,字头长度只能在2到4之间" }));
        Settings s;
        QCOMPARE(s.numberLength(8), QStringLiteral("3"));
        // Gives prefix 9 a text in place of a length, so that the line read after
        // clearNinePrefix() shows it went back to four digits.
        s.setNumberLength(9, QStringLiteral("呼总台"));
        w.prefixes->clearNinePrefix();
        QCOMPARE(w.sent.last(), QStringLiteral("EE230BA3A4AA0CEB"));
        // The list starts at prefix 1, so prefix 9 is at index 8. Prefix 5, which was never set,
        // shows the default length of 4.
        const QStringList lines = prefixLengthLines(s);
        QCOMPARE(lines.at(8), QStringLiteral("字头9=4位"));
        QCOMPARE(lines.at(4), QStringLiteral("字头5=4位"));
    }

    void outgoingCodes()
    {
        World w;
        Settings s;
        QVERIFY(w.prefixes->setOutgoingCode(2, QStringLiteral("8"), QStringLiteral("12")));
        QVERIFY(w.prefixes->setOutgoingCode(3, QStringLiteral("8"), QStringLiteral("3")));
        // The frame carries the code's number less one, the digit and a two-character trunk. Trunk
        // 12 goes as 12, but 3 is widened to 03 and sent as A3, while the setting keeps the short
        // form 83.
        QCOMPARE(w.sent, (QStringList { "EE230B8718120CEB", "EE230B8728A30CEB" }));
        QCOMPARE(s.secondOutgoingCode(), QStringLiteral("812"));
        QCOMPARE(s.thirdOutgoingCode(), QStringLiteral("83"));
        // An empty list sends nothing: it would build an odd frame.
        w.sent.clear();
        QVERIFY(!w.prefixes->setOutgoingCode(2, QString(), QStringLiteral("3")));
        QVERIFY(!w.prefixes->setOutgoingCode(3, QStringLiteral("8"), QString()));
        QVERIFY(!w.prefixes->setOutgoingCode(2, QStringLiteral("8"), QStringLiteral("x")));
        QVERIFY(w.sent.isEmpty());
        QCOMPARE(s.thirdOutgoingCode(), QStringLiteral("83"));
        // Clearing: the clear command, then 0 on 0, which stores "00".
        w.prefixes->clearOutgoingCode(2);
        w.prefixes->clearOutgoingCode(3);
        // Each clear sends two frames: the plain clear, then digit 0 with trunk 00 written as AA.
        // The order matters, and the second one leaves 00 in the settings.
        QCOMPARE(w.sent,
            (QStringList { "EE230B87100CEB", "EE230B8710AA0CEB", "EE230B87200CEB", "EE230B8720AA0CEB" }));
        QCOMPARE(s.secondOutgoingCode(), QStringLiteral("00"));
        QCOMPARE(s.thirdOutgoingCode(), QStringLiteral("00"));
        QCOMPARE(ParameterSettings::read(s).secondCodeIndex, -1);
    }

    void digitMap()
    {
        World w;
        // The answers are used up in order by the three calls below: a known extension, an unknown
        // one, and an empty answer.
        w.op.inputs << QStringLiteral("801") << QStringLiteral("999") << QString();
        w.ivr->setDigitExtension(1, 3);
        w.ivr->setDigitExtension(1, 4);
        w.ivr->setDigitExtension(1, 5);
        // Only 801 produces a frame: digit 1 as A1, the extension as 8A1, and a filler 0. The slot
        // number is not sent; it only picks the column, fj3.
        QCOMPARE(w.sent, QStringList { "EE230B25A18A100CEB" });
        QCOMPARE(w.slotsOf(1), QStringLiteral("0,0,801,0,0,0,0,0"));
        QCOMPARE(w.op.prompts.first(), QStringLiteral("导航分机|数字1的导航分机为"));
        // Just one warning is expected, for 999. The empty answer ends the action silently and
        // leaves its slot alone.
        QCOMPARE(w.op.shown, QStringList { "warning:" + IvrOperations::NoSuchExtensionText });
        // Fills the first and the last slot, so clearing digit 9 is seen to reach both ends of the
        // row.
        QVERIFY(w.t.db().exec(QStringLiteral("update dhfj set fj1='8012',fj8='801' where shuzi='9'")));
        w.ivr->clearDigit(9);
        QCOMPARE(w.sent.last(), QStringLiteral("EE230B24A90CEB"));
        QCOMPARE(w.slotsOf(9), QStringLiteral("0,0,0,0,0,0,0,0"));
        w.ivr->setNavigationMode(QStringLiteral("排队响铃"));
        // This mode needs two commands, and they go out in a single send call as one joined
        // string.
        QCOMPARE(w.sent.last(), QStringLiteral("EE230B1A0CEBEE230B19100CEB"));
        QCOMPARE(Settings().ivrMode(), QStringLiteral("排队响铃"));
        w.ivr->restorePrompts();
        QCOMPARE(w.sent.last(), QStringLiteral("EE230B12800CEB"));
        QVERIFY(w.ack->isArmed() || w.ack->isRunning());
    }

    // The recording runs 29 ticks of its own timer; the prompt plays on each.
    void recordingProgress()
    {
        QStringList sent;
        int plays = 0;
        auto ticks = std::make_unique<ManualTicks>();
        // The recording takes ownership of the ticks, so this plain pointer is kept to drive them
        // and is valid only while r lives.
        ManualTicks* timer = ticks.get();
        PromptRecording r([&](const QString& hex) { sent << hex; }, [&] { ++plays; }, std::move(ticks));
        QSignalSpy started(&r, &PromptRecording::started);
        QSignalSpy advanced(&r, &PromptRecording::advanced);
        QSignalSpy finished(&r, &PromptRecording::finished);
        QVERIFY(r.start(2));
        QCOMPARE(sent, QStringList { "EE230B12200CEB" });
        QCOMPARE(started.count(), 1);
        // The announced total is 30 although 29 ticks follow, because starting already counts as
        // the first step.
        QCOMPARE(started.at(0).at(0).toInt(), 30);
        QCOMPARE(r.count(), 1);
        QVERIFY(!r.start(3)); // a second press while recording
        QCOMPARE(sent.size(), 1);
        int n = 0;
        // Runs until tick() returns false, so n shows how many ticks the recording took before its
        // timer ended.
        while (timer->tick())
            ++n;
        QCOMPARE(n, 29);
        QCOMPARE(plays, 29);
        QCOMPARE(advanced.count(), 29);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(r.count(), 30);
        // Once finished, the object accepts a new recording. The prompt number is the digit after
        // 12 in the frame: 20 for prompt 2 and 30 for prompt 3.
        QVERIFY(r.start(3));
        QCOMPARE(sent.last(), QStringLiteral("EE230B12300CEB"));
    }

    void communicationsRoundTrip()
    {
        World w;
        Settings s;
        // No forwarding port stored: start-up forwards nothing, and the tab
        // says so, with Com1 offered for the day forwarding is chosen.
        QVERIFY(!ParameterSettings::read(s).forwarding);
        QCOMPARE(ParameterSettings::read(s).forwardingPortText, QStringLiteral("Com1"));
        // A plain COM name is stored as its bare number, and the text shown for it is rebuilt as
        // Com3.
        QVERIFY(comms::setSerialLink(QStringLiteral("COM3")));
        QCOMPARE(s.serialPort(), QStringLiteral("3"));
        QCOMPARE(ParameterSettings::read(s).serialPortText, QStringLiteral("Com3"));
        // A device of this machine is mapped to a free number (two pseudo-
        // terminals stand in for the adapters, reached through links as
        // /dev/serial/by-id names are).
        QTemporaryDir folder;
        const QString usb = folder.filePath(QStringLiteral("ttyUSB0"));
        const QString acm = folder.filePath(QStringLiteral("ttyACM0"));
        PtyPair adapters(usb, acm);
        QVERIFY(adapters.ready());
        // The device takes number 1, the lowest not in use. The port setting holds that number and
        // the path is kept separately under it.
        QVERIFY(comms::setForwarding(true, usb));
        QCOMPARE(s.forwardingPort(), QStringLiteral("1"));
        QVERIFY(ParameterSettings::read(s).forwarding);
        QCOMPARE(s.serialDevice(1), usb);
        // Number 1 now belongs to the forwarding device, so this one gets 2, although the link
        // itself was on 3 until now.
        QVERIFY(comms::setSerialLink(acm));
        QCOMPARE(s.serialPort(), QStringLiteral("2"));
        QCOMPARE(s.serialDevice(2), acm);
        QVERIFY(comms::setSerialLink(acm)); // same device, same number
        QCOMPARE(s.serialDevice(3), QString());
        // Paths that are no serial device are refused and not written.
        QFile plain(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The cases are a regular file, a folder, a missing path, a path over the length limit,
        // and a real device path followed by a line break and a section header.
        for (const QString& bad : { plain.fileName(), folder.path(), folder.filePath(QStringLiteral("gone")),
                 QStringLiteral("/dev/") + QString(comms::MaxDevicePathLength, QLatin1Char('x')),
                 usb + QStringLiteral("\n[端口]") }) {
            QVERIFY2(!comms::isSerialDevice(bad), qPrintable(bad));
            QVERIFY2(!comms::setSerialLink(bad), qPrintable(bad));
        }
        // Neither the port nor the device map may change after a refusal; the values are those
        // from the last accepted call.
        QCOMPARE(s.serialPort(), QStringLiteral("2"));
        QCOMPARE(s.serialDevice(3), QString());
        QVERIFY(comms::setSerialLink(QStringLiteral("COM2"))); // the plain port forgets the device
        QCOMPARE(s.serialDevice(2), QString());
        QVERIFY(!comms::setSerialLink(QStringLiteral("COM12")));

        // A network link is stored as port 99 with the address in a setting of its own, and
        // reading the settings turns that number back into the network flag.
        QVERIFY(comms::setNetworkLink(QStringLiteral("127.0.0.1")));
        QCOMPARE(s.serialPort(), QStringLiteral("99"));
        QCOMPARE(s.networkAddress(), QStringLiteral("127.0.0.1"));
        QVERIFY(ParameterSettings::read(s).network);
        QCOMPARE(ParameterSettings::read(s).serialPortText, QStringLiteral("Com99"));
        QVERIFY(comms::setNetworkLink(QStringLiteral("pbx-module.local")));
        // Refused are a part above 255, too few parts, an empty text, a blank, an IPv6 address and
        // a name starting with a hyphen. The last good address stays stored.
        for (const char* bad : { "10.1.1.256", "10.1.1", "", "a b", "::1", "-x.example" })
            QVERIFY2(!comms::setNetworkLink(QString::fromLatin1(bad)), bad);
        QCOMPARE(s.networkAddress(), QStringLiteral("pbx-module.local"));

        // With forwarding off the given port is ignored: 无 is stored in place of 4, and the
        // display text becomes Com无.
        QVERIFY(comms::setForwarding(false, QStringLiteral("COM4")));
        QCOMPARE(s.forwardingPort(), QStringLiteral("无"));
        const ParameterSettings p = ParameterSettings::read(s);
        QCOMPARE(p.forwardingPortText, QStringLiteral("Com无"));
        QVERIFY(!p.forwarding);
    }

    void ipTail_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("tail"); // 0: refused
        QTest::newRow("trimmed") << " 12 " << 12;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("255") << "255" << 255;
        // Leading zeros are read as decimal, so 012 is 12 and not an octal 10.
        QTest::newRow("leading zero") << "012" << 12;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("256") << "256" << 0;
        QTest::newRow("path") << "../1" << 0;
        QTest::newRow("sign") << "+5" << 0;
        QTest::newRow("text") << "abc" << 0;
    }
    void ipTail()
    {
        QFETCH(QString, answer);
        QFETCH(int, tail);
        // Zero can stand for a refusal because accepted tails run from 1 to 255.
        QCOMPARE(comms::ipTail(answer).value_or(0), tail);
    }

    void ipTailStored()
    {
        World w;
        Board board;
        // The tail for port 5 is written to the column named password and also to the board, so
        // both have to agree afterwards.
        QVERIFY(comms::storeIpTail(w.t.db(), &board, 5, 12));
        QCOMPARE(scalarOf(QStringLiteral("select \"password\" from yonghu where part=5")).toString(),
            QStringLiteral("12"));
        QCOMPARE(board.extensionPassword(5), QStringLiteral("12"));
    }

    // The switch applies to the next incoming call at once.
    void screenPopSwitch()
    {
        World w;
        Console console(w.t.db());
        QVERIFY(console.loadExtensionLists());
        QSignalSpy notices(&console.incoming(), &IncomingCalls::noticeRequested);
        comms::setScreenPop(true, console.incoming());
        QCOMPARE(Settings().screenPop(), QStringLiteral("开"));
        // The byte after EA18 is the port, and the rest are the caller's digits, one per byte: 01
        // 03 09 01 and so on gives 13912345678.
        console.dispatcher().Chuli(QStringLiteral("EA18020103090102030405060708EB"));
        QCOMPARE(notices.count(), 1);
        comms::setScreenPop(false, console.incoming());
        QCOMPARE(Settings().screenPop(), QStringLiteral("关"));
        console.dispatcher().Chuli(QStringLiteral("EA18030103090102030405060708EB"));
        QCOMPARE(notices.count(), 1);
        // Switching the notice off must not stop the call from being recorded: port 3 still holds
        // the caller's number.
        QCOMPARE(console.board().slot(3)->callerNumber, QStringLiteral("13912345678"));
    }

    void netModuleTool()
    {
        World w;
        Settings s;
        s.setNetModuleTool(QStringLiteral("/nonexistent/NetModuleConfig"));
        QString program;
        // The program path is handed back even when the start fails, so the caller can name it in
        // a message.
        QVERIFY(!comms::startNetModuleTool(&program));
        QCOMPARE(program, QStringLiteral("/nonexistent/NetModuleConfig"));
        // The standard Unix command true exits at once, which is enough here because only the
        // start is checked.
        s.setNetModuleTool(QStringLiteral("true"));
        QVERIFY(comms::startNetModuleTool());
    }
};

// Runs on a QCoreApplication without a display; prompts and warnings are captured by the Operator
// fixture.
QTEST_GUILESS_MAIN(TestServiceOperations)
#include "test_serviceoperations.moc"
