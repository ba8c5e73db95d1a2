#include "db/changenotifier.h"
#include "db/schema.h"
#include "tempdb.h"
#include "testtime.h"

#include <QSignalSpy>
#include <QtTest>

using namespace pbx;

namespace {

// Another desk's session on the same database: a connection of its own that
// does not carry this console's desk name, as another console's or another
// program's would.
class OtherDesk {
public:
    explicit OtherDesk(const QString& database)
    {
        QSqlDatabase db = addServerConnection(pgTestConfig(database), kName);
        m_open = db.open();
        if (!m_open)
            qWarning("other desk: %s", qPrintable(db.lastError().text()));
    }
    ~OtherDesk()
    {
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    bool isOpen() const { return m_open; }
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(kName, false));
        if (q.exec(sql))
            return true;
        qWarning("other desk: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }

private:
    static constexpr const char* kName = "other_desk";
    bool m_open = false;
};

ChangeNotifier::Changes changesAt(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<ChangeNotifier::Changes>();
}

const char* const kInsertRecord
    = "INSERT INTO huadan (calling, calledno, endtime, usetime, totalfee) VALUES ('8001', '13800138000', "
      "'2026-12-01 10:00:00', 60, 0.5)";

} // namespace

// The notices of a shared database server, as one console's notifier gets
// them while other desks write.
class TestChangeNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ChangeNotifier::Changes>(); }

    void embeddedFileListensToNothing()
    {
        if (pgBackendRequested())
            QSKIP("concerns the embedded file");
        TempDb tmp;
        QVERIFY(tmp.opened);
        ChangeNotifier notifier(tmp.db());
        QVERIFY(!notifier.isListening());
        QVERIFY(missingChangeNotices(tmp.db()).isEmpty());
    }

    void otherDesksChangesAreSeen_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("expected");
        QTest::newRow("tariff") << "UPDATE telecode SET firstrate = 5" << int(ChangeNotifier::Tariffs);
        const int altered = ChangeNotifier::CallRecords | ChangeNotifier::CallRecordsAltered;
        // A new record alone changes no record listed so far.
        QTest::newRow("call record") << kInsertRecord << int(ChangeNotifier::CallRecords);
        QTest::newRow("repriced record") << "UPDATE huadan SET totalfee = 1" << altered;
        QTest::newRow("settlement")
            << "INSERT INTO huadan_settled SELECT *, '2026-12-01 10:00:00', 'x' FROM huadan" << altered;
        QTest::newRow("settled record") << "DELETE FROM huadan_settled" << altered;
        QTest::newRow("caller log") << "DELETE FROM laidian" << int(ChangeNotifier::CallerLog);
        QTest::newRow("customer") << "INSERT INTO info (\"name\", dh) VALUES ('张三', '8001')"
                                  << int(ChangeNotifier::Customers);
        QTest::newRow("wake-up call") << "DELETE FROM xiangling" << int(ChangeNotifier::WakeUpCalls);
        QTest::newRow("extension") << "UPDATE yonghu SET \"level\" = 1 WHERE part = 3"
                                   << int(ChangeNotifier::Extensions);
        QTest::newRow("trunk") << "UPDATE trk SET \"on\" = '关' WHERE part = 2"
                               << int(ChangeNotifier::Trunks);
        QTest::newRow("holiday") << "TRUNCATE jieri" << int(ChangeNotifier::Holidays);
    }

    void otherDesksChangesAreSeen()
    {
        QFETCH(QString, sql);
        QFETCH(int, expected);
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        TempDb tmp;
        QVERIFY(tmp.opened);
        ChangeNotifier notifier(tmp.db());
        QVERIFY(notifier.isListening());
        QSignalSpy spy(&notifier, &ChangeNotifier::changed);
        OtherDesk other(tmp.pgDatabase);
        QVERIFY(other.isOpen());
        const quint64 tariffs = tableChanges("telecode");

        QVERIFY(other.exec(sql));
        // Seen within a second, by the event loop alone.
        QVERIFY(spy.wait(waitMs(1000)));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(int(changesAt(spy, 0)), expected);
        // The record path reads its tariffs again after another desk's change.
        QCOMPARE(tableChanges("telecode") != tariffs, expected == ChangeNotifier::Tariffs);
    }

    void ownChangesAreLeftOut()
    {
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        TempDb tmp;
        QVERIFY(tmp.opened);
        ChangeNotifier notifier(tmp.db());
        QSignalSpy spy(&notifier, &ChangeNotifier::changed);
        // This console's connection, and another one of the same console (an
        // export's or a worker's): its own windows know already.
        QVERIFY(tmp.db().exec(QString::fromLatin1(kInsertRecord)));
        Database second(QStringLiteral("same_desk"));
        QVERIFY2(second.open(pgTestConfig(tmp.pgDatabase)), qPrintable(second.lastError()));
        QVERIFY(second.exec(QStringLiteral("UPDATE telecode SET firstrate = 7")));
        second.close();
        // An outside change afterwards arrives alone.
        OtherDesk other(tmp.pgDatabase);
        QVERIFY(other.exec(QStringLiteral("DELETE FROM laidian")));
        QVERIFY(spy.wait(waitMs(1000)));
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(changesAt(spy, 0), ChangeNotifier::Changes(ChangeNotifier::CallerLog));
    }

    void burstIsGathered()
    {
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        TempDb tmp;
        QVERIFY(tmp.opened);
        ChangeNotifier notifier(tmp.db());
        // Long enough that the whole burst falls within one interval.
        notifier.setInterval(waitMs(3000));
        QSignalSpy spy(&notifier, &ChangeNotifier::changed);
        OtherDesk other(tmp.pgDatabase);
        // The first change goes out at once.
        QVERIFY(other.exec(QString::fromLatin1(kInsertRecord)));
        QVERIFY(spy.wait(waitMs(1000)));
        // Forty more transactions of another desk, each with its own notice,
        // received as they come: they go out together at the interval's end.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(other.exec(QStringLiteral("DELETE FROM laidian")));
            QVERIFY(other.exec(QString::fromLatin1(kInsertRecord)));
            QTest::qWait(10);
        }
        QCOMPARE(spy.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, waitMs(5000));
        QCOMPARE(changesAt(spy, 0), ChangeNotifier::Changes(ChangeNotifier::CallRecords));
        QCOMPARE(changesAt(spy, 1), ChangeNotifier::CallRecords | ChangeNotifier::CallerLog);
        QTest::qWait(200);
        QCOMPARE(spy.count(), 2);
    }

    void heldWhileBusy()
    {
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        TempDb tmp;
        QVERIFY(tmp.opened);
        ChangeNotifier notifier(tmp.db());
        notifier.setInterval(100);
        bool busy = true;
        notifier.setHold([&busy] { return busy; });
        QSignalSpy spy(&notifier, &ChangeNotifier::changed);
        OtherDesk other(tmp.pgDatabase);
        const quint64 tariffs = tableChanges("telecode");
        QVERIFY(other.exec(QStringLiteral("UPDATE telecode SET everyrate = 3")));
        // The tariff cache hears of it at once; the windows wait.
        QTRY_VERIFY_WITH_TIMEOUT(tableChanges("telecode") != tariffs, waitMs(1000));
        QTest::qWait(300);
        QCOMPARE(spy.count(), 0);
        busy = false;
        QVERIFY(spy.wait(waitMs(1000)));
        QCOMPARE(changesAt(spy, 0), ChangeNotifier::Changes(ChangeNotifier::Tariffs));
    }

    void stillSeenAfterReconnect()
    {
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        TempDb tmp;
        QVERIFY(tmp.opened);
        ChangeNotifier notifier(tmp.db());
        notifier.setInterval(100);
        QSignalSpy spy(&notifier, &ChangeNotifier::changed);
        OtherDesk other(tmp.pgDatabase);
        // The server ends this console's session (a restart, a dropped network).
        QVERIFY(other.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                          "WHERE datname = current_database() AND pid <> pg_backend_pid()")));
        QTRY_VERIFY_WITH_TIMEOUT(
            !tmp.db().exec(QStringLiteral("SELECT 1")) || tmp.db().connectionLost(), waitMs(2000));
        QVERIFY(tmp.db().connectionLost());
        // The next statement after the pause opens it again.
        QTRY_VERIFY_WITH_TIMEOUT(tmp.db().exec(QStringLiteral("SELECT 1")), waitMs(5000));
        QVERIFY(notifier.isListening());
        // What the others did meanwhile was announced to nobody: everything counts as changed.
        QVERIFY(spy.wait(waitMs(1000)));
        QCOMPARE(changesAt(spy, 0), ChangeNotifier::Changes(ChangeNotifier::Everything));
        spy.clear();

        QVERIFY(other.exec(QString::fromLatin1(kInsertRecord)));
        QVERIFY(spy.wait(waitMs(1000)));
        QCOMPARE(changesAt(spy, 0), ChangeNotifier::Changes(ChangeNotifier::CallRecords));
    }

    void olderServerGetsTheNotices()
    {
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        TempDb tmp;
        QVERIFY(tmp.opened);
        QVERIFY(missingChangeNotices(tmp.db()).isEmpty());
        // A database an older console made (or an archive restored) has none.
        QVERIFY(tmp.db().exec(QStringLiteral("DROP FUNCTION pbx_announce_change() CASCADE")));
        QCOMPARE(missingChangeNotices(tmp.db()).size(), ChangeNotifier::tables().size());
        QVERIFY(schema::missingParts(tmp.db()).contains(QStringLiteral("telecode_announce")));
        QVERIFY(tmp.reopen());
        QVERIFY(schema::missingParts(tmp.db()).isEmpty());

        ChangeNotifier notifier(tmp.db());
        QSignalSpy spy(&notifier, &ChangeNotifier::changed);
        OtherDesk other(tmp.pgDatabase);
        QVERIFY(other.exec(QStringLiteral("UPDATE telecode SET firstrate = 9")));
        QVERIFY(spy.wait(waitMs(1000)));
    }
};

QTEST_GUILESS_MAIN(TestChangeNotifier)
#include "test_changenotifier.moc"
