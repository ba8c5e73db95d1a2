// The record store when the database goes away under it: a PostgreSQL server
// stopped and started again (during a burst and while idle), on a cluster of
// the test's own so that no other suite loses its server; and an embedded
// file that could not be written when it was opened.
#include "billingfixture.h"
#include "testtime.h"

#include "app/console.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

using namespace pbx;

namespace {

// EA62 from port 12 (8012), one minute; every n (0..599) its own minute of
// the day and last digit, so every record is a call of its own.
QByteArray exchangeRecord(int n)
{
    return QByteArray::fromHex(QStringLiteral("EA620C00010301%1%2%3A5551%4E0000000EB")
                                   .arg(10 + n / 60, 2, 10, QLatin1Char('0'))
                                   .arg(n % 60, 2, 10, QLatin1Char('0'))
                                   .arg(QStringLiteral("86"))
                                   .arg(n % 9 + 1)
                                   .toLatin1());
}

QString pgBin()
{
    for (const QString &version : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(version)))
            return QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(version);
    return QString();
}

// A throw-away cluster (scripts/pg-cluster) whose server the test may stop:
// the PBX_TEST_PG_* variables point at it while this lives.
class OwnCluster
{
public:
    OwnCluster()
    {
        const QByteArray names[] = { "PBX_TEST_PG_HOST", "PBX_TEST_PG_PORT", "PBX_TEST_PG_USER",
                                     "PBX_TEST_PG_PASSWORD" };
        for (const QByteArray &n : names)
            m_saved.append({ n, qgetenv(n.constData()) });
        QProcess p;
        p.start(QStringLiteral("bash"), { qEnvironmentVariable("PBX_SOURCE_DIR") + QStringLiteral("/scripts/pg-cluster"),
                                          QStringLiteral("start") });
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning("pg-cluster: %s", p.readAllStandardError().constData());
            return;
        }
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            if (!line.startsWith("export "))
                continue;
            const QByteArray assignment = line.mid(7);
            const int eq = assignment.indexOf('=');
            const QByteArray name = assignment.left(eq);
            const QByteArray value = assignment.mid(eq + 1);
            if (name == "PBX_TEST_PG_DIR")
                m_dir = QString::fromLocal8Bit(value);
            else
                qputenv(name.constData(), value);
        }
    }
    ~OwnCluster()
    {
        if (!m_dir.isEmpty())
            QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("PBX_SOURCE_DIR")
                                                            + QStringLiteral("/scripts/pg-cluster"),
                                                        QStringLiteral("stop"), m_dir });
        for (const auto &[name, value] : m_saved)
            qputenv(name.constData(), value);
    }
    bool ready() const { return !m_dir.isEmpty(); }
    bool stop() { return pgCtl({ QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop") }); }
    // Started with the options of its first start (postmaster.opts).
    bool start() { return pgCtl({ QStringLiteral("-w"), QStringLiteral("restart") }); }

private:
    bool pgCtl(QStringList args)
    {
        args.prepend(m_dir + QStringLiteral("/data"));
        args.prepend(QStringLiteral("-D"));
        QStringList command { pgBin() + QStringLiteral("pg_ctl") };
        command << args;
        if (::getuid() == 0)
            command = QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--") } + command;
        QProcess p;
        p.start(::getuid() == 0 ? QStringLiteral("runuser") : command.takeFirst(), command);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    QString m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

int storedRecords()
{
    return scalarOf(QStringLiteral("select count(*) from huadan")).toInt();
}

} // namespace

class TestStoreReconnect : public QObject
{
    Q_OBJECT
private slots:
    // The server stops in the middle of a burst and comes back a few seconds
    // later: the records wait in memory (the poll answers with them), the
    // status says so with the driver's reason, the connection is opened
    // again by itself and every record is stored once, none left waiting.
    // The same when the server restarts while nothing is being stored: the
    // next record finds the connection dead and it is opened again.
    void serverRestart_data()
    {
        QTest::addColumn<bool>("inBurst");
        QTest::newRow("during a burst") << true;
        QTest::newRow("while idle") << false;
    }
    void serverRestart()
    {
        QFETCH(bool, inBurst);
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        if (pgBin().isEmpty())
            QSKIP("PostgreSQL's programs are not installed");
        OwnCluster cluster;
        QVERIFY(cluster.ready());
        {
            BillingFixture f;
            QVERIFY(f.db.opened);
            Console console(f.db.db());
            QVERIFY(console.loadExtensionLists());
            QSignalSpy database(&console, &Console::databaseConnectionChanged);
            int sent = 0;
            for (; sent < 20; ++sent)
                console.link().receive(exchangeRecord(sent));
            QCOMPARE(storedRecords(), 20);

            QVERIFY(cluster.stop());
            if (inBurst) {
                // The burst goes on while the server is away.
                for (int round = 0; round < 30; ++round) {
                    console.link().receive(exchangeRecord(sent) + exchangeRecord(sent + 1));
                    sent += 2;
                    QTest::qWait(100);
                }
                QVERIFY(console.store().waitingRecords() > 0);
                QCOMPARE(database.count(), 1);
                QCOMPARE(database.at(0).at(0).toBool(), false);
                QVERIFY(database.at(0).at(1).toString().startsWith(QStringLiteral("数据库连接中断：")));
                QVERIFY(database.at(0).at(1).toString().size() > 8); // the driver's reason follows
            }
            QVERIFY(cluster.start());
            QElapsedTimer back;
            back.start();
            for (int i = 0; i < 10; ++i, ++sent)
                console.link().receive(exchangeRecord(sent));
            QTRY_COMPARE_WITH_TIMEOUT(console.store().waitingRecords(), 0, waitMs(60000));
            QTRY_VERIFY_WITH_TIMEOUT(!console.store().failing(), waitMs(10000));
            qInfo("stored again %lld ms after the server was back", qint64(back.elapsed()));
            QCOMPARE(storedRecords(), sent);
            QCOMPARE(scalarOf(QStringLiteral("select count(distinct recordkey) from huadan")).toInt(), sent);
            QVERIFY(!f.db.db().connectionLost());
            QCOMPARE(database.last().at(0).toBool(), true);
            QCOMPARE(database.last().at(1).toString(), QStringLiteral("数据库连接已恢复"));
            const QString log = f.errorLog();
            QVERIFY(log.contains(QStringLiteral("database connection lost: ")));
            QVERIFY(!log.contains(QStringLiteral("database connection lost: \n")));
            QVERIFY(log.contains(QStringLiteral("database connection restored")));
        }
    }

    // A window's query meets a connection the server dropped: it fails with
    // the reason, and a later one finds the connection opened again.
    void windowQueryAfterTheServerDroppedTheConnection()
    {
        if (!pgBackendRequested())
            QSKIP("concerns a database server");
        BillingFixture f;
        QVERIFY(f.db.opened);
        QVERIFY(pgtest_detail::onCatalogue(
            QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname='%1'")
                .arg(f.db.pgDatabase)));
        QVERIFY(!f.db.db().query(QStringLiteral("select count(*) from yonghu")));
        QVERIFY(f.db.db().connectionLost());
        QVERIFY(!f.db.db().lostReason().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(f.db.db().scalar(QStringLiteral("select count(*) from yonghu")).toInt() > 0,
                                 waitMs(10000));
        QVERIFY(!f.db.db().connectionLost());
    }

    // An embedded file that cannot be written (made immutable here, as a
    // read-only mount would) is said to be read-only at start; records wait,
    // and once the file can be written again they are stored without a
    // restart.
    void readOnlyFileIsOpenedAgain()
    {
        PBX_SQLITE_ONLY();
        BillingFixture f;
        QVERIFY(f.db.opened);
        const QString file = f.db.file(QStringLiteral("switch.mdb"));
        f.db.db().close();
        if (QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), file }) != 0)
            QSKIP("the file cannot be made immutable here (chattr needs root and a file system that has it)");
        const bool opened = f.db.reopen();
        if (!opened) {
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), file });
            QFAIL(qPrintable(f.db.db().lastError()));
        }
        const bool readOnly = f.db.db().isReadOnly();
        Console console(f.db.db());
        console.store().setRetryInterval(50);
        QVERIFY(console.loadExtensionLists());
        console.link().receive(exchangeRecord(1) + exchangeRecord(2));
        const int waiting = console.store().waitingRecords();
        QTest::qWait(200);
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), file });
        QVERIFY(readOnly);
        QCOMPARE(waiting, 2);
        QTRY_COMPARE_WITH_TIMEOUT(console.store().waitingRecords(), 0, waitMs(10000));
        QCOMPARE(storedRecords(), 2);
        QVERIFY(f.errorLog().contains(QStringLiteral("database opened again after")));
    }
};

QTEST_GUILESS_MAIN(TestStoreReconnect)
#include "test_storereconnect.moc"
