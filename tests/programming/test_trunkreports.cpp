/*
 * Checks how trunk messages, given as hex text, become column changes, and how those changes reach
 * the trk table. The first test calls the trunkreport readers directly: each data row pairs a
 * message with the expected changes as one line of text, and an empty text means the reader must
 * return no change. The second sends messages through a Console's dispatcher and reads trk back.
 * Its messages share one database, so the final rows show their combined effect.
 */
#include "app/console.h"
#include "programming/trunkreports.h"

#include "db/tempdb.h"

#include <QtTest>

using namespace pbx;

namespace {
// "trunk:column=value" per change, ';' between them.
QString describe(const TrunkReportEffect& effect)
{
    QStringList out;
    for (const TrunkChange& c : effect) {
        QStringList sets;
        // The columns drive the loop: a value missing from the list shows as "column=" and fails
        // the comparison, while a surplus value would go unseen.
        for (int i = 0; i < c.columns.size(); ++i)
            sets << c.columns[i] + QLatin1Char('=') + c.values.value(i).toString();
        out << QString::number(c.trunk) + QLatin1Char(':') + sets.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

// One change per trunk from 1 on: set where bits has a 1.
QString flags(const char* column, const char* set, const char* clear, const QString& bits)
{
    QStringList out;
    for (int i = 0; i < bits.size(); ++i)
        out << QStringLiteral("%1:%2=%3")
                   .arg(i + 1)
                   .arg(QLatin1String(column), QString::fromUtf8(bits[i] == QLatin1Char('1') ? set : clear));
    // With column "on", set 关 and clear 开, the bits "01" give "1:on=开;2:on=关". The length of bits
    // is also the number of trunks expected to change, so a short report is described by a short
    // string.
    return out.join(QLatin1Char(';'));
}

// Answers for every port, even 0 (8000) and 255 (8255), so a row expecting no change shows that
// the reader itself refused the port, not that the lookup failed.
QString numberOf(int port)
{
    return QString::number(8000 + port);
}
} // namespace

class TestTrunkReports : public QObject {
    Q_OBJECT
private slots:
    // EA35, EA36 and EA49 carry a trunk number in hex after the code, so 1E is trunk 30. EA38,
    // EA3B and EA3C carry none: the position of the data decides the trunk.
    void readers_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("changes");

        QTest::newRow("EA35 one entry") << "EA350305EB"
                                        << "3:xunizongji1=8005";
        QTest::newRow("EA35 four entries") << "EA351E010203FFEB"
                                           << "30:xunizongji1=8001,xunizongji2=8002,xunizongji3=8003,"
                                              "xunizongji4=8255";
        QTest::newRow("EA35 no entry") << "EA3503EB"
                                       << "";
        // Five entries are one more than the four columns. The whole message is dropped, not cut
        // to its first four.
        QTest::newRow("EA35 five entries") << "EA35030102030405EB"
                                           << "";
        // Hex 21 is 33, one above the highest trunk accepted here; the EA49 row with hex 20 covers
        // trunk 32.
        QTest::newRow("EA35 trunk 33") << "EA352105EB"
                                       << "";
        QTest::newRow("EA35 port 0") << "EA350300EB"
                                     << "";
        QTest::newRow("EA36 two entries") << "EA360A0102EB"
                                          << "10:zx1=8001,zx2=8002";
        QTest::newRow("EA36 not hex") << "EA360A0GEB"
                                      << "";

        QStringList groups { "1:specgroup=3" };
        for (int t = 2; t <= 15; ++t)
            groups << QStringLiteral("%1:specgroup=0").arg(t);
        groups << "16:specgroup=9";
        QTest::newRow("EA38 sixteen groups")
            << "EA3803" + QString("00").repeated(14) + "09EB" << groups.join(';');
        // The unusable A5 still takes up trunk 2's position, so 02 goes to trunk 3 and trunk 2
        // gets no change at all.
        QTest::newRow("EA38 short, a bad byte skipped") << "EA3801A502EB"
                                                        << "1:specgroup=1;3:specgroup=2";

        // The bytes of each pair are swapped, then each low digit covers four trunks, lowest bit
        // first. 01 00 00 08 becomes 00 01 08 00: the 1 in the second digit is trunk 5, the 8 in
        // the third is trunk 12.
        QTest::newRow("EA3B trunks 5 and 12 off")
            << "EA3B01000008EB" << flags("on", "关", "开", "0000100000010000");
        QTest::newRow("EA3B high digits ignored")
            << "EA3BF1F0F0F8EB" << flags("on", "关", "开", "0000100000010000");
        QTest::newRow("EA3B past four bytes ignored")
            << "EA3B0000000011EB" << flags("on", "关", "开", "0000000000000000");
        // Swapped to 00 01, two bytes cover only trunks 1-8; trunks 9-16 must be absent from the
        // result, not reported as on.
        QTest::newRow("EA3B two bytes") << "EA3B0100EB" << flags("on", "关", "开", "00001000");
        // Reordered 01 0E B0 00: the byte whose low digit starts the "EB" counts.
        QTest::newRow("EA3B EB across two bytes")
            << "EA3B0E0100B0EB" << flags("on", "关", "开", "10000111");
        QTest::newRow("EA3C EB across two bytes")
            << "EA3C0E0100B0EB" << flags("hurutype", "电脑值班", "人工值班", "10000111");
        QTest::newRow("EA3B not hex") << "EA3B0G000000EB"
                                      << "";
        QTest::newRow("EA3C trunks 5-8 computer duty")
            << "EA3C0F000000EB" << flags("hurutype", "电脑值班", "人工值班", "0000111100000000");
        // 00 01 08 00 swaps to 01 00 00 08, which reaches both ends of the range: the lowest bit
        // of the first digit and the highest bit of the last.
        QTest::newRow("EA3C trunks 1 and 16")
            << "EA3C00010800EB" << flags("hurutype", "电脑值班", "人工值班", "1000000000000001");

        QTest::newRow("EA49 four digits") << "EA49031795EB"
                                          << "3:fahaotype=1795";
        QTest::newRow("EA49 leading 0") << "EA49200123EB"
                                        << "32:fahaotype=0123";
        // Digits count in pairs, so 179 keeps only 17.
        QTest::newRow("EA49 odd drops the last") << "EA4903179EB"
                                                 << "3:fahaotype=17";
        // Trunk 3 has no stored prefix in this test, so the final 0 is a real digit and stays.
        // Only a match with the stored five digits makes it a filler.
        QTest::newRow("EA49 six digits ending in 0") << "EA4903179510EB"
                                                     << "3:fahaotype=179510";
        // Trunk 5 holds the five-digit prefix 17909, sent with a filler.
        QTest::newRow("EA49 stored five digits and the filler") << "EA4905179090EB"
                                                                << "5:fahaotype=17909";
        QTest::newRow("EA49 other six digits") << "EA4905179080EB"
                                               << "5:fahaotype=179080";
        QTest::newRow("EA49 no digits") << "EA4903EB"
                                        << "3:fahaotype=0";
        QTest::newRow("EA49 not digits") << "EA4903'1EB"
                                         << "";
        QTest::newRow("EA49 more than six") << "EA4903123456789AEB"
                                            << "";
        QTest::newRow("EA49 trunk 0") << "EA49001795EB"
                                      << "";
    }
    void readers()
    {
        QFETCH(QString, message);
        QFETCH(QString, changes);
        TrunkReportEffect e;
        // The code alone picks the reader, and whatever is not named below goes to the EA49
        // reader. A new data row with another code needs its own branch.
        const QString code = message.left(4);
        if (code == "EA35")
            e = trunkreport::virtualOperators(message, numberOf);
        else if (code == "EA36")
            e = trunkreport::dedicatedLines(message, numberOf);
        else if (code == "EA38")
            e = trunkreport::groups(message);
        else if (code == "EA3B")
            e = trunkreport::onOff(message);
        else if (code == "EA3C")
            e = trunkreport::incomingModes(message);
        else
            e = trunkreport::ipPrefix(message, [](int trunk) { return trunk == 5 ? QStringLiteral("17909") : QString(); });
        QCOMPARE(describe(e), changes);
    }

    // The console registers every trunk report; each writes trk, the slot
    // reports only their first slots.
    void consoleWritesTheTable()
    {
        TempDb t;
        QVERIFY(t.opened);
        // Marks every trunk in two columns that no message below fills, so a report that wrote
        // past the slots it carries would erase 8099 or 8098.
        QVERIFY(t.db().exec(QStringLiteral("update trk set xunizongji2='8099', zx4='8098'")));
        Console console(t.db());
        QVERIFY(console.loadExtensionLists());
        Dispatcher& d = console.dispatcher();
        // EA39 is only checked for a handler; the other six codes are also sent below.
        for (const char* code : { "EA35", "EA36", "EA38", "EA3B", "EA3C", "EA49", "EA39" })
            QVERIFY2(d.hasHandler(QLatin1String(code)), code);
        d.Chuli(QStringLiteral("EA350305EB"));
        d.Chuli(QStringLiteral("EA36030102EB"));
        d.Chuli(QStringLiteral("EA38") + QString("07").repeated(16) + QStringLiteral("EB"));
        d.Chuli(QStringLiteral("EA3B01000008EB"));
        d.Chuli(QStringLiteral("EA3C00000000EB"));
        d.Chuli(QStringLiteral("EA49031795EB"));
        d.Chuli(QStringLiteral("EA49040123EB"));
        // The prefix must be stored before the two messages arrive, as they are judged against it.
        // One brings seven digits, the other 17909 with its filler, and both must leave the five
        // digits as they are.
        QVERIFY(t.db().exec(QStringLiteral("update trk set fahaotype='17909' where part=6")));
        d.Chuli(QStringLiteral("EA49061790900EB"));
        d.Chuli(QStringLiteral("EA4906179090EB"));
        QCOMPARE(scalarOf(QStringLiteral("select fahaotype from trk where part=6")).toString(), QStringLiteral("17909"));
        // Joins nine columns into one text so that a single comparison covers a trunk. "on" is
        // quoted because it is an SQL keyword. A NULL in one column would make the whole text
        // NULL.
        const auto row = [](int trunk) {
            return scalarOf(
                QStringLiteral("select xunizongji1 || '/' || xunizongji2 || '/' || zx1 || '/' || zx2 || "
                               "'/' || zx4 || '/' || specgroup || '/' || \"on\" || '/' || hurutype || "
                               "'/' || fahaotype from trk where part=?"),
                { trunk })
                .toString();
        };
        QCOMPARE(row(3), QStringLiteral("8005/8099/8001/8002/8098/7/开/人工值班/1795"));
        // Trunk 4 got no EA35 or EA36, so its slots keep 0, and its prefix keeps the leading 0,
        // which storing it as a number would lose.
        QCOMPARE(row(4), QStringLiteral("0/8099/0/0/8098/7/开/人工值班/0123"));
        QCOMPARE(row(5), QStringLiteral("0/8099/0/0/8098/7/关/人工值班/0"));
        QCOMPARE(row(12), QStringLiteral("0/8099/0/0/8098/7/关/人工值班/0"));
        // Only trunks 1-16 are reported.
        QCOMPARE(row(17), QStringLiteral("0/8099/0/0/8098/0/开/电脑值班/0"));
    }
};

QTEST_GUILESS_MAIN(TestTrunkReports)
#include "test_trunkreports.moc"
