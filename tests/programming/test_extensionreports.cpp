/*
 * Checks how reports from the exchange about extensions are read and applied. The data-driven
 * tests hand a raw message to one function of extensionreport and compare the ReportEffect it
 * returns: row changes for yonghu, prefix lengths, or a line for a number file. The last test
 * sends such messages through the console's dispatcher and looks at the database, the settings,
 * the board and the file. In extension numbers and dialled digits A stands for 0, while a plain 0
 * is a filler or a blank.
 */
#include "core/settings.h"
#include "app/console.h"
#include "programming/extensionreports.h"

#include "db/tempdb.h"

#include <QtTest>

using namespace pbx;
using Row = ReportEffect::RowChange;
using Rows = QList<Row>;
using Prefix = ReportEffect::PrefixLength;

Q_DECLARE_METATYPE(Rows)

namespace {
// Builds the expected EA39 rows: character i of bits belongs to port firstPort + i, with 1 for 直拨
// and 0 for 拨0. The bits stand in port order, so the byte 05, binary 0101, is written "1010" here.
Rows modes(int firstPort, const QString& bits)
{
    Rows rows;
    for (int i = 0; i < bits.size(); ++i)
        rows.append({ firstPort + i, QStringLiteral("iszhibo"),
            bits.at(i) == QLatin1Char('1') ? QStringLiteral("直拨") : QStringLiteral("拨0") });
    return rows;
}
} // namespace

class TestExtensionReports : public QObject {
    Q_OBJECT
private slots:
    // What each report changes in yonghu, read from the message alone.
    void rowChanges_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<Rows>("rows");
        const QString n = QStringLiteral("usernumber");
        // The byte after the code is the port less one, so 02 means port 3, and 8A12 reads as
        // 8012.
        QTest::newRow("EA56 counts ports from 0") << "EA56028A12EB" << Rows { { 3, n, 8012 } };
        QTest::newRow("EA56 filler is no digit") << "EA56028A10EB" << Rows { { 3, n, 801 } };
        QTest::newRow("EA56 port 256") << "EA56FF8256EB" << Rows { { 256, n, 8256 } };
        // EA30 takes the port byte as it stands: 03 is port 3, where EA56 would make it 4.
        QTest::newRow("EA30 trailing filler") << "EA30038A10EB" << Rows { { 3, n, 801 } };
        QTest::newRow("EA30 leading filler") << "EA300308A1EB" << Rows { { 3, n, 801 } };
        QTest::newRow("EA30 A is 0") << "EA30058AA5EB" << Rows { { 5, n, 8005 } };
        // Four fillers leave no digit, and the row then stores 0 instead of being left out.
        QTest::newRow("EA30 all fillers: cleared") << "EA30050000EB" << Rows { { 5, n, 0 } };
        QTest::newRow("EA30 not digit-coded") << "EA30058B12EB" << Rows {};
        QTest::newRow("EA30 port 0") << "EA30008012EB" << Rows {};
        QTest::newRow("EA30 cut short") << "EA30058AEB" << Rows {};
        // 35 splits into the high nibble 3 for levelb and the low nibble 5 for level. The low
        // nibble's row comes first, and the comparison depends on that order.
        QTest::newRow("EA31 B then A nibble")
            << "EA310735EB" << Rows { { 7, QStringLiteral("level"), 5 }, { 7, QStringLiteral("levelb"), 3 } };
        QTest::newRow("EA31 both 0: unchanged") << "EA310700EB" << Rows {};
        // Since a 0 nibble means unchanged, class 0 has to be sent as A. In A0 the high nibble
        // sets levelb to 0 and the low one gives no row.
        QTest::newRow("EA31 A stores class 0") << "EA3107A0EB" << Rows { { 7, QStringLiteral("levelb"), 0 } };
        QTest::newRow("EA31 F stores 15") << "EA31070FEB" << Rows { { 7, QStringLiteral("level"), 15 } };
        QTest::newRow("EA31 not hex") << "EA3107G1EB" << Rows {};
        // The minutes are read as written, 45 as forty-five and not as hex, so a byte with a
        // letter such as 4A gives no row.
        QTest::newRow("EA32 minutes") << "EA320945EB" << Rows { { 9, QStringLiteral("huchushixian"), 45 } };
        QTest::newRow("EA32 hex minutes refused") << "EA32094AEB" << Rows {};
        QTest::newRow("EA33 group") << "EA330A07EB" << Rows { { 10, QStringLiteral("wxfz"), 7 } };
        QTest::newRow("EA33 group 12 refused") << "EA330A12EB" << Rows {};
        // The port counts from 1 but the trunk from 0, so 04 is stored as 5 and 0F as 16.
        QTest::newRow("EA41 trunk from 0") << "EA410104EB" << Rows { { 1, QStringLiteral("yue"), 5 } };
        QTest::newRow("EA41 F is trunk 16") << "EA41010FEB" << Rows { { 1, QStringLiteral("yue"), 16 } };
        QTest::newRow("EA41 no trunk byte") << "EA4101EB" << Rows {};
        // Each byte covers four ports, lowest bit first: 05 is 0101 and gives ports 1 to 4 the
        // bits 1010, 03 is 0011 and gives ports 5 to 8 the bits 1100.
        QTest::newRow("EA39 two bytes") << "EA390503EB" << modes(1, "1010") + modes(5, "1100");
        // The byte whose low digit starts the "EB" counts, as in every report.
        QTest::newRow("EA39 stops at an EB across bytes")
            << "EA39010EB1EB" << modes(1, "1000") + modes(5, "0111");
        // One bad character voids the whole report: the four ports of the good byte 01 get no rows
        // either.
        QTest::newRow("EA39 not hex") << "EA3901G1EB" << Rows {};
    }
    void rowChanges()
    {
        QFETCH(QString, message);
        QFETCH(Rows, rows);
        const QString code = message.left(4);
        // The report code picks the reader. Whatever is not named here goes to outgoingModes, so a
        // data row with a further code needs a branch of its own.
        ReportEffect e;
        if (code == QLatin1String("EA56"))
            e = extensionreport::numberAssigned(message);
        else if (code == QLatin1String("EA30"))
            e = extensionreport::number(message);
        else if (code == QLatin1String("EA31"))
            e = extensionreport::classes(message);
        else if (code == QLatin1String("EA32"))
            e = extensionreport::talkLimit(message);
        else if (code == QLatin1String("EA33"))
            e = extensionreport::group(message);
        else if (code == QLatin1String("EA41"))
            e = extensionreport::dedicatedTrunk(message);
        else
            e = extensionreport::outgoingModes(message);
        QCOMPARE(e.rows, rows);
        QVERIFY(e.prefixLengths.isEmpty());
    }

    void outgoingModesStopAtPort256()
    {
        QString message = QStringLiteral("EA39");
        // Seventy bytes of four ports each would reach port 280; the rows have to end at 256.
        for (int i = 0; i < 70; ++i)
            message += QStringLiteral("0F");
        const ReportEffect e = extensionreport::outgoingModes(message + QStringLiteral("EB"));
        QCOMPARE(e.rows.size(), 256);
        QCOMPARE(e.rows.last().port, 256);
    }

    void prefixLengths_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lengths"); // digits 1..9, "-" unchanged
        // The short form has eight length bytes for the digits 1 to 8 and says nothing about 9,
        // which stays unchanged.
        QTest::newRow("short form, 22 characters")
            << "EA3F0304040304040403EB" << QStringList { "3", "4", "4", "3", "4", "4", "4", "3", "-" };
        // The long form puts 00 before the eight lengths and a flag byte after them. Flag 01 gives
        // digit 9 the text 呼总台, flag 00 leaves it unchanged.
        QTest::newRow("long form, 9 to the operator")
            << "EA3F000202030304040404"
               "01EB"
            << QStringList { "2", "2", "3", "3", "4", "4", "4", "4", "呼总台" };
        QTest::newRow("long form, flag off") << "EA3F000404040404040404"
                                                "00EB"
                                             << QStringList { "4", "4", "4", "4", "4", "4", "4", "4", "-" };
        // Here only the bad entry goes, unlike EA39: 0F in the seventh place leaves out digit 7,
        // and digit 8 still gets its 3.
        QTest::newRow("a length that is no digit is left out")
            << "EA3F0304040304040F03EB" << QStringList { "3", "4", "4", "3", "4", "4", "-", "3", "-" };
        QTest::newRow("cut short") << "EA3F0304EB" << QStringList(9, "-");
    }
    void prefixLengths()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, lengths);
        QList<Prefix> expected;
        for (int digit = 1; digit <= 9; ++digit)
            if (lengths.at(digit - 1) != QLatin1String("-"))
                expected.append({ digit, lengths.at(digit - 1) });
        QCOMPARE(extensionreport::prefixLengths(message).prefixLengths, expected);
    }

    void dialledDigits_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        // After port 05 and the marker F3 the digits 8, 0, 1, A become "8 10", and the password 12
        // names the file Nu12.txt.
        QTest::newRow("0 is a blank, A is 0") << "EA1A05F3801AEB"
                                              << "12"
                                              << "Nu12.txt"
                                              << "8 10";
        // This F4 lies across the bytes 8F and 41, so it is searched for by characters and not by
        // bytes.
        QTest::newRow("F4 anywhere: ignored") << "EA1A05F38F41EB"
                                              << "12"
                                              << ""
                                              << "";
        QTest::newRow("port 15 is not the marker") << "EA1A0F3F3812EB"
                                                   << "7"
                                                   << "Nu7.txt"
                                                   << "812";
        QTest::newRow("no marker") << "EA1A058012EB"
                                   << "12"
                                   << ""
                                   << "";
        // The password becomes part of a file name, so one with other characters than digits
        // yields no file.
        QTest::newRow("password not digits") << "EA1A05F3801AEB"
                                             << "../x"
                                             << ""
                                             << "";
        QTest::newRow("password too long") << "EA1A05F3801AEB"
                                           << "1234"
                                           << ""
                                           << "";
        QTest::newRow("no password") << "EA1A05F3801AEB"
                                     << ""
                                     << ""
                                     << "";
    }
    void dialledDigits()
    {
        QFETCH(QString, message);
        QFETCH(QString, password);
        QFETCH(QString, file);
        QFETCH(QString, line);
        const ReportEffect e = extensionreport::dialledDigits(message, [&](int) { return password; });
        QCOMPARE(e.file.has_value(), !file.isEmpty());
        if (e.file) {
            QCOMPARE(e.file->name, file);
            QCOMPARE(e.file->line, line);
        }
    }

    // The console's dispatcher has every handler: a report reaches the
    // database, the settings file, the number list and the program folder.
    void consoleAppliesReports()
    {
        TempDb t;
        QVERIFY(t.opened);
        // The EA1A report below names port 5, and this password decides that its digits land in
        // Nu21.txt.
        QVERIFY(t.db().exec(QStringLiteral("update yonghu set \"password\"='21' where part=5")));
        Console console(t.db());
        QVERIFY(console.loadExtensionLists());
        Dispatcher& d = console.dispatcher();
        d.Chuli(QStringLiteral("EA30038A10EB"));
        d.Chuli(QStringLiteral("EA310335EB"));
        d.Chuli(QStringLiteral("EA320312EB"));
        d.Chuli(QStringLiteral("EA330304EB"));
        d.Chuli(QStringLiteral("EA410302EB"));
        // One byte reaches ports 1 to 4 only: port 1 gets 直拨, ports 2 to 4 get 拨0, and port 10
        // keeps what the database had.
        d.Chuli(QStringLiteral("EA3901EB"));
        d.Chuli(QStringLiteral("EA56098A12EB"));
        d.Chuli(QStringLiteral("EA3F000203030404040404"
                               "01EB"));
        d.Chuli(QStringLiteral("EA1A05F3801AEB"));
        const auto row = [&](int part) {
            auto q = t.db().query(QStringLiteral("select usernumber, \"level\", levelb, huchushixian, wxfz, "
                                                 "\"yue\", iszhibo from yonghu where part=?"),
                { part });
            QStringList out;
            if (q && q->next())
                for (int i = 0; i < 7; ++i)
                    out << q->value(i).toString();
            return out.join(QLatin1Char(','));
        };
        // In the order of the select: number 801, level 5 and levelb 3 from the byte 35, 12
        // minutes, group 4, trunk 02 plus one, and 拨0 from the third bit of 01.
        QCOMPARE(row(3), QStringLiteral("801,5,3,12,4,3,拨0"));
        QCOMPARE(row(1), QStringLiteral("8001,0,0,0,0,0,直拨"));
        QCOMPARE(row(10), QStringLiteral("8012,0,0,0,0,0,直拨"));
        // The board's list has followed the report without a second loadExtensionLists.
        QCOMPARE(console.board().extensionNumber(3), QStringLiteral("801"));
        Settings s;
        QCOMPARE(s.numberLength(1), QStringLiteral("2"));
        QCOMPARE(s.numberLength(8), QStringLiteral("4"));
        QCOMPARE(s.numberLength(9), QStringLiteral("呼总台"));
        QFile f(t.file(QStringLiteral("Nu21.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("8 10\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestExtensionReports)
#include "test_extensionreports.moc"
