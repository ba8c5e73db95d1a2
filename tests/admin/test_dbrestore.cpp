/*
 * Checks how backups are recognised, refused and restored, both into the embedded SQLite file and
 * into a new PostgreSQL database. Most tests plant a row named "marker" before making a backup or
 * trying a restore, then count it afterwards to tell which data the database holds. Refusals are
 * checked from both sides: the error text, and that the database in use is untouched or no new one
 * is left on the server. Server tests note their database names in m_made, which the final
 * clean-up works through.
 */
#include "admin/backupfile.h"
#include "admin/dbcreate.h"
#include "admin/dbrestore.h"
#include "admin/pgtools.h"
#include "admin/serverconnection.h"
#include "core/clock.h"
#include "db/schema.h"
#include "db/tempdb.h"
#include "pgtest.h"
#include "programming/parameterbackup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

#include <atomic>
#include <thread>

using namespace pbx;

namespace {
// False also stands for a failed connection or lookup. The && chain runs from left to right, so
// failed is read after databaseExists() has set it.
bool serverHas(const QString &database)
{
    ServerConnection server(pgTestConfig(QString()), QStringLiteral("postgres"));
    bool failed = false;
    return server.open() && server.databaseExists(database, &failed) && !failed;
}

// Replaces an existing file. The file is closed on return, so the bytes are there for whatever
// opens it next.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Overwrites count bytes of file from offset with a pattern.
bool damage(const QString &path, qint64 offset, int count)
{
    QFile f(path);
    // ReadWrite keeps the existing content and size; WriteOnly alone would empty the file first.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset))
        return false;
    return f.write(QByteArray(count, '\x55')) == count;
}

// 1 means the data from when the marker was planted, 0 that the row has been deleted since.
int markers(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM info WHERE \"name\" = ?"), { QStringLiteral("marker") })
        .toInt();
}

// The embedded and the server restore must both report exactly these six lines, in this order.
const QStringList kServerSteps { QStringLiteral("正在创建数据库连接相关组件..."), QStringLiteral("正在分析数据库文件信息..."),
                                 QStringLiteral("正在提取数据库文件信息..."), QStringLiteral("数据库文件信息分析完成..."),
                                 QStringLiteral("正在进行数据库还原操作，请稍后..."), QStringLiteral("数据库已经成功还原！") };
} // namespace

class TestDbRestore : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("name");
        // Held as int, so that BackupKind need not be registered as a metatype for the test table.
        QTest::addColumn<int>("kind");
        // The length is given because the text holds a zero byte, at which a plain conversion
        // would stop: 15 characters, the zero and "rest" make 20.
        QTest::newRow("sqlite") << QByteArray("SQLite format 3\0rest", 20) << "switchbak.mdb" << int(BackupKind::Sqlite);
        // Content goes before the name: this file ends in .bak and is still an archive, while the
        // unknown content two rows below falls back to the extension, in any case of letters.
        QTest::newRow("pg archive") << QByteArray("PGDMP\x01\x0e") << "nvdb.bak" << int(BackupKind::PgArchive);
        QTest::newRow("sql server tape") << QByteArray("TAPE\0\0", 6) << "x.dat" << int(BackupKind::SqlServer);
        QTest::newRow("bak by name") << QByteArray("whatever") << "nvdb.BAK" << int(BackupKind::SqlServer);
        QTest::newRow("text") << QByteArray("hello") << "x.mdb" << int(BackupKind::Other);
    }
    void kinds()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(name), head));
        QCOMPARE(int(backupKind(dir.filePath(name))), kind);
        // A path with no file must be told apart from a file of unknown content.
        QCOMPARE(int(backupKind(dir.filePath(QStringLiteral("missing")))), int(BackupKind::Missing));
    }

    // What the wizard refuses before touching any database.
    void refusedBackups_data()
    {
        // Empty stands for the embedded database, anything else for a server's address. The tape
        // format is refused for both, the PostgreSQL archive for the embedded one.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("error");
        QTest::newRow("sql server backup") << "" << QByteArray("TAPE\0\0\0\0", 8) << RestoreText::SqlServerBackup;
        QTest::newRow("sql server backup to a server") << "127.0.0.1" << QByteArray("TAPE", 4)
                                                       << RestoreText::SqlServerBackup;
        QTest::newRow("archive into the embedded database") << "" << QByteArray("PGDMP") << RestoreText::EmbeddedNeedsDbFile;
        QTest::newRow("missing file") << "" << QByteArray() << "文件【%1】不存在";
    }
    void refusedBackups()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        TempDb t;
        QVERIFY(t.opened);
        const QString file = t.file(QStringLiteral("nvdb.bak"));
        if (!content.isEmpty())
            QVERIFY(writeFile(file, content));
        // The fields are server, database, user, password and backup file, in that order.
        RestoreRequest r { server, QStringLiteral("DBNorvane"), QStringLiteral("sa"), QString(), file };
        const RestoreResult result = restoreBackup(r, t.db());
        QVERIFY(!result.ok);
        // One of the texts has a place for the file name; arg() on a text without one would print
        // a warning.
        QCOMPARE(result.error, error.contains(QLatin1String("%1")) ? error.arg(file) : error);
        // A refusal must leave the console's connection as it was.
        QVERIFY(t.db().isOpen());
    }

    // The embedded database comes back from the parameter backup while the
    // console is connected to it, and the console is connected afterwards.
    // It asks first, naming the backup's date and the call records that
    // would be lost; on No nothing changes; on Yes the file replaced is kept.
    void embeddedRestore()
    {
        PBX_SQLITE_ONLY();
        // The time becomes part of the name of the file kept aside: 09:30:05 on 1 May 2024 gives
        // the ending 20240501-093005.
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)); });
        TempDb t;
        QVERIFY(t.opened);
        // This row goes into the backup and is deleted from the current database afterwards, while
        // "later" is added after the backup. Each side can so be recognised by its row.
        QVERIFY(t.db().exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('marker', '1')")));
        const QString backup = t.file(QStringLiteral("switchbak.mdb"));
        QVERIFY(backupDatabase(t.db(), backup).ok);
        const QDateTime taken(QDate(2024, 4, 30), QTime(22, 0, 0));
        {
            // The modification time serves as the date of the backup, both in the question and for
            // counting newer call records. The block closes the file before the restore reads it.
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(taken, QFileDevice::FileModificationTime));
        }
        QVERIFY(t.db().exec(QStringLiteral("DELETE FROM info")));
        QVERIFY(t.db().exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('later', '2')")));
        // The end times lie around 22:00:00 on 30 April. 21:59:59 is one second before the backup
        // and does not count; 22:00:01 and the next morning do, which gives the 2 records named in
        // the question.
        for (const char *end : { "2024-04-30 21:59:59", "2024-04-30 22:00:01", "2024-05-01 08:00:00" })
            QVERIFY(t.db().exec(QStringLiteral("INSERT INTO huadan (calling, endtime) VALUES ('8001', ?)"),
                                { QString::fromLatin1(end) }));

        RestoreRequest r { QString(), QStringLiteral("DBNorvane"), QStringLiteral("sa"), QString(), backup };
        const QString target = t.file(QStringLiteral("switch.mdb"));
        const QString kept = target + QStringLiteral(".before-restore-20240501-093005");
        QStringList questions;
        // Returning false is the answer No. The question is kept to check its wording and that it
        // came once.
        const RestoreResult no = restoreBackup(r, t.db(), {}, [&questions](const QString &q) {
            questions << q;
            return false;
        });
        QVERIFY(no.cancelled && !no.ok);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.first(),
                 QStringLiteral("将用 2024-04-30 22:00:00 的备份替换当前数据库。\n"
                                "当前数据库中有 2 条话单晚于该备份，还原后将不在数据库中。\n"
                                "当前数据库文件将另存为：\n%1\n\n确定要还原吗？")
                     .arg(kept));
        // The marker is still missing, so the current data is in place, and no file was set aside
        // before the answer.
        QCOMPARE(markers(t.db()), 0);
        QVERIFY(!QFile::exists(kept));

        QStringList steps;
        const RestoreResult result = restoreBackup(r, t.db(), [&steps](const QString &s) { steps << s; },
                                                   [](const QString &) { return true; });
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(steps, kServerSteps);
        QCOMPARE(result.keptFile, kept);
        {
            // The file replaced, whole, under its new name.
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept"));
            d.setDatabaseName(kept);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM huadan")) && q.next());
            // All three call records, the two newer than the backup included. Any left behind in
            // the -wal file would be missing here.
            QCOMPARE(q.value(0).toInt(), 3);
            d.close();
        }
        // Qt wants no QSqlDatabase or query using a connection to be alive when it is removed,
        // hence the block around d and q.
        QSqlDatabase::removeDatabase(QStringLiteral("kept"));
        Clock::setOverride({});
        QVERIFY(t.db().isOpen());
        QCOMPARE(markers(t.db()), 1);
        // The single row shows that the backup replaced the data instead of being merged with it:
        // "later" is gone.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM info")).toInt(), 1);
        // The restored file is the console's again: WAL and writable.
        QCOMPARE(t.db().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(t.db().exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('after', '3')")));
    }

    // Each reason is a part of the expected message, looked up with contains(), so the wording
    // around it may vary.
    void embeddedRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged pages") << "damaged" << "备份文件";
        QTest::newRow("not a database") << "text" << "not a database";
        QTest::newRow("another program's database") << "foreign" << "备份文件中没有本系统的数据表";
        QTest::newRow("the database itself") << "self" << "备份文件就是当前使用的数据库文件";
    }
    void embeddedRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(t.db().exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('marker', '1')")));
        QString backup = t.file(QStringLiteral("switchbak.mdb"));
        if (kind == QLatin1String("damaged")) {
            QVERIFY(backupDatabase(t.db(), backup).ok);
            // The damage covers bytes 8192 to 28671, within the more than 32768 required here. The
            // start of the file stays whole, so it still looks like a SQLite database and the
            // fault has to be found further in.
            QVERIFY(QFileInfo(backup).size() > 8 * 4096);
            QVERIFY(damage(backup, 2 * 4096, 5 * 4096));
        } else if (kind == QLatin1String("text")) {
            // Long enough for a database file, but without the SQLite header.
            QVERIFY(writeFile(backup, QByteArray(8192, 'x')));
        } else if (kind == QLatin1String("foreign")) {
            {
                QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                d.setDatabaseName(backup);
                QVERIFY(d.open());
                // A sound SQLite file, so only the missing tables can give it away.
                QVERIFY(QSqlQuery(d).exec(QStringLiteral("CREATE TABLE guests (room int)")));
                d.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        } else {
            // The path of the database now open: replacing a file with itself has to be noticed
            // before anything is moved.
            backup = t.file(QStringLiteral("switch.mdb"));
        }
        const QString target = t.file(QStringLiteral("switch.mdb"));
        // Goes straight to the embedded restore, without callbacks for progress or the question.
        const RestoreResult result = restoreEmbeddedBackup(backup, target, t.db());
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        // Nothing happened to the console's database.
        QVERIFY(t.db().isOpen());
        // The marker was never deleted here, so 1 means the original data is still being read.
        QCOMPARE(markers(t.db()), 1);
    }

    // The file start-up refuses (damaged, not a database, another
    // program's) is simply replaced, and kept aside.
    void embeddedRestoreOverABadFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("not a database") << "text";
        QTest::newRow("another program's database") << "foreign";
    }
    void embeddedRestoreOverABadFile()
    {
        PBX_SQLITE_ONLY();
        QFETCH(QString, kind);
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(t.db().exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('marker', '1')")));
        const QString backup = t.file(QStringLiteral("switchbak.mdb"));
        // The backup has to be made first, as it will be the one good copy once the database file
        // is removed.
        QVERIFY(backupDatabase(t.db(), backup).ok);
        // Closed before its file is taken away, so that no connection holds on to the old one.
        t.db().close();
        const QString target = t.file(QStringLiteral("switch.mdb"));
        QVERIFY(QFile::remove(target));
        // These two may already be gone after the close, so the result is not checked. Left in
        // place, SQLite could take an old -wal for part of the new file.
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
        if (kind == QLatin1String("truncated")) {
            QFile whole(backup);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            // 3000 bytes keep the SQLite header but are less than one page of 4096, so the file
            // looks right at its start and cannot be read.
            QVERIFY(writeFile(target, whole.read(3000)));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(target, QByteArray(8192, 'x')));
        } else {
            {
                QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                d.setDatabaseName(target);
                QVERIFY(d.open());
                QVERIFY(QSqlQuery(d).exec(QStringLiteral("CREATE TABLE guests (room int)")));
                d.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        }
        // Makes sure of the starting point: the console must really refuse this file, or the test
        // would prove nothing.
        QVERIFY(!t.reopen());
        // Read before the restore, to compare with the file kept aside.
        const QByteArray before = [&target] {
            QFile f(target);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        QString question;
        const RestoreResult result = restoreEmbeddedBackup(backup, target, t.db(), {}, [&question](const QString &q) {
            question = q;
            return true;
        });
        QVERIFY2(result.ok, qPrintable(result.error));
        // With an unreadable database there are no call records to count, so the question says
        // that the file is replaced because it cannot be read.
        QVERIFY2(question.contains(QStringLiteral("当前数据库文件无法读取（已损坏或不是本系统的数据库），将被替换。")),
                 qPrintable(question));
        QVERIFY(!result.keptFile.isEmpty());
        QFile kept(result.keptFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Kept byte for byte, damage included.
        QCOMPARE(kept.readAll(), before);
        QVERIFY2(t.reopen(), qPrintable(t.db().lastError()));
        QCOMPARE(markers(t.db()), 1);
    }

    // A backup of a console database on the server, made by the general
    // tab's backup (pg_dump), restored as a new database the console opens.
    void serverRestore()
    {
        PBX_REQUIRE_PG();
        QTemporaryDir dir;
        const QString source = createScratchDatabase(QStringLiteral("pbx_restore_src"));
        QVERIFY(!source.isEmpty());
        // Noted at once, so that the database is dropped even if a later check ends the test.
        m_made << source;
        const QString archive = dir.filePath(QStringLiteral("switchbak.dump"));
        {
            Database db(QStringLiteral("restore-source"));
            QVERIFY2(db.open(pgTestConfig(source)), qPrintable(db.lastError()));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('marker', '1')")));
            const BackupResult made = backupDatabase(db, archive);
            QVERIFY2(made.ok, qPrintable(made.error));
        }
        // Recognised by its content, as .dump is not an extension the kinds above rely on.
        QCOMPARE(int(backupKind(archive)), int(BackupKind::PgArchive));

        // A name only, not yet a database: the restore has to create it itself.
        const QString target = QStringLiteral("pbx_restored_%1").arg(QCoreApplication::applicationPid());
        m_made << target;
        DbConfig cfg = pgTestConfig(QString());
        // Host and port are joined into one text, as the request has a single server field;
        // restoreTarget() below has to take them apart again.
        RestoreRequest r { QStringLiteral("%1:%2").arg(cfg.host).arg(cfg.port), target, cfg.user, cfg.password, archive };
        QStringList steps;
        const RestoreResult result = restoreBackup(r, Database::shared(), [&steps](const QString &s) { steps << s; });
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(steps, kServerSteps);

        Database restored(QStringLiteral("restore-target"));
        // Opened with the settings derived from the request, so this checks restoreTarget() as
        // well as the restored data.
        QVERIFY2(restored.open(restoreTarget(r)), qPrintable(restored.lastError()));
        QCOMPARE(markers(restored), 1);
        QVERIFY(restored.exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('after', '2')")));
        restored.close();

        // The same name again is refused: a restore never lands on a database in use.
        const RestoreResult again = restoreServerBackup(cfg, target, archive);
        // The target exists since the first restore, and that alone must be enough to refuse.
        QVERIFY(!again.ok);
        QCOMPARE(again.error, RestoreText::Exists.arg(target));
    }

    // Archives the server cannot restore leave no database behind.
    void serverRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("archive without entries") << "empty" << RestoreText::EmptyArchive;
        // "valid archive" is part of pg_restore's own message for input it does not recognise, so
        // the tool's text has to reach the caller.
        QTest::newRow("not an archive") << "text" << "valid archive";
        QTest::newRow("database file") << "sqlite" << "valid archive";
        QTest::newRow("another program's database") << "foreign" << RestoreText::NotOurs;
    }
    void serverRefusals()
    {
        PBX_REQUIRE_PG();
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("nvdb.dump"));
        const DbConfig cfg = pgTestConfig(QString());
        if (kind == QLatin1String("empty")) {
            const QString empty = createScratchDatabase(QStringLiteral("pbx_restore_empty"));
            QVERIFY(!empty.isEmpty());
            m_made << empty;
            // -Fc writes the custom format, which pg_restore reads; the default would be plain SQL
            // text. A database without objects gives an archive with nothing to restore.
            const ToolRun dump = runPgTool(QStringLiteral("pg_dump"), cfg,
                                           { QStringLiteral("-Fc"), QStringLiteral("-f"), archive, empty });
            QVERIFY2(dump.ok, qPrintable(dump.error));
        } else if (kind == QLatin1String("foreign")) {
            const QString foreign = createScratchDatabase(QStringLiteral("pbx_restore_foreign"));
            QVERIFY(!foreign.isEmpty());
            m_made << foreign;
            {
                Database db(QStringLiteral("foreign-source"));
                QVERIFY(db.open(pgTestConfig(foreign)));
                // Another program's database: no table of this one.
                for (const auto &t : schema::tables())
                    QVERIFY(db.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\" CASCADE").arg(t.name)));
                // With the tables of this program dropped above, this one makes the archive
                // restorable but foreign. The restore can succeed and must still be refused
                // afterwards or before.
                QVERIFY(db.exec(QStringLiteral("CREATE TABLE guests (room int)")));
            }
            const ToolRun dump = runPgTool(QStringLiteral("pg_dump"), cfg,
                                           { QStringLiteral("-Fc"), QStringLiteral("-f"), archive, foreign });
            QVERIFY2(dump.ok, qPrintable(dump.error));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(archive, "CREATE TABLE x (n int);\n"));
        } else {
            // The 16 bytes of the SQLite header, its zero included, followed by 4096 zero bytes.
            QVERIFY(writeFile(archive, QByteArray("SQLite format 3\0", 16) + QByteArray(4096, '\0')));
        }
        const QString target = QStringLiteral("pbx_refused_%1").arg(QCoreApplication::applicationPid());
        // Should be refused each time, but is noted in case a failing test leaves it behind.
        m_made << target;
        const RestoreResult result = restoreServerBackup(cfg, target, archive);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QVERIFY(!serverHas(target));
    }

    // "取消" while pg_restore runs ends the tool at once and drops the
    // half-made database. A stand-in pg_restore lists one entry and then
    // sleeps instead of restoring.
    void cancelEndsASlowRestore()
    {
        PBX_REQUIRE_PG();
        QTemporaryDir bin;
        const QString fake = bin.filePath(QStringLiteral("pg_restore"));
        // Called with --list it prints one entry, so the archive does not count as empty;
        // otherwise it sleeps for a minute. exec puts sleep in place of the shell, so ending the
        // process ends the sleep and leaves no child running.
        QVERIFY(writeFile(fake, "#!/bin/sh\n"
                                "for a in \"$@\"; do [ \"$a\" = --list ] && { echo '1; 2615 2200 SCHEMA - public x'; exit 0; }; done\n"
                                "exec sleep 60\n"));
        // Without the execute permission the search through PATH would pass over the file and find
        // the real tool.
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("slow.dump"));
        QVERIFY(writeFile(archive, "PGDMP"));
        const QString target = QStringLiteral("pbx_cancelled_%1").arg(QCoreApplication::applicationPid());
        m_made << target;

        // Shared by two threads, hence atomic: the worker sets restoring, this thread sets cancel.
        // result needs no such care, as it is read after join().
        std::atomic_bool cancel { false };
        std::atomic_bool restoring { false };
        RestoreResult result;
        QElapsedTimer clock;
        std::thread worker([&] {
            result = restoreServerBackup(pgTestConfig(QString()), target, archive,
                                         [&restoring](const QString &line) {
                                             if (line.startsWith(QStringLiteral("正在进行数据库还原操作")))
                                                 restoring = true;
                                         },
                                         &cancel);
        });
        // Waits for the progress line that announces the restore. The further half second gives
        // the tool time to start, so that the cancel meets a running process.
        QTRY_VERIFY_WITH_TIMEOUT(restoring.load(), 20000);
        QTest::qWait(500);
        clock.start();
        cancel = true;
        worker.join();
        qputenv("PATH", path);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(result.cancelled);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, ToolCancelledText);
        QVERIFY(!serverHas(target));
    }

    // Clean-up on a server before version 13 (no DROP ... WITH (FORCE)):
    // the other connections are ended, then the database is dropped.
    void plainDropEndsOtherConnections()
    {
        PBX_REQUIRE_PG();
        const QString name = createScratchDatabase(QStringLiteral("pbx_plain_drop"));
        QVERIFY(!name.isEmpty());
        m_made << name;
        // Kept open during the drop: PostgreSQL refuses a plain DROP DATABASE while another
        // session is connected to it.
        ServerConnection held(pgTestConfig(QString()), name);
        QVERIFY(held.open());
        QString error;
        // The last argument asks for the plain drop even where the server knows FORCE, so this
        // path is tested on newer versions too.
        QVERIFY2(dropServerDatabase(pgTestConfig(QString()), name, &error, true), qPrintable(error));
        QVERIFY(!serverHas(name));
    }

    // Runs once after all tests. Some names were dropped or refused along the way, so a database
    // that is missing must not matter here.
    void cleanupTestCase()
    {
        if (pgConfigured())
            for (const QString &name : m_made)
                dropScratchDatabase(name);
    }

private:
    QStringList m_made;
};

// An application object without a GUI is enough; it serves the waiting in the cancel test and the
// process id used in names.
QTEST_GUILESS_MAIN(TestDbRestore)
#include "test_dbrestore.moc"
