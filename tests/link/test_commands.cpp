/*
 * Checks command strings against the bytes expected on the line, using data rows that pair a
 * builder's result with spaced hex. A second pair of functions pins the clock and checks the
 * complete start-up list, including its order.
 */
#include "link/commands.h"
#include "link/hexcodec.h"

#include <QtTest>

using namespace pbx;

class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    // The override is global, so it is removed after each test function and data row.
    void cleanup() { Clock::setOverride({}); }

    // Every command as the bytes that go on the line.
    void bytesOnTheLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("bytes");
        // After 85 come the digit 1, two-digit year, month and day, then the weekday with Monday
        // as 1: 1 24 05 17 5 packs into 12 40 51 75. Sunday is 7, as the next row shows.
        QTest::newRow("date, Friday 17 May 2024")
            << dateCommand(QDate(2024, 5, 17)) << "EE 23 0B 85 12 40 51 75 0C EB";
        QTest::newRow("date, Sunday 31 Dec 2000")
            << dateCommand(QDate(2000, 12, 31)) << "EE 23 0B 85 10 01 23 17 0C EB";
        // The digits are 2, hour, minute and a closing 0, so 09:05:59 gives 20 90 50; the seconds
        // do not show.
        QTest::newRow("time 09:05") << timeCommand(QTime(9, 5, 59)) << "EE 23 0B 85 20 90 50 0C EB";
        QTest::newRow("time 23:59") << timeCommand(QTime(23, 59)) << "EE 23 0B 85 22 35 90 0C EB";
        QTest::newRow("time midnight") << timeCommand(QTime(0, 0)) << "EE 23 0B 85 20 00 00 0C EB";
        QTest::newRow("query burst")
            << queryBurstCommand() << "EE 63 EB EE 6A EB EE 21 EB EE 66 EB EE 21 EB EE 66 EB";
        QTest::newRow("billing mode") << billingModeCommand() << "EE 23 0B 75 10 0C EB";
        QTest::newRow("exit") << exitCommand() << "EE 64 EB";
        QTest::newRow("close") << closeCommand() << "EE 23 0B 75 A1 00 0C EB";
        QTest::newRow("parameter fetch") << parameterFetchCommand() << "EE 23 0B A2 34 56 0C EB";
        QTest::newRow("poll reply") << pollReplyCommand() << "EE 67 EB";
    }
    void bytesOnTheLine()
    {
        QFETCH(QString, command);
        QFETCH(QString, bytes);
        // Each is a whole number of bytes, so nothing is lost to SendHex.
        QCOMPARE(command.size() % 2, 0);
        QCOMPARE(HexCodec::commandBytes(command).value(), QByteArray::fromHex(bytes.toLatin1()));
    }

    void startupSequenceUsesTheClock_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("Sunday") << QDateTime(QDate(2024, 5, 19), QTime(23, 59, 59)) << "EE230B8512405197" "0CEB"
                                << "EE230B852235900CEB";
        QTest::newRow("Monday") << QDateTime(QDate(2024, 5, 20), QTime(0, 0, 1)) << "EE230B8512405201" "0CEB"
                                << "EE230B852000000CEB";
    }
    void startupSequenceUsesTheClock()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The lambda keeps its own copy, since the override stays set until cleanup.
        Clock::setOverride([now] { return now; });
        const QStringList expected{date, time, QStringLiteral("EE63EBEE6AEBEE21EBEE66EBEE21EBEE66EB"),
                                   QStringLiteral("EE230B75100CEB")};
        QCOMPARE(startupCommands(), expected);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "test_commands.moc"
