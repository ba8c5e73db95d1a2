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
    QDateTime m_now;

    QByteArray logFile(const QString &day) const
    {
        QFile f(m_dir.filePath(QStringLiteral("ErrorLog/") + day + QStringLiteral(".txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::set(m_dir.path());
        Clock::setOverride([this] { return m_now; });
    }
    void cleanupTestCase() { Clock::setOverride({}); }

    void oneFilePerDay()
    {
        m_now = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 58));
        QVERIFY(WriteErrorLog(QStringLiteral("数据库打开失败")));
        m_now = m_now.addSecs(1);
        QVERIFY(WriteErrorLog(QStringLiteral("second")));
        m_now = m_now.addSecs(2); // 00:00:01 the next day
        QVERIFY(WriteErrorLog(QStringLiteral("after midnight")));

        QCOMPARE(logFile(QStringLiteral("2024-03-31")),
                 QByteArray("2024-03-31 23:59:58 " + Gbk::encode(QStringLiteral("数据库打开失败"))
                            + "\n2024-03-31 23:59:59 second\n"));
        QCOMPARE(logFile(QStringLiteral("2024-04-01")), QByteArray("2024-04-01 00:00:01 after midnight\n"));
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("ErrorLog"))).entryList(QDir::Files).size(), 2);
    }

    void unwritableLogReportsFalse()
    {
        QTemporaryDir other;
        ProgramFolder::set(other.path());
        QFile blocker(other.filePath(QStringLiteral("ErrorLog")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QVERIFY(!WriteErrorLog(QStringLiteral("lost")));
        ProgramFolder::set(m_dir.path());
    }
};

QTEST_GUILESS_MAIN(TestErrorLog)
#include "test_errorlog.moc"
