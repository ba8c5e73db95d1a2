#include "processes.h"

#include "billing/windows/frmhuadan.h"
#include "billing/windows/huadanmodel.h"
#include "billing/huadanquery.h"
#include "billing/windows/tariffstore.h"
#include "db/database.h"
#include "monitor/ui/recordspanel.h"
#include "monitor/ui/sqlgridmodel.h"
#include "pgtest.h"
#include "sim/messages.h"
#include "sim/simserver.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace pbx;

namespace {

// A third desk, run as a process of its own (this program with --settle):
// settles every record through the call-record window's routine.
int settleAtAnotherDesk(const QString& database)
{
    if (!Database::shared().open(pgTestConfig(database))) {
        std::fprintf(stderr, "settle: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    HuadanFilter filter;
    filter.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    filter.to = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
    filter.upToRow = HuadanQuery::lastRow();
    int settled = -1;
    const bool ok = HuadanQuery::settle(filter, QStringLiteral("前台"), &settled);
    std::printf("settled %d\n", settled);
    Database::shared().close();
    return ok ? 0 : 1;
}

} // namespace

// Desks sharing one PostgreSQL database see each other's changes at once:
// this process is the front desk with its call-record window, a headless
// console process stores the exchange's records, and a third process settles.
class TestE2eDeskChanges : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_database;

    static QVariant feeOf(const QString& calledNo)
    {
        return Database::shared().scalar(
            QStringLiteral("SELECT totalfee FROM huadan WHERE calledno = ?"), { calledNo });
    }

private slots:
    void cleanup()
    {
        Database::shared().close();
        dropScratchDatabase(m_database);
        m_database.clear();
    }

    void tariffAndSettlementReachTheOtherDesks()
    {
        PBX_REQUIRE_PG();
        m_database = createScratchDatabase("pbx_deskchanges");
        QVERIFY(!m_database.isEmpty());
        const DbConfig pg = pgTestConfig(m_database);
        QVERIFY2(Database::shared().open(pg), qPrintable(Database::shared().lastError()));
        // A call to 138... costs its first rate, however long.
        QVERIFY(TariffStore::add(2, QStringLiteral("138"), QStringLiteral("移动")));
        const QVariant tariff
            = Database::shared().scalar(QStringLiteral("SELECT rowid FROM telecode WHERE code = '138'"));
        QVERIFY(TariffStore::setCell(tariff, QStringLiteral("firsttime"), 60));
        QVERIFY(TariffStore::setCell(tariff, QStringLiteral("firstrate"), 50));

        sim::SimOptions options;
        options.port = 0;
        options.aliveIntervalMs = 0;
        sim::SimServer exchange(options);
        QString error;
        QVERIFY2(exchange.start(&error), qPrintable(error));
        const QString folder = m_dir.path() + "/desk";
        QDir().mkpath(folder);
        writeSettings(folder,
            QString("[DB]\nServerName=%1:%2\nDataBaseName=%3\nDBUser=%4\nDBPassword=%5\n"
                    "[端口]\n串口=99\n网口=127.0.0.1\n网口端口=%6\n")
                .arg(pg.host)
                .arg(pg.port)
                .arg(m_database, pg.user, pg.password)
                .arg(exchange.tcpPort()));
        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--data-dir", folder }));
        QVERIFY(!console.waitForLine("link state connected", 20000).isEmpty());

        auto record = [&exchange](const QString& digits) {
            sim::msg::ExchangeRecord r;
            r.port = 5;
            r.minutes = 2;
            r.end = QDateTime::currentDateTime();
            r.digits = digits;
            exchange.send(sim::msg::recordEa62(r));
        };
        // This desk's current-records grid follows what the other stores.
        CurrentRecordsPanel latest(Database::shared());
        latest.reload();
        QCOMPARE(latest.model()->rowCount(), 0);

        // The first call prices with the tariff as it was (and the other
        // desk keeps the tariffs in memory from now on).
        record(QStringLiteral("13800138001"));
        QTRY_VERIFY_WITH_TIMEOUT(feeOf(QStringLiteral("13800138001")).isValid(), waitMs(5000));
        QCOMPARE(feeOf(QStringLiteral("13800138001")).toDouble(), 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(latest.model()->rowCount(), 1, waitMs(1000));

        // This desk changes the rate; the other desk's next call, a second
        // later, is priced with it.
        QVERIFY(TariffStore::setCell(tariff, QStringLiteral("firstrate"), 90));
        QTest::qWait(1000);
        record(QStringLiteral("13800138002"));
        QTRY_VERIFY_WITH_TIMEOUT(feeOf(QStringLiteral("13800138002")).isValid(), waitMs(5000));
        QCOMPARE(feeOf(QStringLiteral("13800138002")).toDouble(), 0.9);

        // The call-record window lists both; another desk settles them (and
        // the call stored since) and the window shows it within a second.
        Tfrmhuadan window;
        window.show();
        QCOMPARE(window.model()->rowCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(latest.model()->rowCount(), 2, waitMs(1000));
        // A call stored meanwhile stays out of the listed records, as it
        // always did until the next search: the window is not reloaded for it.
        QSignalSpy resets(window.model(), &QAbstractItemModel::modelReset);
        record(QStringLiteral("13800138003"));
        QTRY_COMPARE_WITH_TIMEOUT(latest.model()->rowCount(), 3, waitMs(5000));
        QCOMPARE(resets.count(), 0);
        QProcess settler;
        settler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        settler.start(QCoreApplication::applicationFilePath(), { "--settle", m_database });
        QVERIFY(settler.waitForFinished(waitMs(10000)));
        QCOMPARE(settler.exitCode(), 0);
        QCOMPARE(settler.readAllStandardOutput().trimmed(), QByteArray("settled 3"));
        QTRY_COMPARE_WITH_TIMEOUT(window.model()->rowCount(), 0, waitMs(1000));
        QTRY_COMPARE_WITH_TIMEOUT(latest.model()->rowCount(), 0, waitMs(1000));

        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--settle") == 0) {
        QCoreApplication app(argc, argv);
        return settleAtAnotherDesk(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestE2eDeskChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_e2e_deskchanges.moc"
