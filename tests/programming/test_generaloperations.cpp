/*
 * Runs the operations against a temporary database and compares three results: the hex commands
 * collected in a list, the stored rows or settings, and the messages shown to the operator. World
 * joins the board, the opened queries, the acknowledgement wait and the operations, with a
 * callback in place of the exchange. Where a grid is involved, its query model is read as well,
 * since it must show the new values after an operation. The number download is tested separately
 * on its own command list, driven by the event loop, and the backup is tested on real files, once
 * with a second connection writing.
 */
#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/generaloperations.h"
#include "programming/numberdownload.h"
#include "programming/parameterbackup.h"
#include "programming/parameterqueries.h"

#include "db/tempdb.h"
#include "manualticks.h"
#include "programmingfixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace pbx;

// The 综合参数 tab's operations: ACD lists, roaming, fax extension, the
// exchange-wide commands, the number download and the backup.
class TestGeneralOperations : public QObject {
    Q_OBJECT
private:
    // Order of declaration matters: queries is initialised from t.db(), so t must stand above it,
    // and ops is destroyed before the wait, the queries and the database it was built on.
    struct World {
        World()
        {
            QStringList numbers, passwords;
            for (int port = 1; port <= 256; ++port)
                numbers << QString::number(8000 + port);
            numbers[4] = QStringLiteral("66"); // port 5 has a two-digit number
            numbers[2] = QStringLiteral("801"); // port 3 a three-digit one
            board.setExtensionLists(numbers, QStringList(256, QString()));
            // The queries are opened before any operation runs, because the tests find their grid
            // rows in these models.
            queries.openAll();
            ack = std::make_unique<AckWait>(dispatcher, nullptr, std::make_unique<ManualTicks>());
            ops = std::make_unique<GeneralOperations>(
                t.db(), queries, *ack, [this](const QString& hex) { sent << hex; }, board);
        }
        QString acdRow(const QString& wx)
        {
            // The eight cells are joined with commas, the same form as the before and after
            // columns of setAcd_data(). A trunk without a row gives an empty string.
            auto q = t.db().query(
                QStringLiteral("select fj1,fj2,fj3,fj4,fj5,fj6,fj7,fj8 from zxfj where wx=?"), { wx });
            QStringList out;
            if (q && q->next())
                for (int i = 0; i < 8; ++i)
                    out << q->value(i).toString();
            return out.join(QLatin1Char(','));
        }
        int acdGridRow(const QString& wx)
        {
            // SetACD takes a row of the grid and not a trunk number, so the row is looked up by
            // its wx value; -1 means the trunk is not in the grid.
            QSqlQueryModel& m = queries.qry(4);
            for (int r = 0; r < m.rowCount(); ++r)
                if (m.record(r).value(QStringLiteral("wx")).toString() == wx)
                    return r;
            return -1;
        }
        TempDb t;
        Operator op;
        Dispatcher dispatcher;
        Board board;
        ParameterQueries queries { t.db() };
        std::unique_ptr<AckWait> ack;
        std::unique_ptr<GeneralOperations> ops;
        QStringList sent;
    };

private slots:
    void setAcd_data()
    {
        QTest::addColumn<QString>("wx");
        QTest::addColumn<QString>("before"); // fj1..fj8
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("shown");
        // The first command, 21, carries the trunk alone, with 0 written as A: 05 gives A5.
        // Command 23 then adds one extension to that trunk, so 8012 follows A5 as 8A12.
        QTest::newRow("trunk 5, first cell") << "05"
                                             << "0,0,0,0,0,0,0,0" << 1 << "8012"
                                             << "EE230B21A50CEB;EE230B23A58A120CEB"
                                             << "8012,0,0,0,0,0,0,0"
                                             << "";
        // Changing one cell sends the whole list again: after command 21 come fj1, fj3 and fj4 in
        // column order, and cells holding 0 are skipped. The new 801 stands between the two old
        // numbers as 8A10, filled up with a 0.
        QTest::newRow("trunk 12, every filled cell in order")
            << "12"
            << "8001,0,0,8002,0,0,0,0" << 3 << "801"
            << "EE230B21120CEB;EE230B23128AA10CEB;EE230B23128A100CEB;EE230B23128AA20CEB"
            << "8001,0,801,8002,0,0,0,0"
            << "";
        QTest::newRow("port 256's number") << "01"
                                           << "0,0,0,0,0,0,0,0" << 8 << "8256"
                                           << "EE230B21A10CEB;EE230B23A18256"
                                              "0CEB"
                                           << "0,0,0,0,0,0,0,8256"
                                           << "";
        QTest::newRow("unknown number") << "05"
                                        << "0,0,0,0,0,0,0,0" << 1 << "9999"
                                        << ""
                                        << "0,0,0,0,0,0,0,0"
                                        << "warning:" + GeneralOperations::NoSuchExtensionText;
        // 66 is the number of port 5, so it is a known extension and is refused for its length
        // alone, with a different message from 9999.
        QTest::newRow("two digits refused") << "05"
                                            << "0,0,0,0,0,0,0,0" << 2 << "66"
                                            << ""
                                            << "0,0,0,0,0,0,0,0"
                                            << "warning:" + GeneralOperations::TwoDigitRingText;
        // With an empty typed text no input is queued for the operator, which plays the part of a
        // cancelled prompt.
        QTest::newRow("cancelled") << "05"
                                   << "0,0,0,0,0,0,0,0" << 2 << ""
                                   << ""
                                   << "0,0,0,0,0,0,0,0"
                                   << "";
        // A valid number is queued here, so it is column 0 alone that keeps anything from being
        // sent or stored.
        QTest::newRow("the trunk column does nothing") << "05"
                                                       << "0,0,0,0,0,0,0,0" << 0 << "8012"
                                                       << ""
                                                       << "0,0,0,0,0,0,0,0"
                                                       << "";
    }
    void setAcd()
    {
        QFETCH(QString, wx);
        QFETCH(QString, before);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, after);
        QFETCH(QString, shown);
        World w;
        QVariantList params;
        for (const QString& v : before.split(QLatin1Char(',')))
            params << v;
        // The eight cell values are bound in order and wx comes ninth, for the where clause.
        params << wx;
        QVERIFY(
            w.t.db().exec(QStringLiteral("update zxfj set fj1=?,fj2=?,fj3=?,fj4=?,fj5=?,fj6=?,fj7=?,fj8=? "
                                         "where wx=?"),
                params));
        // The update went past the query model, which still holds the result of its earlier
        // select, so it has to be run again before SetACD works on the row.
        w.queries.reopen(4);
        if (!typed.isEmpty())
            w.op.inputs << typed;
        w.ops->SetACD(w.acdGridRow(wx), column);
        QCOMPARE(w.sent.join(QLatin1Char(';')), sent);
        QCOMPARE(w.acdRow(wx), after);
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), shown);
        // The wait for an acknowledgement must be armed or running exactly when something was
        // sent; a refused or cancelled entry must not leave it waiting.
        QCOMPARE(w.ack->isArmed() || w.ack->isRunning(), !w.sent.isEmpty());
        // The grid shows what was stored.
        const int row = w.acdGridRow(wx);
        // Column n of the grid is field fjn and item n-1 of the list, so column 8 compares fj8
        // with item 7. Column 0 has no such field, and fj1 is checked in its place.
        QCOMPARE(
            w.queries.qry(4).record(row).value(QStringLiteral("fj%1").arg(column ? column : 1)).toString(),
            after.split(QLatin1Char(',')).at(column ? column - 1 : 0));
    }

    void clearAcd()
    {
        World w;
        QVERIFY(w.t.db().exec(QStringLiteral("update zxfj set fj1='8001', fj8='8002' where wx='12'")));
        // An empty trunk number must do nothing; the same call with 12 sends the bare command 21
        // and sets all eight cells to 0.
        w.ops->clearAcd(QString());
        QVERIFY(w.sent.isEmpty());
        w.ops->clearAcd(QStringLiteral("12"));
        QCOMPARE(w.sent, QStringList({ "EE230B21120CEB" }));
        QCOMPARE(w.acdRow(QStringLiteral("12")), QStringLiteral("0,0,0,0,0,0,0,0"));
        QCOMPARE(w.queries.qry(4).record(w.acdGridRow("12")).value("fj1").toString(), QStringLiteral("0"));
        QVERIFY(w.ack->isRunning());
    }

    void roaming()
    {
        World w;
        // Command 76 without an account applies to all of them: on is the digit 1 and off is 0
        // written as A, each followed by a filler 0, giving 10 and A0. With an account, its two
        // digits come first, so 03 switched off is A3A0.
        w.ops->setRoamingAll(QStringLiteral("开"));
        QCOMPARE(
            scalarOf(QStringLiteral("select count(*) from zhmy where kaiguan=?"), { QStringLiteral("开") })
                .toInt(),
            99);
        // Row 2 is account 03: on, so it goes off; then on again.
        w.ops->toggleRoaming(2);
        QCOMPARE(scalarOf(QStringLiteral("select kaiguan from zhmy where zhanhao='03'")).toString(),
            QStringLiteral("关"));
        w.ops->toggleRoaming(2);
        w.ops->setRoamingAll(QStringLiteral("关"));
        QCOMPARE(w.sent,
            QStringList({ "EE230B76100CEB", "EE230B76A3A00CEB", "EED9805A0BF38F3D", "EE230B76A00CEB" }));
        QCOMPARE(
            scalarOf(QStringLiteral("select count(*) from zhmy where kaiguan=?"), { QStringLiteral("关") })
                .toInt(),
            99);
        // The toggles left account 03 on, so seeing it off here shows that the last command
        // reached the grid as well as the table.
        QCOMPARE(w.queries.qry(5).record(2).value("kaiguan").toString(), QStringLiteral("关"));
    }

    void faxExtension()
    {
        World w;
        // The flag decides about storing only, as the command goes out either way. The setting
        // therefore still reads 0 after this call.
        w.ops->setFaxExtension(QStringLiteral("801"), false); // Enter: sent, not stored
        QCOMPARE(Settings().faxExtension(), QStringLiteral("0"));
        w.ops->setFaxExtension(QStringLiteral("8256"), true);
        QCOMPARE(Settings().faxExtension(), QStringLiteral("8256"));
        // Four calls give three commands: the unknown 9999 yields a warning and sends nothing.
        // Cancelling sends command 17 without a number and puts the setting back to 0.
        w.ops->setFaxExtension(QStringLiteral("9999"), true);
        w.ops->cancelFaxExtension();
        QCOMPARE(w.sent,
            QStringList({ "EE230B178A100CEB",
                "EE230B178256"
                "0CEB",
                "EE230B170CEB" }));
        QCOMPARE(w.op.shown, QStringList({ "warning:" + GeneralOperations::NoSuchExtensionText }));
        QCOMPARE(Settings().faxExtension(), QStringLiteral("0"));
    }

    // Destructive at the exchange: asked first with No preselected.
    void destructiveOperations_data()
    {
        QTest::addColumn<bool>("initialise");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("sent");
        QTest::newRow("clear records, No") << false << false << "";
        QTest::newRow("clear records, Yes") << false << true << "EE230B86AA0CEB";
        QTest::newRow("initialise, No") << true << false << "";
        QTest::newRow("initialise, Yes") << true << true << "EE230B9AAA0CEB";
    }
    void destructiveOperations()
    {
        QFETCH(bool, initialise);
        QFETCH(bool, yes);
        QFETCH(QString, sent);
        World w;
        // The answer function stands in for the operator's click, so each operation runs to its
        // end without a dialog.
        w.op.answer = [yes](const QString&) { return yes ? MsgResult::Yes : MsgResult::No; };
        if (initialise)
            w.ops->initialiseExchange();
        else
            w.ops->clearExchangeRecords();
        QCOMPARE(w.sent.join(QLatin1Char(';')), sent);
        // The question must be the first message in all four rows, and the noyes: prefix tells
        // which button was preselected.
        QCOMPARE(w.op.shown.first(),
            QStringLiteral("noyes:")
                + (initialise ? GeneralOperations::InitialiseQuestion
                              : GeneralOperations::ClearRecordsQuestion));
        // Records clearing waits for the acknowledgement; initialising does not.
        QCOMPARE(w.ack->isRunning(), yes && !initialise);
        // Initialising shows a second message once it is confirmed; clearing the records shows the
        // question and nothing more.
        QCOMPARE(w.op.shown.size(), yes && initialise ? 2 : 1);
    }

    void fetchParameters()
    {
        World w;
        w.ops->fetchParameters();
        QCOMPARE(w.sent, QStringList({ "EE230BA234560CEB" }));
        QCOMPARE(w.op.shown, QStringList({ "info:" + GeneralOperations::WaitMinuteText }));
        // No acknowledgement is waited for after this command; the operator is only told to wait.
        QVERIFY(!w.ack->isRunning());
    }

    // Each command carries its row's port, wherever the row stands; a port
    // without a number (0) goes out as "A"; numbers the exchange cannot take
    // are left out.
    void downloadCommands()
    {
        // A command is the digit 5, the port in three digits and the number, with 0 written as A
        // and a filler 0 where needed. Port 3 with 801 gives 5AA38A10, and port 120 with 66 gives
        // 512A66. Port 0 does not exist and yields an empty command, and the blanks around 8002
        // are dropped.
        const QList<PortNumber> rows { { 3, "801" }, { 1, "8001" }, { 256, "8256" }, { 120, "66" },
            { 7, "0" }, { 0, "8000" }, { 2, " 8002 " } };
        // The result has one entry for each row in the same order; a row that is left out keeps
        // its place as an empty string.
        QCOMPARE(numberDownloadCommands(rows),
            QStringList({ "EE230B5AA38A100CEB", "EE230B5AA18AA10CEB",
                "EE230B52568256"
                "0CEB",
                "EE230B512A660CEB", "EE230B5AA7A00CEB", "", "EE230B5AA28AA20CEB" }));
    }

    void downloadRunsAndCancels()
    {
        QStringList sent;
        // The empty second command stands for a row that was left out. It is not sent but still
        // counts as progress, hence three commands sent and four progress signals.
        const QStringList commands { "EE230B5AA18AA10CEB", "", "EE230B5AA38A100CEB", "EE230B5AA48AA40CEB" };
        NumberDownload all(
            commands, [&](const QString& hex) { sent << hex; }, nullptr);
        QSignalSpy progress(&all, &NumberDownload::progressed);
        QSignalSpy finished(&all, &NumberDownload::finished);
        all.start();
        QVERIFY(sent.isEmpty()); // nothing before the event loop turns
        QVERIFY(finished.wait());
        QCOMPARE(sent, QStringList({ commands[0], commands[2], commands[3] }));
        QCOMPARE(progress.size(), 4);
        // The argument of finished tells whether the download was cancelled: false here, true for
        // the second download below.
        QCOMPARE(finished.first().first().toBool(), false);

        sent.clear();
        NumberDownload stopped(
            commands, [&](const QString& hex) { sent << hex; }, nullptr);
        QSignalSpy stoppedFinished(&stopped, &NumberDownload::finished);
        // Sender and receiver live in the same thread, so cancel() runs inside the progress signal
        // of the first command, before the second can go out.
        connect(&stopped, &NumberDownload::progressed, &stopped, [&](int done) {
            if (done == 1)
                stopped.cancel();
        });
        stopped.start();
        QTRY_COMPARE(stoppedFinished.size(), 1);
        // One more turn of the event loop gives a late command or a second finished signal the
        // chance to appear before both are ruled out.
        QCoreApplication::processEvents();
        QCOMPARE(stoppedFinished.size(), 1);
        QCOMPARE(stoppedFinished.first().first().toBool(), true);
        QCOMPARE(sent, QStringList({ commands[0] }));
        QVERIFY(!stopped.isRunning());
    }

    // A download over a link that is down sends nothing and counts nothing:
    // it stops at once, interrupted, and says how far it got.
    void downloadStopsWhileTheLinkIsDown()
    {
        PbxLink link; // never opened
        QStringList sent;
        // The link is passed here, whereas the tests above pass a null pointer and run without any
        // link check.
        NumberDownload download(
            { "EE230B5AA18AA10CEB", "EE230B5AA38A100CEB" }, [&](const QString& hex) { sent << hex; }, &link);
        QSignalSpy progress(&download, &NumberDownload::progressed);
        QSignalSpy finished(&download, &NumberDownload::finished);
        download.start();
        QVERIFY(finished.wait());
        QVERIFY(sent.isEmpty());
        // Progress counts commands that were dealt with, so a download stopped before its first
        // command reports none, and done() stays 0.
        QCOMPARE(progress.size(), 0);
        QVERIFY(download.interrupted());
        QCOMPARE(download.done(), 0);
        QVERIFY(NumberDownload::interruptedText(0).contains(QLatin1Char('0')));
    }

    // Another connection keeps inserting call records while the backup runs:
    // the copy opens and holds every record committed before it started.
    void backupWhileWritten()
    {
        PBX_SQLITE_ONLY(); // the backup copies the embedded file
        World w;
        const QString file = w.t.db().connection().databaseName();
        std::atomic<int> committed { 0 };
        std::atomic<bool> stop { false };
        int beforeBackup = 0;
        QThread* writer = QThread::create([&] {
            {
                // The writer needs a connection of its own, as a QSqlDatabase may only be used in
                // the thread that created it. The inner block ends the lives of db and the query
                // before removeDatabase, which requires that nothing uses the connection any more.
                QSqlDatabase db
                    = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
                db.setDatabaseName(file);
                // The options take effect only when set before open(). With the timeout an insert
                // waits up to five seconds for a lock instead of failing at once.
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
                if (db.open()) {
                    QSqlQuery q(db);
                    // In WAL mode a reader does not block the writer, so inserts can go on while
                    // the file is being copied.
                    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                    while (!stop) {
                        q.prepare(QStringLiteral("insert into huadan (calling, calledno) values (?, ?)"));
                        q.addBindValue(QStringLiteral("8001"));
                        q.addBindValue(QStringLiteral("8612345"));
                        // No transaction is open, so each successful insert is committed by
                        // itself. The counter rises only afterwards and never runs ahead of the
                        // file.
                        if (q.exec())
                            ++committed;
                    }
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        });
        writer->start();
        QTRY_VERIFY(committed >= 50);
        // Read before the backup starts, this is the least number of call records the copy has to
        // hold.
        beforeBackup = committed;
        QVERIFY(w.ops->backupParameters());
        QTRY_VERIFY(committed >= beforeBackup + 50); // the writer went on during and after
        stop = true;
        // The thread must have ended before it is deleted, and from here on committed no longer
        // changes, so the counts below compare with a final value.
        writer->wait();
        delete writer;
        // Where the copy went is said with the success.
        QCOMPARE(w.op.shown, QStringList({ "info:" + GeneralOperations::BackupDoneText + "\n备份文件："
                                           + QDir::toNativeSeparators(w.t.file(QStringLiteral("switchbak.mdb"))) }));

        {
            // The copy is opened as an SQLite file whatever its suffix says. The block again
            // closes the query and the connection before removeDatabase.
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            copy.setDatabaseName(w.t.file(QStringLiteral("switchbak.mdb")));
            QVERIFY(copy.open());
            QSqlQuery q(copy);
            // SQLite answers with the single row ok when it finds no damage, such as pages copied
            // halfway through a write.
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec(QStringLiteral("select count(*) from huadan")) && q.next());
            QVERIFY2(q.value(0).toInt() >= beforeBackup, qPrintable(QString::number(q.value(0).toInt())));
            // The upper limit relies on the writer's rows being the only ones in huadan. The copy
            // may hold some that were committed after the backup began, but not more than were
            // written in all.
            QVERIFY(q.value(0).toInt() <= committed);
            QVERIFY(q.exec(QStringLiteral("select count(*) from yonghu")) && q.next());
            // A table the writer does not touch must be complete too, with one row for each of the
            // 256 ports.
            QCOMPARE(q.value(0).toInt(), 256);
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
        // No partial file may stay beside the finished copy; the failure test below asks the same.
        QVERIFY(!QFile::exists(w.t.file(QStringLiteral("switchbak.mdb.part"))));

        // A second backup replaces the first.
        w.op.shown.clear();
        QVERIFY(w.ops->backupParameters());
        QCOMPARE(w.op.shown.size(), 1);
        QVERIFY(w.op.shown.first().startsWith("info:" + GeneralOperations::BackupDoneText));
    }

    void backupFailureIsReported()
    {
        PBX_SQLITE_ONLY(); // the backup copies the embedded file
        World w;
        // The program folder cannot take the copy: a folder stands in its name.
        QVERIFY(QDir(w.t.dir.path()).mkpath(QStringLiteral("switchbak.mdb/x")));
        QVERIFY(!w.ops->backupParameters());
        QCOMPARE(w.op.shown, QStringList({ "error:" + GeneralOperations::BackupFailedText }));
        QVERIFY(!QFile::exists(w.t.file(QStringLiteral("switchbak.mdb.part"))));
    }

    // A server database is backed up as a pg_dump archive the restore wizard takes.
    void serverBackupIsAnArchive()
    {
        World w;
        // The reverse of PBX_SQLITE_ONLY: this test runs only when the temporary database is on a
        // PostgreSQL server.
        if (!w.t.isPostgres())
            QSKIP("concerns a server database");
        QVERIFY(w.ops->backupParameters());
        QCOMPARE(w.op.shown, QStringList({ "info:" + GeneralOperations::BackupDoneText + "\n备份文件："
                                           + QDir::toNativeSeparators(w.t.file(QStringLiteral("switchbak.dump"))) }));
        QFile archive(w.t.file(QStringLiteral("switchbak.dump")));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // Archives in the custom format of pg_dump begin with these five bytes; a plain SQL dump
        // would not, and pg_restore does not accept one.
        QVERIFY(archive.read(5) == "PGDMP");
        QVERIFY(!QFile::exists(w.t.file(QStringLiteral("switchbak.dump.part"))));
    }
};

// No widget is created here, so a QCoreApplication is enough and the test runs without a display.
// It still provides the event loop that the downloads and the signal spies need.
QTEST_GUILESS_MAIN(TestGeneralOperations)
#include "test_generaloperations.moc"
