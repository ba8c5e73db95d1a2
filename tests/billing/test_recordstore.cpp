#include "billingfixture.h"
#include "ptypair.h"
#include "loopbackexchange.h"

#include "app/console.h"
#include "billing/recordstore.h"
#include "core/ini.h"
#include "core/settings.h"
#include "db/longwrite.h"
#include "sim/reports.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace pbx;

namespace {

// EA62 from port 12 (8012) with the digits 8605551n, one minute: every record
// of a test is told apart by its last digit.
QByteArray exchangeRecord(int n)
{
    return QByteArray::fromHex(QStringLiteral("EA620C00010301102086A5551%1E0000000EB").arg(n).toLatin1());
}

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// The stored records' dialled digits, oldest first, read on a connection of
// its own: what another program (or the console after a crash) would see.
QStringList committedDigits(const QString &file)
{
    QStringList out;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(file);
        if (other.open()) {
            QSqlQuery q(other);
            q.exec(QStringLiteral("select calledno from huadan where calling <> 'pad' order by rowid"));
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return out;
}

// The database file is full: its size is capped at what it has (SQLite's
// max_page_count on the console's connection) and the room left in huadan's
// last page is taken by padding rows shaped like a record, so the next
// record cannot be written (SQLITE_FULL) until the cap is lifted.
void fillTheDisk(Database &db)
{
    QVERIFY(db.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(db.scalar("PRAGMA page_count").toLongLong())));
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                             "usetime,flag) values('pad',?,1,0,2.2,?,1,?,60,0)"));
    for (const QString &addr : { QString(1000, QLatin1Char('x')), QString(100, QLatin1Char('x')),
                                 QStringLiteral("系统自认") }) {
        do {
            q.addBindValue(QStringLiteral("2024-03-01 10:20:00"));
            q.addBindValue(QStringLiteral("86055510"));
            q.addBindValue(addr);
        } while (q.exec());
    }
}

void freeTheDisk(Database &db)
{
    QVERIFY(db.exec(QStringLiteral("PRAGMA max_page_count=1073741823")));
}

QString mdb(BillingFixture &f)
{
    return f.db.file(QStringLiteral("switch.mdb"));
}

} // namespace

// The record path's writer: one transaction per received block, what lets
// the exchange forget a record held until it has committed, and records kept
// in order in memory while the database cannot take them.
class TestRecordStore : public QObject
{
    Q_OBJECT
private slots:
    // The exchange's parameter reports of one block go into the block's one
    // transaction with its records, and the settings keys its duty reports
    // set are written to the settings file once, at the block's end.
    void reportsShareTheBlocksTransaction()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        Console console(f.db.db());
        QVERIFY(console.loadExtensionLists());
        QSignalSpy commits(&console.store(), &RecordStore::committed);
        std::array<bool, 16> on {};
        on[1] = true;
        sim::DutySegment day { QTime(8, 0), QTime(18, 30), false };
        QByteArray block;
        for (const QString &report : { sim::report::classes(3, 2, 5), sim::report::trunkOnOff(on),
                                       sim::report::dutySegment(1, day), sim::report::dutySegment(2, day) })
            block += QByteArray::fromHex(report.toLatin1());
        block += exchangeRecord(1);
        const QString settingsFile = Settings().file();
        int writesSeen = 0;
        connect(&console.link(), &PbxLink::messageReceived, this, [&](const QString &) {
            // Mid-block the file itself is as it was: the keys wait for the end.
            QFile file(settingsFile);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("08:00:00"))
                ++writesSeen;
        });
        console.link().receive(block);
        QCOMPARE(commits.count(), 1);
        QVERIFY(commits.at(0).at(0).toInt() >= 1 + 1 + 16); // record, class, every trunk's on/off
        QCOMPARE(scalarOf("select levelb from yonghu where part=3").toInt(), 5);
        QCOMPARE(Settings().timedDuty(QStringLiteral("第二段止")), QStringLiteral("18:30:00"));
        QCOMPARE(ReadIni(settingsFile, QStringLiteral("定时"), QStringLiteral("第一段起"), QString()),
                 QStringLiteral("08:00:00"));
        QCOMPARE(writesSeen, 0);
    }

    // Everything one block produces (records, the caller-log row of an
    // answered call) commits together at the block's end, not earlier; the
    // next block is the next transaction.
    void blockIsOneTransaction()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        Console console(f.db.db());
        QVERIFY(console.loadExtensionLists());
        QSignalSpy commits(&console.store(), &RecordStore::committed);
        QStringList seenMidBlock;
        connect(&console.link(), &PbxLink::messageReceived, this, [&](const QString &m) {
            if (m.startsWith(QLatin1String("EA19")))
                seenMidBlock = committedDigits(mdb(f));
        });

        console.link().receive(exchangeRecord(1) + exchangeRecord(2) + bytes("EA18030103080AEB")
                               + bytes("EA190305EB") + exchangeRecord(3));
        QVERIFY(seenMidBlock.isEmpty()); // two records handled, none committed yet
        QCOMPARE(commits.count(), 1);
        QCOMPARE(commits.at(0).at(0).toInt(), 4); // three records and the caller-log row
        QCOMPARE(committedDigits(mdb(f)), QStringList({ "86055511", "86055512", "86055513" }));
        QCOMPARE(scalarOf("select count(*) from laidian").toInt(), 1);

        console.link().receive(exchangeRecord(4));
        QCOMPARE(commits.count(), 2);
        QCOMPARE(commits.at(1).at(0).toInt(), 1);
        // A block without rows opens no transaction.
        console.link().receive(bytes("EA5FEB"));
        QCOMPARE(commits.count(), 2);
    }

    // The answer to the exchange's poll goes out once the records received
    // ahead of it have committed, at once when none wait, and not at all
    // while they cannot be stored; after the fault it follows their commit.
    void pollReplyWaitsForTheRecordsBeforeIt()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        QTcpServer exchange;
        QVERIFY(exchange.listen(QHostAddress::LocalHost));
        pointLinkAtLoopback(exchange.serverPort());
        Console console(f.db.db());
        QStringList events;
        connect(&console.store(), &RecordStore::committed, this,
                [&](int rows) { events << QStringLiteral("commit %1").arg(rows); });
        connect(&console.link(), &PbxLink::commandWritten, this, [&](const QByteArray &b) {
            if (b == bytes("EE67EB"))
                events << QStringLiteral("reply");
        });
        QVERIFY(console.start());
        QVERIFY(exchange.waitForNewConnection(5000));
        QTRY_VERIFY(console.link().state() == LinkState::Connected);

        console.link().receive(bytes("EA60EB"));
        QCOMPARE(events, QStringList({ "reply" }));
        events.clear();
        console.link().receive(exchangeRecord(1) + bytes("EA60EB") + exchangeRecord(2));
        QCOMPARE(events, QStringList({ "commit 2", "reply" }));

        events.clear();
        fillTheDisk(f.db.db());
        console.link().receive(exchangeRecord(3) + bytes("EA60EB"));
        console.link().receive(bytes("EA60EB"));
        QCOMPARE(events, QStringList());
        QCOMPARE(console.store().waitingRecords(), 1);
        freeTheDisk(f.db.db());
        console.store().retry();
        QCOMPARE(events, QStringList({ "commit 1", "reply", "reply" }));
        console.shutdown();
    }

    // While a long write of this process holds the file's lock on a
    // connection of its own, received records and the poll answers behind
    // them wait in memory without the store touching the database (no
    // failure, nothing logged); they commit, and the answers go out, the
    // moment it ends.
    void recordsWaitForALongWrite()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        QTcpServer exchange;
        QVERIFY(exchange.listen(QHostAddress::LocalHost));
        pointLinkAtLoopback(exchange.serverPort());
        Console console(f.db.db());
        QStringList events;
        connect(&console.store(), &RecordStore::committed, this,
            [&](int rows) { events << QStringLiteral("commit %1").arg(rows); });
        connect(&console.link(), &PbxLink::commandWritten, this, [&](const QByteArray& b) {
            if (b == bytes("EE67EB"))
                events << QStringLiteral("reply");
        });
        QVERIFY(console.start());
        QVERIFY(exchange.waitForNewConnection(5000));
        QTRY_VERIFY(console.link().state() == LinkState::Connected);
        {
            QSqlDatabase writer
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            writer.setDatabaseName(mdb(f));
            QVERIFY(writer.open());
            QSqlQuery hold(writer);
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            {
                LongWrite longWrite;
                console.link().receive(bytes("EA60EB")); // nothing waits: answered at once
                console.link().receive(exchangeRecord(1) + bytes("EA60EB"));
                console.link().receive(exchangeRecord(2));
                QCOMPARE(events, QStringList({ "reply" }));
                QCOMPARE(console.store().waitingRecords(), 2);
                QVERIFY(!console.store().failing());
                // Another statement of the shared connection gives up soon
                // instead of waiting for the lock.
                QVERIFY(!f.db.db().exec(QStringLiteral("UPDATE yonghu SET levelb = levelb")));
                QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            }
            QCOMPARE(events, QStringList({ "reply", "commit 2", "reply" }));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        QCOMPARE(committedDigits(mdb(f)), QStringList({ "86055511", "86055512" }));
        QVERIFY2(!f.errorLog().contains(QLatin1String("not stored")), qPrintable(f.errorLog()));
        // The usual wait is back: writes go straight in again.
        console.link().receive(exchangeRecord(3));
        QCOMPARE(events.last(), QStringLiteral("commit 1"));
        console.shutdown();
    }

    // Records that meet a full disk wait in memory, in order, with their
    // record lines; a retry that fails again keeps them; once the disk has
    // room they are stored once each, in order, and forwarded after that.
    void fullDiskKeepsRecordsInOrder()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        PtyPair pty(f.db.file("forward-tty"), f.db.file("printer-tty"));
        QVERIFY2(pty.ready(), "socat is needed for the forwarding test");
        const QString &console = pty.first;
        Settings settings;
        settings.setForwardingPort("2");
        settings.setSerialDevice(2, console);

        Console c(f.db.db());
        QVERIFY(c.loadExtensionLists());
        c.store().setRetryInterval(100);
        QSignalSpy waiting(&c, &Console::recordsWaitingChanged);
        c.link().receive(exchangeRecord(1));
        fillTheDisk(f.db.db());
        c.link().receive(exchangeRecord(2) + exchangeRecord(3));
        c.link().receive(exchangeRecord(4));
        QCOMPARE(c.store().waitingRecords(), 3);
        QVERIFY(c.store().failing());
        QCOMPARE(waiting.last().at(0).toInt(), 3);
        QVERIFY(f.errorLog().contains("call records not stored ("));
        QCOMPARE(committedDigits(mdb(f)), QStringList({ "86055511" }));
        QFile hd(f.db.file("hd.txt"));
        QVERIFY(hd.open(QIODevice::ReadOnly));
        QCOMPARE(hd.readAll().count("86055511"), 1); // only the stored record's line
        hd.close();

        c.store().retry(); // still full
        QCOMPARE(c.store().waitingRecords(), 3);
        c.link().receive(exchangeRecord(5));
        QCOMPARE(c.store().waitingRecords(), 4);
        QCOMPARE(committedDigits(mdb(f)), QStringList({ "86055511" }));

        freeTheDisk(f.db.db());
        QTRY_COMPARE(c.store().waitingRecords(), 0); // the retry timer
        QCOMPARE(waiting.last().at(0).toInt(), 0);
        QCOMPARE(committedDigits(mdb(f)),
                 QStringList({ "86055511", "86055512", "86055513", "86055514", "86055515" }));
        QVERIFY(hd.open(QIODevice::ReadOnly));
        const QByteArray lines = hd.readAll();
        QCOMPARE(lines.count(",01,00,D"), 5);
        for (int n = 1; n < 5; ++n)
            QVERIFY(lines.indexOf(QByteArray("8605551") + QByteArray::number(n))
                    < lines.indexOf(QByteArray("8605551") + QByteArray::number(n + 1)));
    }

    // At most limit() records wait; one more goes to the error log only, the
    // full queue is told once, and again only after it has drained.
    void queueIsBounded()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        RecordStore store(f.db.db());
        store.setLimit(2);
        QSignalSpy full(&store, &RecordStore::queueFull);
        QSignalSpy waiting(&store, &RecordStore::waitingChanged);
        // Rows shaped like the padding that fills the disk.
        const QString sql = QStringLiteral("insert into huadan(calling,calledno,endtime,addr) values(?,?,?,?)");
        auto row = [](int n) {
            return QVariantList { "8001", QString::number(n), "2024-03-01 10:20:00", QString(20, QLatin1Char('x')) };
        };
        fillTheDisk(f.db.db());
        QStringList ran;
        for (int n = 1; n <= 4; ++n)
            store.write(RecordStore::Kind::Record, sql, row(n), [&ran, n] { ran << QString::number(n); });
        QCOMPARE(store.waitingRecords(), 2);
        QCOMPARE(waiting.last().at(0).toInt(), 2);
        QCOMPARE(full.count(), 1);
        const QString log = f.errorLog();
        QVERIFY(log.contains("calling=8001 calledno=3"));
        QVERIFY(log.contains("calling=8001 calledno=4"));
        QVERIFY(!log.contains("calledno=1"));
        QCOMPARE(ran, QStringList()); // nothing runs ahead of the waiting rows

        freeTheDisk(f.db.db());
        store.retry();
        QCOMPARE(store.waitingRecords(), 0);
        QCOMPARE(ran, QStringList({ "1", "2", "3", "4" }));
        QCOMPARE(scalarOf("select group_concat(calledno) from huadan where calling='8001'").toString(),
                 QStringLiteral("1,2"));

        fillTheDisk(f.db.db());
        for (int n = 5; n <= 7; ++n)
            store.write(RecordStore::Kind::Record, sql, row(n));
        QCOMPARE(full.count(), 2);
        freeTheDisk(f.db.db());
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "test_recordstore.moc"
