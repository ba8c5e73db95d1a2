// The time zone named once for the C library: local times stay what they
// were, and a zone the user gave is kept.

#include "core/clock.h"

#include <QFileInfo>
#include <QtTest>

using namespace pbx;

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("TZ"); }

    void zoneFileIsNamedWhenNoneIsGiven()
    {
        const QString shanghai = QStringLiteral("/usr/share/zoneinfo/Asia/Shanghai");
        if (!QFileInfo::exists(shanghai))
            QSKIP("no time zone data on this machine");
        qunsetenv("TZ");
        Clock::readTimeZoneOnce(shanghai);
        QCOMPARE(qgetenv("TZ"), QByteArray(":") + QFile::encodeName(shanghai));
        // What the C library makes of it: local time eight hours ahead.
        QCOMPARE(QDateTime(QDate(2024, 5, 17), QTime(9, 0)).offsetFromUtc(), 8 * 3600);
    }

    void givenZoneOrMissingFileChangesNothing()
    {
        qputenv("TZ", "UTC");
        Clock::readTimeZoneOnce(QStringLiteral("/usr/share/zoneinfo/Asia/Shanghai"));
        QCOMPARE(qgetenv("TZ"), QByteArray("UTC"));
        qunsetenv("TZ");
        Clock::readTimeZoneOnce(QStringLiteral("/nonexistent/zone"));
        QVERIFY(!qEnvironmentVariableIsSet("TZ"));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
