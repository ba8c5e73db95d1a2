/*
 * Checks how the duty schedule, call delays, clock and flash time travel between the program, its
 * settings and the exchange. Exchange reports go through a Console's dispatcher, and the ten
 * schedule keys are then compared as one joined string. For the operator's actions, World gives
 * TimeSchedule a send function and a delay callback that record their arguments, so a test can
 * compare frames, settings, messages and the acknowledgement wait. Refused input must leave the
 * settings as they were.
 */
#include "core/clock.h"
#include "core/settings.h"
#include "link/dispatcher.h"
#include "app/console.h"
#include "programming/ackwait.h"
#include "programming/dutyreports.h"
#include "programming/timesettings.h"

#include "db/tempdb.h"
#include "manualticks.h"
#include "programmingfixture.h"

#include <QtTest>

using namespace pbx;

Q_DECLARE_METATYPE(QList<pbx::ScheduleKey>)

namespace {
// Every line of every error-log file of the program folder.
int errorLogLines(const QString& folder)
{
    int lines = 0;
    QDir dir(folder + QStringLiteral("/ErrorLog"));
    // A missing ErrorLog folder lists no files, so the result is 0 when nothing has been logged.
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        // Counts line ends, so an entry is included once its newline has been written.
        if (f.open(QIODevice::ReadOnly))
            lines += f.readAll().count('\n');
    }
    return lines;
}

// Joins start, end and mode of both duty segments, then weekday and mode of both day switches. The
// expected strings in this file depend on this order.
QString keys(const Settings& s)
{
    return QStringList { s.timedDuty(QStringLiteral("第一段起")), s.timedDuty(QStringLiteral("第一段止")),
        s.timedDuty(QStringLiteral("第一段三")), s.timedDuty(QStringLiteral("第二段起")),
        s.timedDuty(QStringLiteral("第二段止")), s.timedDuty(QStringLiteral("第二段三")),
        s.daySwitch(QStringLiteral("第一段起")), s.daySwitch(QStringLiteral("第一段止")),
        s.daySwitch(QStringLiteral("第二段起")), s.daySwitch(QStringLiteral("第二段止")) }
        .join(QLatin1Char('|'));
}

// What keys() returns when nothing is stored. Cancelling a segment or a day switch brings its part
// back to these same values, 00:00:01 for times and 1 for the weekday.
const QString Defaults
    = QStringLiteral("00:00:01|00:00:01|电脑值班|00:00:01|00:00:01|电脑值班|1|电脑值班|1|电脑值班");
} // namespace

// The time tab's actions and the exchange's duty schedule reports.
class TestTimeSchedule : public QObject {
    Q_OBJECT
private:
    // Holds one test's database, operator recorder and TimeSchedule. The two callbacks write to
    // sent and delays, so what went to the exchange can be told apart from what was applied
    // locally.
    struct World {
        World()
        {
            // This local t hides the database member of the same name until the constructor ends.
            auto t = std::make_unique<ManualTicks>();
            ticks = t.get();
            ack = std::make_unique<AckWait>(dispatcher, nullptr, std::move(t));
            schedule = std::make_unique<TimeSchedule>(
                *ack, [this](const QString& hex) { sent << hex; }, [this](int d) { delays << d; });
        }
        TempDb t;
        Operator op;
        Dispatcher dispatcher;
        ManualTicks* ticks = nullptr;
        std::unique_ptr<AckWait> ack;
        std::unique_ptr<TimeSchedule> schedule;
        QStringList sent;
        QList<int> delays;
    };

private slots:
    // Qt Test calls this after each test function and data row, even a failed one, so the fixed
    // time of clockFromTheComputer() cannot leak into later tests.
    void cleanup() { Clock::setOverride({}); }

    void reports_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the ten schedule keys after the report
        QTest::addColumn<int>("logLines");
        // Four bytes give start and end as they read in decimal, 08 30 and 17 45, and the last is
        // the mode, 10 for computer duty. Seconds are stored as 00.
        QTest::newRow("EA45 computer duty")
            << "EA45083017451"
               "0EB"
            << "08:30:00|17:45:00|电脑值班|00:00:01|00:00:01|电脑值班|1|电脑值班|1|电脑值班" << 0;
        QTest::newRow("EA45 manual duty")
            << "EA450830174500EB"
            << "08:30:00|17:45:00|人工值班|00:00:01|00:00:01|电脑值班|1|电脑值班|1|电脑值班" << 0;
        // EA46 fills the second segment. Only mode 00 means manual duty, so 01 counts as computer
        // duty, and an end earlier than the start, 22:00 to 06:05, is accepted.
        QTest::newRow("EA46 any other mode is computer duty")
            << "EA462200060501EB"
            << "00:00:01|00:00:01|电脑值班|22:00:00|06:05:00|电脑值班|1|电脑值班|1|电脑值班" << 0;
        // EA47 sets the first day switch and EA48 the second. The weekday arrives as 03 but is
        // stored as 3.
        QTest::newRow("EA47 two-digit weekday")
            << "EA470300EB"
            << "00:00:01|00:00:01|电脑值班|00:00:01|00:00:01|电脑值班|3|人工值班|1|电脑值班" << 0;
        QTest::newRow("EA48 Sunday")
            << "EA480710EB"
            << "00:00:01|00:00:01|电脑值班|00:00:01|00:00:01|电脑值班|1|电脑值班|7|电脑值班" << 0;
        // Malformed: nothing changes, one log line.
        QTest::newRow("EA45 hour 24") << "EA452430174510EB" << Defaults << 1;
        QTest::newRow("EA45 minute 60") << "EA450860174510EB" << Defaults << 1;
        QTest::newRow("EA46 hex in a time") << "EA4608A0174510EB" << Defaults << 1;
        // The mode byte is absent here. The times alone are valid, yet none of them may be stored.
        QTest::newRow("EA45 cut short") << "EA4508301745EB" << Defaults << 1;
        QTest::newRow("EA47 weekday 0") << "EA470010EB" << Defaults << 1;
        QTest::newRow("EA48 weekday 8") << "EA480810EB" << Defaults << 1;
        // 0A is not read as ten: weekday bytes have to be decimal digits giving 1 to 7.
        QTest::newRow("EA47 weekday not decimal") << "EA470A10EB" << Defaults << 1;
        QTest::newRow("EA48 no mode") << "EA4803EB" << Defaults << 1;
    }
    // Through the console's dispatcher, as headless and the fuzz target have it.
    void reports()
    {
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(int, logLines);
        TempDb t;
        QVERIFY(t.opened);
        Console console(t.db());
        // Handlers are registered under the first four characters, the EA marker and the command
        // byte.
        QVERIFY(console.dispatcher().hasHandler(message.left(4)));
        console.dispatcher().Chuli(message);
        // The Settings object is built after the message was handled, so it reads what the handler
        // wrote.
        QCOMPARE(keys(Settings()), stored);
        QCOMPARE(errorLogLines(t.dir.path()), logLines);
    }

    void delays_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("localText");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored"); // 市话|郊区|国内|国际
        QTest::addColumn<QString>("shown");
        // The frame holds A, the local delay as two digits and a filler 0, so 10 becomes A100.
        // Zeros stay 0 here, and a delay of 0 is sent as 00.
        QTest::newRow("市话 10") << 0 << "10"
                                 << "10"
                                 << "EE230B75A1000CEB"
                                 << "10|10|10|10"
                                 << "info:设置成功";
        // Box 3 stores 45 under its own key, but the frame carries the 12 from the local box. The
        // local setting itself stays at 10.
        QTest::newRow("国际 stores its own, sends 市话") << 3 << "45"
                                                         << "12"
                                                         << "EE230B75A1200CEB"
                                                         << "10|10|10|45"
                                                         << "info:设置成功";
        QTest::newRow("市话 0 applies as 0") << 0 << "0"
                                             << "0"
                                             << "EE230B75A0000CEB"
                                             << "0|10|10|10"
                                             << "info:设置成功";
        QTest::newRow("not an integer") << 1 << "1a"
                                        << "10"
                                        << ""
                                        << "10|10|10|10"
                                        << "warning:" + TimeSchedule::DelayRefusedText;
        // The edited box is valid here, but the local one is empty. As its value is what would be
        // sent, the whole action is refused and 20 is not stored.
        QTest::newRow("市话 box not an integer") << 2 << "20"
                                                 << ""
                                                 << ""
                                                 << "10|10|10|10"
                                                 << "warning:" + TimeSchedule::DelayRefusedText;
        // The value has to fit the frame's two digits, so 100 is refused.
        QTest::newRow("100") << 0 << "100"
                             << "100"
                             << ""
                             << "10|10|10|10"
                             << "warning:" + TimeSchedule::DelayRefusedText;
    }
    void delays()
    {
        QFETCH(int, box);
        QFETCH(QString, boxText);
        QFETCH(QString, localText);
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        World w;
        w.schedule->setDelays(box, boxText, localText);
        QCOMPARE(w.sent.join(QLatin1Char(';')), sent);
        Settings s;
        QCOMPARE(QStringList({ s.delayLocal(), s.delaySuburb(), s.delayNational(), s.delayInternational() })
                     .join(QLatin1Char('|')),
            stored);
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), shown);
        // The local callback must run exactly when a frame was sent, and with the local box's
        // value, not the edited one's.
        QCOMPARE(w.delays.isEmpty(), sent.isEmpty());
        if (!sent.isEmpty())
            QCOMPARE(w.delays, QList<int>({ localText.toInt() }));
        QVERIFY(!w.ack->isRunning()); // no acknowledgement is awaited
    }

    // The running console's billing delay follows at once, also to 0.
    void delayReachesTheBilling()
    {
        TempDb t;
        Console console(t.db());
        Dispatcher d;
        AckWait ack(d, nullptr, std::make_unique<ManualTicks>());
        Operator op;
        TimeSchedule schedule(
            ack, [](const QString&) {}, [&console](int s) { console.setBillingDelay(s); });
        // Zero is a real value here and must not be taken for "no delay given": both the delay in
        // force and the configured one become 0.
        schedule.setDelays(0, "0", "0");
        QCOMPARE(console.billingDelay(), 0);
        QCOMPARE(console.configuredDelay(), 0);
    }

    void clockFromTheComputer()
    {
        World w;
        // A leap day just before midnight makes date and time easy to tell apart in the frames. 29
        // February 2024 is a Thursday.
        Clock::setOverride([] { return QDateTime(QDate(2024, 2, 29), QTime(23, 59, 30)); });
        w.schedule->sendDate();
        QVERIFY(w.ack->isArmed() || w.ack->isRunning());
        w.schedule->sendTime();
        // The date goes as 1, then 240229 and weekday 4. The time goes as 2, then 2359 and a
        // filler 0; the 30 seconds are not sent.
        QCOMPARE(w.sent,
            QStringList({ "EE230B851240229"
                          "40CEB",
                "EE230B852235900CEB" }));
        QVERIFY(w.ack->isRunning());
    }

    void flashTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored");
        // Both limits, 700 and 2000, are accepted. Zeros are written as A, and the three digits
        // 7AA get a filler 0, while 2AAA is already even.
        QTest::newRow("700") << "700"
                             << "EE230B737AA00CEB"
                             << "700";
        QTest::newRow("2000") << "2000"
                              << "EE230B732AAA0CEB"
                              << "2000";
        // One below the range: nothing is sent and the default of 760 stays stored.
        QTest::newRow("699") << "699"
                             << ""
                             << "760";
        QTest::newRow("2001") << "2001"
                              << ""
                              << "760";
        QTest::newRow("not a number") << "7x0"
                                      << ""
                                      << "760";
    }
    void flashTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        World w;
        w.schedule->setFlashTime(text);
        QCOMPARE(w.sent.join(QLatin1Char(';')), sent);
        QCOMPARE(Settings().flashTime(), stored);
        QCOMPARE(w.ack->isRunning(), !sent.isEmpty());
        // Exactly one of the two happens: either a frame goes out in silence, or a message is
        // shown and nothing is sent.
        QCOMPARE(w.op.shown.isEmpty(), !sent.isEmpty());
    }

    // Each schedule action: its command, the keys it leaves, the wait.
    void schedule()
    {
        World w;
        w.schedule->setSegment(1, QTime(8, 30), QTime(17, 45), QStringLiteral("电脑值班"));
        w.schedule->setSegment(2, QTime(22, 0), QTime(6, 5), QStringLiteral("人工值班"));
        w.schedule->setDaySwitch(1, QStringLiteral("3"), QStringLiteral("人工值班"));
        w.schedule->setDaySwitch(2, QStringLiteral("7"), QStringLiteral("电脑值班"));
        // Segment 1 uses command 77 and segment 2 uses 78. The mode follows as 1 for computer or A
        // for manual duty, plus a filler 0. Both day switches share 79, told apart by their first
        // digit: 13A0 is switch 1, weekday 3, manual.
        QCOMPARE(w.sent,
            QStringList({ "EE230B770830174510"
                          "0CEB",
                "EE230B782200060"
                "5A00CEB",
                "EE230B7913A00CEB", "EE230B7927100CEB" }));
        QCOMPARE(keys(Settings()),
            QStringLiteral("08:30:00|17:45:00|电脑值班|22:00:00|06:05:00|人工值班|3|人工值班|7|电脑值班"));
        QVERIFY(w.ack->isRunning());

        w.sent.clear();
        w.schedule->cancelSegment(2);
        w.schedule->cancelDaySwitch(1);
        // A segment is cancelled by its command without times, a day switch by its number followed
        // by 0.
        QCOMPARE(w.sent, QStringList({ "EE230B780CEB", "EE230B79100CEB" }));
        QCOMPARE(keys(Settings()),
            QStringLiteral("08:30:00|17:45:00|电脑值班|00:00:01|00:00:01|电脑值班|1|电脑值班|7|电脑值班"));

        // Cancel-all cancels both day-switch groups, and their keys with them.
        w.sent.clear();
        w.schedule->cancelAll();
        QCOMPARE(w.sent, QStringList({ "EE230B79300CEB" }));
        // The first segment keeps its 08:30 to 17:45: only the day-switch keys return to their
        // defaults. The second segment had been cancelled before.
        QCOMPARE(keys(Settings()),
            QStringLiteral("08:30:00|17:45:00|电脑值班|00:00:01|00:00:01|电脑值班|1|电脑值班|1|电脑值班"));
        QVERIFY(w.op.shown.isEmpty());
    }

    void weekdayOutsideTheListIsRefused()
    {
        World w;
        w.schedule->setDaySwitch(1, QStringLiteral("03"), QStringLiteral("电脑值班"));
        w.schedule->setDaySwitch(2, QStringLiteral("8"), QStringLiteral("电脑值班"));
        w.schedule->setDaySwitch(2, QString(), QStringLiteral("电脑值班"));
        // "03" reads 3; 8 and nothing are refused.
        QCOMPARE(w.sent, QStringList({ "EE230B7913100CEB" }));
        QCOMPARE(w.op.shown,
            QStringList({ "warning:" + TimeSchedule::WeekdayRefusedText,
                "warning:" + TimeSchedule::WeekdayRefusedText }));
        QCOMPARE(Settings().daySwitch(QStringLiteral("第一段起")), QStringLiteral("3"));
        // Neither refused weekday was written, so the second switch still reads its default of 1.
        QCOMPARE(Settings().daySwitch(QStringLiteral("第二段起")), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestTimeSchedule)
#include "test_timeschedule.moc"
