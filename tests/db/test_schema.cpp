/*
 * Exercises database start-up: opening must create, fill, complete or upgrade the tables, and must
 * refuse a file that is foreign or damaged. Most tests take a TempDb, change it through ExecSql
 * and read single values back with scalarOf; those that need a file start-up did not make build it
 * on a raw Qt connection first and then open it as a Database. The upgrade and repair tests share
 * one path: spoil the schema with SQL, close, reopen, then check the parts, version and rows that
 * result. Tests run against SQLite or PostgreSQL, apart from those that begin with
 * PBX_SQLITE_ONLY.
 */
#include "core/gbk.h"
#include "db/schema.h"
#include "tempdb.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>

using namespace pbx;
using pbx::schema::tables;

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, once per row. The class has no fields, so a test that needs a database builds its own and
// leaves no rows in a member for the next one.
class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a counting query with the number it must give. The starting values stand in
    // the WHERE clause, so one record with a different value, or with NULL, lowers the count and
    // fails the row.
    void preFilledRows_data()
    {
        QTest::addColumn<QString>("countSql");
        QTest::addColumn<int>("expected");
        // Every table that is only ever updated must hold all its rows from the start.
        QTest::newRow("yonghu rows") << "SELECT COUNT(*) FROM yonghu" << 256;
        // Ties number to port: part 1 must have 8001 and part 256 must have 8256. As the row above
        // fixes the total at 256, no record can lie outside this range.
        QTest::newRow("yonghu numbered 8001..8256 by port")
            << "SELECT COUNT(*) FROM yonghu WHERE usernumber = 8000 + part AND part BETWEEN 1 AND 256" << 256;
        QTest::newRow("yonghu starting values")
            << "SELECT COUNT(*) FROM yonghu WHERE \"level\" = 0 AND levelb = 0 AND iszhibo = '直拨' AND wxfz = 0"
               " AND \"on\" = 0 AND iscityon = 0 AND ispasswordon = 0 AND \"yue\" = 0 AND limitmoney = 0"
               " AND huchushixian = 0"
            << 256;
        // Counts distinct ports, so a port entered twice cannot hide one that is absent.
        QTest::newRow("trk rows") << "SELECT COUNT(DISTINCT part) FROM trk WHERE part BETWEEN 1 AND 32" << 32;
        QTest::newRow("trk starting values")
            << "SELECT COUNT(*) FROM trk WHERE \"on\" = '开' AND jifeitype = '延时' AND hurutype = '电脑值班'"
               " AND specgroup = 0 AND xunizongji1 = '0' AND xunizongji4 = '0' AND fahaotype = '0'"
               " AND zx1 = '0' AND zx4 = '0'"
            << 32;
        // The digit is stored as text and its number beside it as an integer, hence the cast: '7'
        // must stand with 7.
        QTest::newRow("dhfj digits 1..9") << "SELECT COUNT(*) FROM dhfj WHERE shuzi IN ('1','2','3','4','5','6','7',"
                                             "'8','9') AND \"编号\" = CAST(shuzi AS INTEGER) AND fj1 = '0' AND fj8 = '0'"
                                          << 9;
        // Together with the row above this rules out further records, such as one for digit 0:
        // nine match and nine exist.
        QTest::newRow("dhfj nothing else") << "SELECT COUNT(*) FROM dhfj" << 9;
        QTest::newRow("zxfj trunks") << "SELECT COUNT(*) FROM zxfj WHERE fj1 = '0' AND fj8 = '0'" << 32;
        // The keys are text with a leading zero, so '1' would not be found as '01'. The four
        // samples take both ends and the step from 09 to 10, where the padding stops.
        QTest::newRow("zxfj two-digit keys") << "SELECT COUNT(*) FROM zxfj WHERE wx IN ('01','09','10','32')" << 4;
        QTest::newRow("zhmy accounts all off") << "SELECT COUNT(*) FROM zhmy WHERE kaiguan = '关'" << 99;
        QTest::newRow("zhmy two-digit keys") << "SELECT COUNT(*) FROM zhmy WHERE zhanhao IN ('01','99')" << 2;
        QTest::newRow("operator empty") << "SELECT COUNT(*) FROM \"operator\"" << 0;
        QTest::newRow("t_base_userinfo empty") << "SELECT COUNT(*) FROM t_base_userinfo" << 0;
    }
    // Opens a new database for every data row, so the counts always describe the state straight
    // after creation.
    void preFilledRows()
    {
        QFETCH(QString, countSql);
        QFETCH(int, expected);
        TempDb t;
        QVERIFY2(t.opened, qPrintable(t.db().lastError()));
        const QVariant n = scalarOf(countSql);
        // Must come before the comparison: an invalid QVariant converts to 0, and a failed query
        // would then pass for the tables expected to be empty.
        QVERIFY2(n.isValid(), qPrintable(t.db().lastError()));
        QCOMPARE(n.toInt(), expected);
    }

    // Stores one call with an explicit old time and one without any, then expects the second to
    // come first when sorted by time.
    void laidianTalktimeDefaultsToInsertionTime()
    {
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(ExecSql("INSERT INTO laidian (ldlx, calling, callendo, talktime) VALUES (?,?,?,?)",
                        { "已接来电", "old", "8001", "2001-01-01 00:00:00" }));
        // The stored time has whole seconds while the clock has milliseconds. A call stored at
        // 10:00:00.700 reads back as 10:00:00, earlier than the moment before the insert, so the
        // window is widened by a second on both sides.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(ExecSql("INSERT INTO laidian (ldlx, calling, callendo) VALUES (?,?,?)",
                        { "未接来电", "13800000000", "3" }));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        // Year-first text of fixed width sorts in time order, so the newest call comes first and
        // the one from 2001 after it.
        auto q = t.db().query("SELECT calling, talktime FROM laidian ORDER BY talktime DESC LIMIT 50");
        QVERIFY(q && q->next());
        QCOMPARE(q->value(0).toString(), QStringLiteral("13800000000"));
        // The text is read as local time. A default that stored UTC would fall outside the window
        // wherever local time differs from it.
        const QDateTime stamp
            = QDateTime::fromString(q->value(1).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(stamp.isValid(), qPrintable(q->value(1).toString()));
        QVERIFY(stamp >= before && stamp <= after);
    }

    // Each row holds an insert that leaves out the columns under test and a query that counts the
    // record only if these were filled in.
    void columnDefaults_data()
    {
        QTest::addColumn<QString>("insertSql");
        QTest::addColumn<QString>("checkSql");
        // A tariff typed with only its prefix prices calls at 0 until its rates are set.
        QTest::newRow("telecode rates")
            << "INSERT INTO telecode (\"type\", code, addr) VALUES (1, '010', '北京')"
            << "SELECT COUNT(*) FROM telecode WHERE firsttime = 0 AND firstrate = 0 AND everytime = 0"
               " AND everyrate = 0 AND handlefeefixed = 0";
        // Also checks that a charge with four decimals comes back equal to what was stored.
        QTest::newRow("huadan addfee")
            << "INSERT INTO huadan (calling, endtime, \"type\", totalfee) VALUES ('8001', '2024-05-01 10:00:00', 3, 1.2345)"
            << "SELECT COUNT(*) FROM huadan WHERE addfee = 0 AND totalfee = 1.2345";
        // Each underscore in LIKE stands for exactly one character, so this checks the shape of
        // the default time, 19 characters with its separators, and not its value.
        QTest::newRow("xiangling rq")
            << "INSERT INTO xiangling (wlh, sj, xiang, fjh, chang) VALUES ('01', '07:30', '否', '8001', 0)"
            << "SELECT COUNT(*) FROM xiangling WHERE rq LIKE '____-__-__ __:__:__'";
    }
    void columnDefaults()
    {
        QFETCH(QString, insertSql);
        QFETCH(QString, checkSql);
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY2(ExecSql(insertSql), qPrintable(t.db().lastError()));
        // The count must be exactly 1. A column left NULL fails the test "= 0" and gives 0
        // instead.
        QCOMPARE(scalarOf(checkSql).toInt(), 1);
    }

    // Column names such as "on" and "level" are quoted throughout because they can clash with SQL
    // keywords; this test writes to them and reads them back.
    void keywordColumnsAreWritable()
    {
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(ExecSql("UPDATE yonghu SET \"on\" = ?, \"level\" = ?, \"password\" = ?, \"yue\" = ? WHERE part = ?",
                        { -1, 12, "17", 5, 1 }));
        // Looks through the whole table without naming the port, so an update that reached more
        // than port 1 would be noticed as well.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM yonghu WHERE \"on\" <> 0 AND \"level\" = 12 AND \"yue\" = 5"
                          " AND \"password\" = '17'")
                     .toInt(),
                 1);
        // Extension numbers are compared unquoted, call records' calling both
        // ways: a number and its digits bind alike on both engines.
        QVERIFY(ExecSql("INSERT INTO huadan (calling, endtime) VALUES (?, ?)", { "8001", "2024-05-01 10:00:00" }));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan WHERE calling = ?", { 8001 }).toInt(), 1);
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan WHERE calling = ?", { "8001" }).toInt(), 1);
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM yonghu WHERE usernumber = ?", { "8001" }).toInt(), 1);
    }

    // A new database has every table, column and index of the latest version.
    void newDatabaseIsComplete()
    {
        TempDb t;
        QVERIFY(t.opened);
        // An empty list means nothing is missing. Comparing it, rather than only testing for
        // emptiness, lets a failure show what differs.
        QCOMPARE(schema::missingParts(t.db()), QStringList());
        QCOMPARE(schema::version(t.db()), schema::latestVersion());
    }

    // The creation script shipped as dbsql.bpl, run batch by batch on an
    // empty database, gives the same database start-up would create: the
    // schema check finds nothing missing and opening changes nothing.
    void creationScriptBuildsCompleteDatabase()
    {
        // The run decides both the dialect of the script and the kind of database it is played
        // into; the two must agree.
        const bool server = pgBackendRequested();
        const QString script
            = schema::schemaScript(server ? DbConfig::Backend::Postgres : DbConfig::Backend::Embedded);
        QTemporaryDir dir;
        const QString file = dir.filePath("scripted.mdb");
        const QString scratch = server ? createScratchDatabase("pbx_script") : QString();
        // A scratch database is needed only on the server; there an empty name means it could not
        // be created.
        QVERIFY(!server || !scratch.isEmpty());
        {
            // The outer block ends the Database before the scratch database is dropped, since
            // PostgreSQL refuses to drop one that still has connections.
            Database db("scripted");
            {
                // The handle and the query live in a block of their own because removeDatabase may
                // only be called once no object uses the connection any more.
                QSqlDatabase raw = server ? addServerConnection(pgTestConfig(scratch), "scripted-raw")
                                          : QSqlDatabase::addDatabase("QSQLITE", "scripted-raw");
                if (!server)
                    raw.setDatabaseName(file);
                QVERIFY2(raw.open(), qPrintable(raw.lastError().text()));
                QSqlQuery q(raw);
                QString batch;
                int batches = 0;
                for (const QString &line : script.split('\n')) {
                    // A line holding only GO, in either case and with spaces around it, ends a
                    // batch and is not sent itself. Qt's SQLite driver takes one statement per
                    // exec, so the script cannot be run in one piece.
                    if (line.trimmed().compare("GO", Qt::CaseInsensitive) != 0) {
                        batch += line + '\n';
                        continue;
                    }
                    QVERIFY2(q.exec(batch), qPrintable(batch.left(200) + q.lastError().text()));
                    batch.clear();
                    ++batches;
                }
                // Text after the last GO is never executed. It may be blank or start with a
                // comment; a statement standing there would mean that its GO is missing.
                QVERIFY(batch.trimmed().isEmpty() || batch.trimmed().startsWith("--"));
                // Guards against a script that was split wrongly or is nearly empty: there must be
                // more batches than tables.
                QVERIFY(batches > int(tables().size()));
                raw.close();
            }
            QSqlDatabase::removeDatabase("scripted-raw");

            QVERIFY2(server ? db.open(pgTestConfig(scratch)) : db.open(file), qPrintable(db.lastError()));
            QCOMPARE(schema::missingParts(db), QStringList());
            QCOMPARE(db.scalar("SELECT COUNT(*) FROM yonghu").toInt(), 256);
            QCOMPARE(db.scalar("SELECT COUNT(*) FROM trk WHERE \"on\" = '开' AND hurutype = '电脑值班'").toInt(), 32);
            QCOMPARE(db.scalar("SELECT COUNT(*) FROM zhmy WHERE kaiguan = '关'").toInt(), 99);
            // The script writes the version record itself, and opening must not add a second one.
            QCOMPARE(db.scalar("SELECT COUNT(*) FROM schema_version").toInt(), 1);
            // The keyed and numbered columns number new rows.
            QVERIFY(db.exec("INSERT INTO xiangling (wlh, sj, xiang, fjh, chang) VALUES ('01', '07:30', '否', '8001', 0)"));
            // The table starts out empty, so the first number handed out is 1.
            QCOMPARE(db.scalar("SELECT id FROM xiangling").toInt(), 1);
            QVERIFY(db.exec("INSERT INTO laidian (ldlx, calling, callendo) VALUES ('未接来电', '1', '2')"));
            QVERIFY(db.scalar("SELECT talktime FROM laidian").toString().contains(QRegularExpression(
                "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")));
            db.close();
        }
        dropScratchDatabase(scratch);
    }

    // The dbsql.bpl the build ships is that script, in GBK.
    void shippedScriptIsTheSchemas()
    {
        // The path is relative to the build's output folder. Without the file the test is skipped,
        // not failed.
        QFile shipped(qEnvironmentVariable("PBX_BIN_DIR") + "/../src/app/dbsql.bpl");
        if (!shipped.open(QIODevice::ReadOnly))
            QSKIP("dbsql.bpl not built yet (the console's target makes it)");
        bool ok = false;
        // Compares with the PostgreSQL script whichever database the run uses, because that is the
        // dialect shipped. The flag starts as false, so decoding has to set it for the test to
        // pass.
        QCOMPARE(Gbk::decode(shipped.readAll(), &ok), schema::schemaScript(DbConfig::Backend::Postgres));
        QVERIFY(ok);
    }

    // In WAL mode, FULL syncs the log at each commit, so a committed record survives a power cut;
    // at NORMAL the latest commits could be lost. The setting belongs to the connection, not the
    // file, so it has to be read on the one start-up opened.
    void durableJournal()
    {
        PBX_SQLITE_ONLY();
        TempDb t;
        QVERIFY(t.opened);
        QCOMPARE(scalarOf("PRAGMA journal_mode").toString().toLower(), QStringLiteral("wal"));
        QCOMPARE(scalarOf("PRAGMA synchronous").toInt(), 2); // FULL
    }

    // Leaves two traces, a changed trunk and 56 deleted extensions (ports 201 to 256), and expects
    // both after a restart. Filling in absent rows on every start would bring the count back to
    // 256.
    void reopeningKeepsDataAndDoesNotRefill()
    {
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(ExecSql("UPDATE trk SET xllb = ? WHERE part = 1", { "前台" }));
        QVERIFY(ExecSql("DELETE FROM yonghu WHERE part > 200"));
        t.db().close();
        QVERIFY(t.reopen());
        QCOMPARE(scalarOf("SELECT xllb FROM trk WHERE part = 1").toString(), QStringLiteral("前台"));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM yonghu").toInt(), 200);
        QCOMPARE(schema::version(t.db()), schema::latestVersion());
    }

    void importedDatabaseIsNotRefilled()
    {
        PBX_SQLITE_ONLY();
        // A database brought from elsewhere has its tables but no version record.
        QTemporaryDir dir;
        const QString file = dir.filePath("switch.mdb");
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            raw.setDatabaseName(file);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            // Two columns are enough to make the file recognisable; the rest of this table and the
            // other tables have to be added at opening.
            QVERIFY(q.exec("CREATE TABLE yonghu (part INTEGER, usernumber INTEGER)"));
            QVERIFY(q.exec("INSERT INTO yonghu VALUES (1, 801)"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw");

        Database db("imported");
        QVERIFY2(db.open(file), qPrintable(db.lastError()));
        // Counted as version 1: its rows stay, what it lacks is added.
        QCOMPARE(schema::version(db), schema::latestVersion());
        // A table that was already there is not filled up to 256 rows.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM yonghu").toInt(), 1);
        // Columns added to an existing record take their default: 0 for "level", and NULL for
        // "password", which has none.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM yonghu WHERE \"password\" IS NULL AND \"level\" = 0").toInt(), 1);
        // This table did not exist in the file, so it is created together with its starting rows.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM trk").toInt(), 32);
        db.close();
    }

    // A database of ours that has lost tables or columns gets them back at
    // the next start, lost tables with their pre-filled rows; what is there
    // stays as it is.
    void missingTablesAndColumnsAreCreated()
    {
        TempDb t;
        QVERIFY(t.opened);
        // The name marks a row that the repair must leave alone; it is looked up again after
        // reopening.
        QVERIFY(ExecSql("UPDATE yonghu SET username = ? WHERE part = 3", { "前台" }));
        // This row gets lost with its table below. Numbering then starts afresh, which is why the
        // row inserted after the repair is expected to have id 1.
        QVERIFY(ExecSql("INSERT INTO xiangling (wlh, sj, xiang, fjh, chang) VALUES ('01', '07:30', '否', '8001', 0)"));
        for (const char *sql : { "DROP TABLE trk", "DROP TABLE zhmy", "DROP TABLE xiangling", "DROP INDEX idx_huadan_endtime",
                                 "ALTER TABLE yonghu DROP COLUMN huchushixian", "ALTER TABLE \"operator\" DROP COLUMN laidian" })
            QVERIFY2(ExecSql(sql), sql);
        t.db().close();

        QVERIFY2(t.reopen(), qPrintable(t.db().lastError()));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM trk WHERE \"on\" = '开'").toInt(), 32);
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM zhmy").toInt(), 99);
        // The column put back must carry its default in all existing rows, not just in new ones.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM yonghu WHERE huchushixian = 0").toInt(), 256);
        QCOMPARE(scalarOf("SELECT username FROM yonghu WHERE part = 3").toString(), QStringLiteral("前台"));
        // Naming the restored column in an insert is the check here: the statement fails if the
        // column is not back.
        QVERIFY(ExecSql("INSERT INTO \"operator\" (\"name\", laidian) VALUES ('a', 'x')"));
        // The wake-up table comes back in its current shape, with its key.
        QVERIFY(ExecSql("INSERT INTO xiangling (wlh, sj, xiang, fjh, chang) VALUES ('02', '08:00', '否', '8002', 0)"));
        QCOMPARE(scalarOf("SELECT id FROM xiangling WHERE fjh = '8002'").toInt(), 1);
        QCOMPARE(schema::missingParts(t.db()), QStringList());
    }

    // An older file has no record key yet and may hold the same record twice:
    // the key and its unique index are added without touching those rows, and
    // from then on a keyed record is stored once.
    void recordKeyOnAnOlderFile()
    {
        PBX_SQLITE_ONLY(); // reopens the embedded file through the start-up connection
        TempDb t;
        QVERIFY(t.opened);
        // SQLite will not drop a column that an index or a view still refers to, so those two go
        // first.
        for (const char *sql : { "DROP VIEW huadan_history", "DROP INDEX idx_huadan_recordkey",
                                 "ALTER TABLE huadan DROP COLUMN recordkey" })
            QVERIFY2(ExecSql(sql), sql);
        // Two identical records without a key. A unique index treats NULLs as different from one
        // another, so it can be built over both.
        for (int i = 0; i < 2; ++i)
            QVERIFY(ExecSql("INSERT INTO huadan (calling, endtime, calledno, usetime) VALUES ('8001', '2024-05-01 10:00:00', '0215', 60)"));
        t.db().close();

        QVERIFY2(ConnectDatabase(), qPrintable(t.db().lastError()));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan WHERE recordkey IS NULL").toInt(), 2);
        // With ON CONFLICT DO NOTHING a repeated key is skipped and the statement still succeeds,
        // so only the row count tells whether it was stored.
        const QString insert = "INSERT INTO huadan (calling, endtime, recordkey) VALUES ('8001', '2024-05-01 10:00:00', ?) "
                               "ON CONFLICT DO NOTHING";
        for (int i = 0; i < 2; ++i)
            QVERIFY(ExecSql(insert, { "2024 EA62" }));
        QVERIFY(ExecSql(insert, { "2024 EA69" }));
        // Two records without a key, '2024 EA62' once although sent twice, and '2024 EA69' make
        // four.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan").toInt(), 4);
        // Without the conflict clause the same key has to fail, which shows that the index itself
        // is unique.
        QVERIFY(!ExecSql("INSERT INTO huadan (calling, recordkey) VALUES ('8001', '2024 EA62')"));
    }

    // A file of version 2 indexed every record by calling twice (alone and
    // with the charge) and held an entry in the record key index for every
    // record, keyed or not. Opened, it keeps its rows, no index on calling
    // (records by extension go through the party index) and keyed rows only
    // in the key index; a record sent again is
    // still stored once, records without a key are stored as often as they
    // come.
    void version2IndexesAreTrimmed()
    {
        TempDb t;
        QVERIFY(t.opened);
        // The order matters: the sums table is dropped last because inserts into huadan are
        // refused while it is missing. Setting the version back to 2 is what makes the next
        // opening treat the file as an old one.
        for (const char *sql : { "DROP INDEX idx_huadan_recordkey",
                                 "CREATE UNIQUE INDEX idx_huadan_recordkey ON huadan (recordkey)",
                                 // idx_huadan_calling as version 2 had it, beside:
                                 "CREATE INDEX idx_huadan_calling_totalfee ON huadan (calling, totalfee)",
                                 "UPDATE schema_version SET version = 2",
                                 "INSERT INTO huadan (calling, endtime, totalfee) VALUES ('8001', '2024-05-01 10:00:00', 0.2)",
                                 "INSERT INTO huadan (calling, endtime, totalfee) VALUES ('8001', '2024-05-01 10:00:00', 0.2)",
                                 "INSERT INTO huadan (calling, endtime, recordkey) VALUES ('8002', '2024-05-01 10:00:00', '2024 EA62')",
                                 "DROP TABLE huadan_spent" })
            QVERIFY2(ExecSql(sql), sql);
        t.db().close();

        QVERIFY2(t.reopen(), qPrintable(t.db().lastError()));
        QCOMPARE(schema::version(t.db()), schema::latestVersion());
        QCOMPARE(schema::missingParts(t.db()), QStringList());
        // Both engines keep the text that defines an index. A WHERE in it shows that the index was
        // rebuilt to cover only part of the records.
        const QString definition = t.isPostgres()
            ? scalarOf("SELECT indexdef FROM pg_indexes WHERE indexname = 'idx_huadan_recordkey'").toString()
            : scalarOf("SELECT sql FROM sqlite_master WHERE name = 'idx_huadan_recordkey'").toString();
        QVERIFY2(definition.contains("WHERE", Qt::CaseInsensitive), qPrintable(definition));
        // The prefix covers both old indexes at once. With no match the aggregate yields NULL,
        // which reads as an empty text; otherwise the definitions found become the failure
        // message.
        const QString indexes = t.isPostgres()
            ? "SELECT string_agg(indexdef, ';') FROM pg_indexes WHERE indexname LIKE 'idx_huadan_calling%'"
            : "SELECT group_concat(sql, ';') FROM sqlite_master WHERE name LIKE 'idx_huadan_calling%'";
        const QString callingIndexes = scalarOf(indexes).toString();
        QVERIFY2(callingIndexes.isEmpty(), qPrintable(callingIndexes));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan").toInt(), 3);

        const QString insert = "INSERT INTO huadan (calling, endtime, recordkey) VALUES ('8002', '2024-05-01 10:00:00', ?) "
                               "ON CONFLICT DO NOTHING";
        QVERIFY(ExecSql(insert, { "2024 EA62" }));
        QVERIFY(ExecSql(insert, { "2024 EA69" }));
        QVERIFY(!ExecSql("INSERT INTO huadan (calling, recordkey) VALUES ('8002', '2024 EA69')"));
        for (int i = 0; i < 2; ++i)
            QVERIFY(ExecSql("INSERT INTO huadan (calling, endtime, totalfee) VALUES ('8001', '2024-05-02 10:00:00', 0.2)"));
        // Two records from before the upgrade and two from after it.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan WHERE recordkey IS NULL").toInt(), 4);
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan WHERE recordkey = '2024 EA62'").toInt(), 1);
        // Three old records, one new key and two new records without a key; the repeated '2024
        // EA62' adds nothing.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan").toInt(), 6);
        // The charges stored before the new version are summed too.
        QCOMPARE(scalarOf("SELECT spent FROM huadan_spent WHERE calling = '8001'").toLongLong(), 8000);
        QCOMPARE(scalarOf("SELECT spent FROM huadan_spent WHERE calling = '8002'").toLongLong(), 0);
    }

    // Every insert, change and delete of a record moves its extension's sum
    // in exact ten-thousandths; a file that lost the sums gets them back from
    // its records at the next start.
    void chargesAreKeptSummedPerExtension()
    {
        TempDb t;
        QVERIFY(t.opened);
        // Reads the stored sum as an integer, so the comparisons below are exact.
        const auto spent = [](const char *calling) {
            return scalarOf("SELECT spent FROM huadan_spent WHERE calling = ?", { calling }).toLongLong();
        };
        const QString insert = "INSERT INTO huadan (calling, endtime, totalfee) VALUES (?, '2024-05-01 10:00:00', ?)";
        // Chosen for rounding: in binary floating point 0.7 + 0.1 comes out just under 0.8, and
        // cutting that off would give 7999. Converted one by one, the charges give 7000 + 1000 =
        // 8000.
        QVERIFY(ExecSql(insert, { "8001", 0.7 }));
        QVERIFY(ExecSql(insert, { "8001", 0.1 }));
        QVERIFY(ExecSql(insert, { "8002", 1.2345 }));
        QVERIFY(ExecSql(insert, { "8001", QVariant() })); // unpriced
        QVERIFY(ExecSql(insert, { QVariant(), 5 }));      // no party
        QCOMPARE(spent("8001"), 8000);
        QCOMPARE(spent("8002"), 12345);
        // Only 8001 and 8002 have a sum; the record without a calling party must not open a row of
        // its own.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan_spent").toInt(), 2);

        // Covers three kinds of change. The new price takes 8002 from 12345 to 20000, pricing the
        // unpriced record takes 8001 from 8000 to 11000, and moving the 0.1 charge takes 1000 from
        // 8001 to 8002, leaving 10000 and 21000.
        QVERIFY(ExecSql("UPDATE huadan SET totalfee = 2 WHERE calling = '8002'"));
        QVERIFY(ExecSql("UPDATE huadan SET totalfee = 0.3 WHERE calling = '8001' AND totalfee IS NULL"));
        QVERIFY(ExecSql("UPDATE huadan SET calling = '8002' WHERE calling = '8001' AND totalfee = 0.1"));
        QCOMPARE(spent("8001"), 10000);
        QCOMPARE(spent("8002"), 21000);
        // Removes the remaining charges of 0.7 and 0.3, so the sum has to come back to exactly 0
        // while 8002 keeps its own.
        QVERIFY(ExecSql("DELETE FROM huadan WHERE calling = '8001'"));
        QCOMPARE(spent("8001"), 0);
        QCOMPARE(spent("8002"), 21000);

        QVERIFY(ExecSql("DROP TABLE huadan_spent"));
        QVERIFY(!ExecSql(insert, { "8003", 0.5 })); // refused while the sums are missing
        t.db().close();
        QVERIFY2(t.reopen(), qPrintable(t.db().lastError()));
        QCOMPARE(schema::missingParts(t.db()), QStringList());
        // Worked out again from the two records left, 2 and 0.1.
        QCOMPARE(spent("8002"), 21000);
        // Shows that new records are accepted and summed again after the repair. The refused
        // insert left nothing behind, so the sum is 5000 and not 10000.
        QVERIFY(ExecSql(insert, { "8003", 0.5 }));
        QCOMPARE(spent("8003"), 5000);
    }

    // A file with tables but none of ours belongs to another program.
    void foreignDatabaseIsRefused()
    {
        PBX_SQLITE_ONLY();
        QTemporaryDir dir;
        const QString file = dir.filePath("switch.mdb");
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            raw.setDatabaseName(file);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec("CREATE TABLE customers (id INTEGER, name TEXT)"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("foreign");

        Database db("foreign-open");
        // Refusing must also leave the object closed, so that no later statement can reach the
        // other program's file.
        QVERIFY(!db.open(file));
        QVERIFY2(db.lastError().contains(QStringLiteral("不是本系统的数据库")), qPrintable(db.lastError()));
        QVERIFY(!db.isOpen());
    }

    // A damaged page is reported when the file is opened, not by every later
    // statement that happens to touch it.
    void damagedFileIsReportedAtOpen()
    {
        PBX_SQLITE_ONLY();
        QTemporaryDir dir;
        const QString file = dir.filePath("switch.mdb");
        {
            Database db("damage");
            QVERIFY(db.open(file));
            // One transaction for all 3000 records, as separate commits would each wait for the
            // disk.
            QVERIFY(db.transaction());
            // The forty-digit numbers alone come to 120000 bytes, about 29 pages of 4096, which
            // keeps the page count checked below above 20.
            for (int i = 0; i < 3000; ++i)
                QVERIFY(db.exec("INSERT INTO huadan (calling, endtime, calledno) VALUES (?, ?, ?)",
                                { QString::number(8000 + i % 256), "2024-05-01 10:00:00", QString(40, QChar('5')) }));
            QVERIFY(db.commit());
            db.close();
        }
        // The log must have been merged into the file. Otherwise SQLite could read an intact copy
        // of the page from it and the damage would go unseen.
        QVERIFY(!QFile::exists(file + "-wal") || QFileInfo(file + "-wal").size() == 0);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pages = f.size() / 4096;
            QVERIFY(pages > 20);
            // Staying near the end leaves the header on the first page intact, so the file still
            // looks like a SQLite database. Pages are read only when needed, so opening has to
            // look for the damage itself.
            QVERIFY(f.seek((pages - 5) * 4096)); // a page of call records
            f.write(QByteArray(4096, '\xA5'));
        }
        Database db("damaged");
        QVERIFY(!db.open(file));
        QVERIFY2(db.lastError().startsWith(QStringLiteral("数据库文件已损坏：")), qPrintable(db.lastError()));
    }

    // A double-quoted name that does not exist fails the statement; SQLite
    // would otherwise read it as a text ("password" as 'password').
    void missingColumnFailsLoudly_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("select") << "SELECT \"passwort\" FROM \"operator\"";
        // Read as a text, "nosuch" would equal 'nosuch' and the query would count every extension
        // instead of failing.
        QTest::newRow("where") << "SELECT COUNT(*) FROM yonghu WHERE \"nosuch\" = 'nosuch'";
        QTest::newRow("update") << "UPDATE yonghu SET \"level\" = \"levelx\" WHERE part = 1";
    }
    void missingColumnFailsLoudly()
    {
        QFETCH(QString, sql);
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(!t.db().query(sql));
        // The two patterns are the wordings of SQLite and PostgreSQL; checking them makes sure the
        // statement failed because of the column and not for another reason.
        QVERIFY2(t.db().lastError().contains("no such column")
                     || t.db().lastError().contains(QRegularExpression("column .* does not exist")),
                 qPrintable(t.db().lastError()));
    }
};

// Runs the tests with an event loop but without a display. The .moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
