/*
 * Runs the error log against a scratch program folder and a clock that the tests set by hand, then
 * compares the bytes of the day's file. initTestCase installs folder and clock once for the whole
 * run, so the tests share one ErrorLog folder. The tests that read a file back stay apart by using
 * dates of their own. Most checks turn on when the clock passes a minute or a midnight between two
 * writes.
 */
#include "core/clock.h"
#include "core/errorlog.h"
#include "core/gbk.h"
#include "core/programfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

class TestErrorLog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The clock override reads this at every call, so assigning it or adding seconds moves the
    // time the log sees.
    QDateTime m_now;

    QByteArray logFile(const QString &day) const
    {
        QFile f(m_dir.filePath(QStringLiteral("ErrorLog/") + day + QStringLiteral(".txt")));
        // The marker tells a file that is not there from one that is empty when a compare fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::set(m_dir.path());
        Clock::setOverride([this] { return m_now; });
    }
    // The override captures this object, so it is taken out before the object goes.
    void cleanupTestCase() { Clock::setOverride({}); }

    void oneFilePerDay()
    {
        m_now = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 58));
        QVERIFY(WriteErrorLog(QStringLiteral("数据库打开失败")));
        m_now = m_now.addSecs(1);
        QVERIFY(WriteErrorLog(QStringLiteral("second")));
        // 23:59:58 plus 1 and 2 seconds crosses both midnight and the month's end, so the file
        // name has to follow the clock at each write.
        m_now = m_now.addSecs(2); // 00:00:01 the next day
        QVERIFY(WriteErrorLog(QStringLiteral("after midnight")));

        QCOMPARE(logFile(QStringLiteral("2024-03-31")),
                 QByteArray("2024-03-31 23:59:58 " + Gbk::encode(QStringLiteral("数据库打开失败"))
                            + "\n2024-03-31 23:59:59 second\n"));
        QCOMPARE(logFile(QStringLiteral("2024-04-01")), QByteArray("2024-04-01 00:00:01 after midnight\n"));
        // Test slots run in the order declared, so the later tests have not yet added their days
        // to the shared folder.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("ErrorLog"))).entryList(QDir::Files).size(), 2);
    }

    // A failure repeated within a minute is written once; the others of its
    // kind (the same text but for numbers and frames) become one count line
    // when the minute is over.
    void repeatsAreCountedPerMinute()
    {
        const QString frame = QStringLiteral("PBX message %1: payload byte 1 is missing");
        m_now = QDateTime(QDate(2024, 6, 3), QTime(10, 0, 5));
        QVERIFY(WriteErrorLog(frame.arg("EA10EB")));
        for (const char *f : { "EA10EB", "EA1AEB", "EA10EB" })
            QVERIFY(WriteErrorLog(frame.arg(f)));
        // A different text in between is written at once and does not end the count of the frames.
        QVERIFY(WriteErrorLog(QStringLiteral("数据库打开失败")));
        m_now = m_now.addSecs(50); // 10:00:55, same minute
        // The three from the loop and this one make the 4 repeats; the count line takes the time
        // and frame of the last.
        QVERIFY(WriteErrorLog(frame.arg("EA3FEB")));
        m_now = m_now.addSecs(7); // 10:01:02
        // Only 57 seconds after the first line, but a new clock minute: the held count line goes
        // out first, then this one in full.
        QVERIFY(WriteErrorLog(frame.arg("EA10EB")));
        QVERIFY(WriteErrorLog(frame.arg("EA11EB")));
        // Writes the held count without waiting for the minute to end.
        FlushErrorLog();
        FlushErrorLog(); // nothing left to count

        QCOMPARE(Gbk::decode(logFile(QStringLiteral("2024-06-03"))),
                 QStringLiteral("2024-06-03 10:00:05 PBX message EA10EB: payload byte 1 is missing\n"
                                "2024-06-03 10:00:05 数据库打开失败\n"
                                "2024-06-03 10:00:55 PBX message EA3FEB: payload byte 1 is missing (重复 4 次)\n"
                                "2024-06-03 10:01:02 PBX message EA10EB: payload byte 1 is missing\n"
                                "2024-06-03 10:01:02 PBX message EA11EB: payload byte 1 is missing (重复 1 次)\n"));
    }

    // The day's file stops at the cap with one note; the next day starts anew.
    void dailyCap()
    {
        m_now = QDateTime(QDate(2024, 6, 4), QTime(8, 0, 0));
        const QString day = m_dir.filePath(QStringLiteral("ErrorLog/2024-06-04.txt"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("ErrorLog"))));
        {
            QFile f(day);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(kErrorLogDailyCap - 5)); // sparse, nearly full
        }
        // Five bytes are left and the line is longer, yet it goes in whole: a file still under the
        // cap takes one more line.
        QVERIFY(WriteErrorLog(QStringLiteral("last one in")));
        m_now = m_now.addSecs(1);
        // The first refused write leaves the note under its own time, but returns false because
        // its text is lost.
        QVERIFY(!WriteErrorLog(QStringLiteral("over the cap")));
        QVERIFY(!WriteErrorLog(QStringLiteral("still over")));
        m_now = m_now.addSecs(60);
        // A new minute does not bring the note again.
        QVERIFY(!WriteErrorLog(QStringLiteral("later on")));

        QFile f(day);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.seek(kErrorLogDailyCap - 5));
        QCOMPARE(Gbk::decode(f.readAll()),
                 QStringLiteral("2024-06-04 08:00:00 last one in\n"
                                "2024-06-04 08:00:01 今日错误日志已达 10 MB 上限，此后的记录不再写入\n"));

        m_now = QDateTime(QDate(2024, 6, 5), QTime(0, 0, 1));
        QVERIFY(WriteErrorLog(QStringLiteral("next day")));
        QCOMPARE(logFile(QStringLiteral("2024-06-05")), QByteArray("2024-06-05 00:00:01 next day\n"));
    }

    void unwritableLogReportsFalse()
    {
        QTemporaryDir other;
        ProgramFolder::set(other.path());
        QFile blocker(other.filePath(QStringLiteral("ErrorLog")));
        // With the name taken by a plain file the folder cannot be made, whatever rights the user
        // has.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QVERIFY(!WriteErrorLog(QStringLiteral("lost")));
        // Back to the shared folder before the other one is deleted on return.
        ProgramFolder::set(m_dir.path());
    }
};

QTEST_GUILESS_MAIN(TestErrorLog)
#include "test_errorlog.moc"
