#include "processes.h"

#include "billing/huadanquery.h"
#include "billing/windows/tariffstore.h"
#include "db/database.h"
#include "pgtest.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

// Two desks on one PostgreSQL database: the operator's console (a headless
// console process) stores the exchange's call records while the front desk
// (this process, through the same core routines as its call-record and
// tariff windows) settles records and edits tariffs at the same time. Every
// record sent must be settled once or still be there: none lost, none
// counted twice.
class TestE2eTwoConsoles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_database;

    static constexpr int kRecords = 240;

    static QString dialled(int i) { return QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0')); }

private slots:
    void cleanup()
    {
        Database::shared().close();
        dropScratchDatabase(m_database);
        m_database.clear();
    }

    void collectingWhileSettlingLosesAndDoublesNothing()
    {
        PBX_REQUIRE_PG();
        m_database = createScratchDatabase("pbx_twodesks");
        QVERIFY(!m_database.isEmpty());
        const DbConfig pg = pgTestConfig(m_database);
        // The front desk opens the database first: the schema is in place
        // before the records come.
        QVERIFY2(Database::shared().open(pg), qPrintable(Database::shared().lastError()));
        QVERIFY(TariffStore::add(2, QStringLiteral("138"), QStringLiteral("移动")));

        const QString folder = m_dir.path() + "/desk";
        QDir().mkpath(folder);
        QFile scenario(folder + "/records.txt");
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("waitfor EE230B75100CEB\n");
        for (int i = 0; i < kRecords; ++i)
            scenario.write(QStringLiteral("record ea62 port=%1 minutes=%2 digits=%3\nwait 15\n")
                               .arg(1 + i % 200)
                               .arg(1 + i % 5)
                               .arg(dialled(i))
                               .toLatin1());
        scenario.close();

        RunningProcess sim("pbxsim");
        QVERIFY(sim.start({ "--port", "0", "--scenario", scenario.fileName(), "--alive-interval", "0" }));
        const int port = sim.waitForLine("listening on").section(' ', 2, 2).toInt();
        QVERIFY(port > 0);
        writeSettings(folder,
            QString("[DB]\nServerName=%1:%2\nDataBaseName=%3\nDBUser=%4\nDBPassword=%5\n"
                    "[端口]\n串口=99\n网口=127.0.0.1\n网口端口=%6\n")
                .arg(pg.host)
                .arg(pg.port)
                .arg(m_database, pg.user, pg.password)
                .arg(port));

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--verbose", "--data-dir", folder }));
        QVERIFY(!console.waitForLine("link state connected", 20000).isEmpty());

        // Settle everything counted so far, again and again, while the
        // records come in and the tariff's rates change under them.
        const HuadanFilter all { QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
            QDateTime(QDate(2100, 1, 1), QTime(0, 0)), QString(), false, 0 };
        QSet<QString> settled;
        int settlements = 0;
        int rate = 10;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QVariant tariff
                = Database::shared().scalar(QStringLiteral("SELECT rowid FROM telecode WHERE code = '138'"));
            QVERIFY(TariffStore::setCell(tariff, QStringLiteral("firstrate"), ++rate));
            QVERIFY(TariffStore::setColumn(TariffStore::Column::EveryRate, rate, 2));

            HuadanFilter filter = all;
            filter.upToRow = HuadanQuery::lastRow();
            const HuadanTotals totals = HuadanQuery::totals(&filter);
            QVERIFY(totals.ok);
            // What the settlement's question counted, record by record.
            QStringList counted;
            auto q = Database::shared().query(
                QStringLiteral("SELECT calledno FROM huadan WHERE endtime BETWEEN ? AND ? AND rowid <= ?"),
                { all.from, all.to, filter.upToRow });
            QVERIFY(q);
            while (q->next())
                counted << q->value(0).toString();
            q.reset();
            QCOMPARE(qlonglong(counted.size()), totals.count);

            int deleted = -1;
            QVERIFY(HuadanQuery::settle(filter, QStringLiteral("admin"), &deleted));
            QCOMPARE(qlonglong(deleted), totals.count);
            for (const QString& d : counted) {
                QVERIFY2(!settled.contains(d), qPrintable("settled twice: " + d));
                settled.insert(d);
            }
            if (totals.count > 0)
                ++settlements;
            if (settled.size() >= kRecords || waited.elapsed() > 90000)
                break;
            QTest::qWait(50);
        }

        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);
        const qlonglong remaining
            = Database::shared().scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong();
        QCOMPARE(settled.size() + remaining, qlonglong(kRecords));
        for (int i = 0; i < kRecords; ++i)
            QVERIFY2(settled.contains(dialled(i)), qPrintable("lost: " + dialled(i)));
        // The records really came while the desk settled.
        QVERIFY2(settlements > 3, qPrintable(QString::number(settlements)));
    }
};

QTEST_GUILESS_MAIN(TestE2eTwoConsoles)
#include "test_e2e_twoconsoles.moc"
