/*
 * Calls tmr1Timer directly instead of waiting for a timer, so one call stands for one tick and the
 * test chooses the time it sees through the fixture's setNow. Apart from the check of wlh, a test
 * builds a BillingFixture, makes a TimedTasks from it with tasks(), and puts its input in place as
 * a drop file, a xiangling row or a board slot. After some ticks it looks at the frames in f.sent,
 * the database, the board and the drop file's text. The billing settings sit in m_billing, which
 * the TimedTasks gets through a callback.
 */
#include "billingfixture.h"

#include "billing/dropfiles.h"
#include "billing/timedtasks.h"
#include "core/gbk.h"

using namespace pbx;

namespace {
// The text goes out in GBK and without text mode, so the "\r\n" a test gives reaches the file as
// it stands. Earlier content is replaced.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Gbk::encode(text));
}

// A file that cannot be opened reads as an empty string, which matches none of the texts the tests
// expect.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? Gbk::decode(f.readAll()) : QString();
}

// What a handled drop file must hold: processed("80013OK") is that line, then dropFileNotice(),
// each ended with CRLF. The notice comes from the program's own function, so its wording is not
// checked here.
QString processed(const QString &first)
{
    return first + "\r\n" + dropFileNotice() + "\r\n";
}
} // namespace

// The one-second tick: drop files, billable seconds and wake-up rings.
class TestTimedTasks : public QObject
{
    Q_OBJECT
    TimedTasks::BillingValues m_billing;

    // The callback reads m_billing when it is called, not when it is made. Tests declare the
    // result after the fixture, so it is destroyed before the board and the database it was given.
    std::unique_ptr<TimedTasks> tasks(BillingFixture &f)
    {
        return std::make_unique<TimedTasks>(f.board, f.db.db(), f.sender(), [this] { return m_billing; });
    }

private slots:
    // Runs before each test function and each data row, so a reversalMode set by one row does not
    // reach the next.
    void init() { m_billing = {}; }

    // "80013" is extension 8001 followed by the level digit 3: one tick sends the frame, stores
    // level 3 for 8001 and marks the line OK in the file.
    void levelDropFile()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        auto t = tasks(f);
        writeFile(f.db.file("Grade.txt"), "80013\r\n");
        t->tmr1Timer();
        QCOMPARE(f.sent, QStringList { "EE230B618AA1300CEB" });
        QCOMPARE(scalarOf("select \"level\" from yonghu where usernumber=8001").toInt(), 3);
        QCOMPARE(readFile(f.db.file("Grade.txt")), processed("80013OK"));
        // The file is still there, now with its OK and the notice. This tick shows that a handled
        // line is not sent again.
        t->tmr1Timer();
        QCOMPARE(f.sent.size(), 1);
    }

    // The first row has a letter inside the number, the second a space where the level digit
    // belongs, and the third a time that is not in the 06:30:00 form.
    void badDropFilesDoNothingAndAreLoggedOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::newRow("level: letter in the extension") << "Grade.txt" << "8A013";
        QTest::newRow("level: not a digit") << "Grade.txt" << "8001 ";
        QTest::newRow("wake-up: no time") << "Clock.txt" << "8001 6:30";
    }
    // The refused file keeps its content, so three ticks can meet the same line. Its name must
    // still appear in the error log once, not three times.
    void badDropFilesDoNothingAndAreLoggedOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        BillingFixture f;
        QVERIFY(f.db.opened);
        auto t = tasks(f);
        writeFile(f.db.file(file), line + "\r\n");
        t->tmr1Timer();
        t->tmr1Timer();
        t->tmr1Timer();
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(scalarOf("select count(*) from yonghu where \"level\" <> 0").toInt(), 0);
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 0);
        QCOMPARE(readFile(f.db.file(file)), line + "\r\n");
        QCOMPARE(f.errorLog().count(file), 1);
    }

    // Position is the extension's place in the board's list. The last two rows sit on either side
    // of the limit: 254 is still stored, 255 is refused.
    void wakeUpDropFile_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("stored");
        QTest::newRow("position 12") << 12 << true;
        QTest::newRow("position 254") << 254 << true;
        QTest::newRow("position 255 cannot ring") << 255 << false;
    }
    void wakeUpDropFile()
    {
        QFETCH(int, position);
        QFETCH(bool, stored);
        BillingFixture f;
        QVERIFY(f.db.opened);
        QStringList numbers;
        // Positions count from 1, so position 12 is numbers[11]. The other entries are 9001 to
        // 9256 and cannot be mistaken for 8001.
        for (int p = 1; p <= 256; ++p)
            numbers << (p == position ? QStringLiteral("8001") : QString::number(9000 + p));
        f.board.setExtensionLists(numbers, {});
        auto t = tasks(f);
        writeFile(f.db.file("Clock.txt"), "8001 06:30:00\r\n");
        t->tmr1Timer();
        // A refused call leaves no row, and the line gets no OK.
        if (!stored) {
            QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 0);
            QCOMPARE(readFile(f.db.file("Clock.txt")), QStringLiteral("8001 06:30:00\r\n"));
            return;
        }
        // The row starts as not yet rung (否) with a count of 0, and of the 06:30:00 in the file
        // only 06:30 is kept.
        auto q = f.db.db().query("select wlh, sj, xiang, fjh, chang from xiangling");
        QVERIFY(q && q->next());
        QCOMPARE(q->value(0).toString(), TimedTasks::wlh(position));
        QCOMPARE(q->value(1).toString(), QStringLiteral("06:30"));
        QCOMPARE(q->value(2).toString(), QStringLiteral("否"));
        QCOMPARE(q->value(3).toString(), QStringLiteral("8001"));
        QCOMPARE(q->value(4).toInt(), 0);
        QVERIFY(!q->next());
        QCOMPARE(readFile(f.db.file("Clock.txt")), processed("8001 06:30:00OK"));
        // The marked line must not add a second row.
        t->tmr1Timer();
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 1);
    }

    // 10 is the case that shows the padding: one hex digit becomes "0A", not "A".
    void wlhIsTwoUpperHexDigits()
    {
        QCOMPARE(TimedTasks::wlh(10), QStringLiteral("0A"));
        QCOMPARE(TimedTasks::wlh(12), QStringLiteral("0C"));
        QCOMPARE(TimedTasks::wlh(254), QStringLiteral("FE"));
    }

    // Two wake-up calls of one room: finishing the first leaves the second
    // pending, and it rings at its own time.
    void twoWakeUpCallsOfOneRoom()
    {
        BillingFixture f(QDateTime(QDate(2024, 5, 17), QTime(6, 30, 0)));
        QVERIFY(f.db.opened);
        QVERIFY(TimedTasks::addWakeUp(f.db.db(), 12, "06:30", "8012"));
        QVERIFY(TimedTasks::addWakeUp(f.db.db(), 12, "07:00", "8012"));
        auto t = tasks(f);
        // Fourteen ticks, one more than the thirteen rings a call gets, so a fourteenth frame
        // would show up in f.sent.
        for (int tick = 0; tick < 14; ++tick) {
            f.setNow(QDateTime(QDate(2024, 5, 17), QTime(6, 30, tick)));
            t->tmr1Timer();
        }
        QCOMPARE(f.sent, QStringList(13, "EE2D0CEB"));
        QCOMPARE(scalarOf("select xiang from xiangling where sj='06:30'").toString(), QStringLiteral("是"));
        QCOMPARE(scalarOf("select chang from xiangling where sj='06:30'").toInt(), 13);
        QCOMPARE(scalarOf("select xiang from xiangling where sj='07:00'").toString(), QStringLiteral("否"));
        QCOMPARE(scalarOf("select chang from xiangling where sj='07:00'").toInt(), 0);

        // Emptied so that the one frame checked below can only come from the 07:00 call.
        f.sent.clear();
        f.setNow(QDateTime(QDate(2024, 5, 17), QTime(7, 0, 0)));
        t->tmr1Timer();
        QCOMPARE(f.sent, QStringList { "EE2D0CEB" });
    }

    // While the link is down nothing is sent for a drop file or a wake-up
    // call, nothing is marked done and nothing is counted. A ring that fell
    // due meanwhile is sent when the link is back within a quarter of an
    // hour of its time; later than that it is marked missed and logged.
    void linkDownHoldsTimedWork_data()
    {
        QTest::addColumn<int>("downMinutes");
        QTest::addColumn<bool>("rings");
        QTest::newRow("back after 10 minutes: rings late") << 10 << true;
        QTest::newRow("back after 16 minutes: missed") << 16 << false;
    }
    void linkDownHoldsTimedWork()
    {
        QFETCH(int, downMinutes);
        QFETCH(bool, rings);
        BillingFixture f(QDateTime(QDate(2024, 5, 17), QTime(6, 30, 0)));
        QVERIFY(f.db.opened);
        QVERIFY(TimedTasks::addWakeUp(f.db.db(), 12, "06:30", "8012"));
        writeFile(f.db.file("Grade.txt"), "80013\r\n");
        auto t = tasks(f);
        bool up = false;
        // The callback holds a reference to up, so setting it to true further down is seen by the
        // next tick without another setLinkReady.
        t->setLinkReady([&up] { return up; });
        // Ticks through the whole of 06:30, so the minute the call was due in has passed before
        // the link returns.
        for (int second = 0; second < 60; ++second) {
            f.setNow(QDateTime(QDate(2024, 5, 17), QTime(6, 30, second)));
            t->tmr1Timer();
        }
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(readFile(f.db.file("Grade.txt")), QStringLiteral("80013\r\n"));
        QCOMPARE(scalarOf("select chang from xiangling").toInt(), 0);

        up = true;
        // 06:40 or 06:46, on either side of the 06:45 limit. The minutes are added inside QTime,
        // so downMinutes has to stay below 30 for the time to be valid.
        f.setNow(QDateTime(QDate(2024, 5, 17), QTime(6, 30 + downMinutes, 0)));
        t->tmr1Timer();
        QCOMPARE(readFile(f.db.file("Grade.txt")), processed("80013OK"));
        // The level frame comes first: the waiting drop file and the late ring go out in the same
        // tick, in this order.
        QStringList expected { "EE230B618AA1300CEB" };
        if (rings)
            expected << "EE2D0CEB";
        QCOMPARE(f.sent, expected);
        // After a single late ring the call is still open (否), while a missed one is closed at
        // once with MissedText.
        QCOMPARE(scalarOf("select xiang from xiangling").toString(),
            rings ? QStringLiteral("否") : TimedTasks::MissedText);
        QCOMPARE(f.errorLog().contains("missed"), !rings);
        if (!rings)
            return;
        // With the tick above this makes fourteen again. The clock stays at 06:40:00 meanwhile, so
        // the rings are counted by ticks and not by elapsed seconds.
        for (int tick = 1; tick < 14; ++tick)
            t->tmr1Timer();
        QCOMPARE(f.sent.count("EE2D0CEB"), 13);
        QCOMPARE(scalarOf("select xiang from xiangling").toString(), QStringLiteral("是"));
    }

    // startsAt is the first second that counts as 1. With a delay of 10, second 10 still gives 0
    // and second 11 gives 1.
    void billingStartsOnTheFirstPositiveSecond_data()
    {
        QTest::addColumn<bool>("reversalMode");
        QTest::addColumn<int>("reversal");
        QTest::addColumn<int>("startsAt"); // seconds after seizure
        QTest::newRow("delay 10") << false << 0 << 11;
        QTest::newRow("reversal reported") << true << 999 << 2;
        QTest::newRow("reversal mode, none reported") << true << 0 << 89;
    }
    // For the row "delay 10" the clock goes to 09:00:10 and nothing is billable; 09:00:11, :12 and
    // :13 then give 1, 2 and 3. The caption gains 开始计费 before its line break at the first of these
    // and must not gain it again.
    void billingStartsOnTheFirstPositiveSecond()
    {
        QFETCH(bool, reversalMode);
        QFETCH(int, reversal);
        QFETCH(int, startsAt);
        const QDateTime seized(QDate(2024, 5, 17), QTime(9, 0, 0));
        BillingFixture f(seized);
        QVERIFY(f.db.opened);
        m_billing.reversalMode = reversalMode;
        auto t = tasks(f);
        // Xiantu returns the index buttonCaption takes, while the slot is found by the 3 in the
        // caption's brackets.
        const int k = f.board.Xiantu("(3.)8001-出外线\rCALL:0105");
        TTRK *s = f.board.slot(3);
        s->startTime = seized;
        s->reversal = reversal;
        f.setNow(seized.addSecs(startsAt - 1));
        t->tmr1Timer();
        QCOMPARE(s->billableSeconds, 0);
        QCOMPARE(f.board.buttonCaption(k), QStringLiteral("(3.)8001-出外线\rCALL:0105"));
        for (int extra = 0; extra < 3; ++extra) {
            f.setNow(seized.addSecs(startsAt + extra));
            t->tmr1Timer();
            QCOMPARE(s->billableSeconds, 1 + extra);
            QCOMPARE(f.board.buttonCaption(k), QStringLiteral("(3.)8001-出外线开始计费\rCALL:0105"));
        }
    }
};

QTEST_GUILESS_MAIN(TestTimedTasks)
#include "test_timedtasks.moc"
