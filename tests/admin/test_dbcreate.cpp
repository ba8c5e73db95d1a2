/*
 * Runs the splitting of SQL scripts into batches and the creation of a database from a script
 * file, mostly against a real PostgreSQL server. Before each test the clock is pinned and the
 * program folder is pointed at a temporary directory; the script is put there as dbsql.bpl and the
 * error log is looked for there. A MsgRecorder made before the call answers the question and keeps
 * the boxes shown, which are then compared with the expected list. The names of databases that may
 * come into being are collected in m_made and dropped once, after the last test.
 */
#include "admin/dbcreate.h"
#include "admin/dbscript.h"
#include "admin/serverconnection.h"
#include "core/clock.h"
#include "core/gbk.h"
#include "core/programfolder.h"
#include "db/database.h"
#include "db/schema.h"
#include "export/msgrecorder.h"
#include "pgtest.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace pbx;

// QTest keeps column values in QVariants, so the answer column in create_data() needs MsgResult to
// be a known metatype.
Q_DECLARE_METATYPE(MsgResult)

namespace {
// The date also decides the log file name: create() expects ErrorLog/2024-05-01.txt after a
// failing script.
const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 0));

// Asks through the maintenance database "postgres", because the database in question may not
// exist. False also covers a server that cannot be reached and a lookup that failed.
bool serverHas(const QString &database)
{
    ServerConnection server(pgTestConfig(QString()), QStringLiteral("postgres"));
    bool failed = false;
    const bool exists = server.open() && server.databaseExists(database, &failed);
    return exists && !failed;
}

// The number of rows in table of database, -1 when it cannot be read.
int rowsIn(const QString &database, const QString &table)
{
    ServerConnection db(pgTestConfig(database), database);
    if (!db.open())
        return -1;
    QSqlQuery q(db.db());
    // A table name cannot be bound as a placeholder, so it goes into the text of the statement.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Keeps the order of the boxes, so one comparison checks both which came and in what sequence.
QStringList texts(const MsgRecorder &r)
{
    QStringList t;
    for (const ShownMessage &m : r.shown)
        t << m.text;
    return t;
}
} // namespace

class TestDbCreate : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and, for those with data, before every row.
    void init()
    {
        Clock::setOverride([] { return kNow; });
        QVERIFY(m_dir.isValid());
        ProgramFolder::set(m_dir.path());
    }
    void cleanup()
    {
        Clock::setOverride({});
        ProgramFolder::set(QString());
    }

    // Each expected batch starts with "\r\n" because a line break is put in front of each of its
    // lines: SELECT 1, GO; and SELECT 2 become "\r\nSELECT 1\r\nGO;\r\nSELECT 2".
    void batches_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("batches");
        QTest::newRow("GO in any case and with blanks")
            << QStringList { "CREATE TABLE a (x int)", "go", "  CREATE TABLE b (x int)  ", "  Go  ", "SELECT 1", "GO" }
            << QStringList { "\r\nCREATE TABLE a (x int)", "\r\nCREATE TABLE b (x int)", "\r\nSELECT 1" };
        QTest::newRow("GO; belongs to the batch")
            << QStringList { "SELECT 1", "GO;", "SELECT 2", "GO" } << QStringList { "\r\nSELECT 1\r\nGO;\r\nSELECT 2" };
        QTest::newRow("text after the last GO runs too")
            << QStringList { "SELECT 1", "GO", "INSERT INTO a VALUES (1);", "INSERT INTO a VALUES (2);" }
            << QStringList { "\r\nSELECT 1", "\r\nINSERT INTO a VALUES (1);\r\nINSERT INTO a VALUES (2);" };
        // Separators at the start or in a row, and the blank lines after the last one, must not
        // give empty batches, which would otherwise be sent to the server.
        QTest::newRow("blank batches are skipped")
            << QStringList { "GO", "", "GO", "SELECT 1", "GO", "   ", "" } << QStringList { "\r\nSELECT 1" };
        // With no line that is a bare GO, both lines stay together in one batch.
        QTest::newRow("GOTO is not GO") << QStringList { "GOTO", "GO TO" } << QStringList { "\r\nGOTO\r\nGO TO" };
    }
    void batches()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, batches);
        QCOMPARE(scriptBatches(lines), batches);
    }

    void scriptFileEncodings()
    {
        // The Chinese text has different bytes in UTF-8 and GBK, so decoding with the wrong one
        // would show up. The list of two also proves that the final line break adds no empty third
        // line.
        const QString text = QStringLiteral("INSERT INTO t VALUES ('电脑值班');\r\nGO\r\n");
        const QStringList expected { QStringLiteral("INSERT INTO t VALUES ('电脑值班');"), QStringLiteral("GO") };
        QCOMPARE(scriptLines(text.toUtf8()), expected);
        QCOMPARE(scriptLines(Gbk::encode(text)), expected);
        QCOMPARE(scriptLines(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), expected);
    }

    // The whole "创建数据库" on the real server: which boxes come, in which
    // order, and what the server holds afterwards.
    void create_data()
    {
        QTest::addColumn<QString>("name"); // "*" a fresh name, "=" an existing one
        QTest::addColumn<QString>("script"); // "-" no script file
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("created");
        QTest::addColumn<int>("rows"); // rows in t afterwards, -1 for none

        // The name is put in for %1 by create(), since a fresh one is not known until the row
        // runs.
        const QString question = QStringLiteral("确定要创建数据库【%1】吗?");
        // Three spellings of the separator, a 'GO' inside a value that must not split, and a last
        // batch with no separator after it. All three rows arrive only if each of these is
        // handled.
        const QString good = QStringLiteral("CREATE TABLE t (n integer, s text)\nGO\n"
                                            "INSERT INTO t VALUES (1, '前台');\n  go  \n"
                                            "INSERT INTO t VALUES (2, 'GO');\nGo\nINSERT INTO t VALUES (3, 'x');\n");
        QTest::newRow("script runs, trailing batch included")
            << "*" << good << MsgResult::Yes << QStringList { question, CreateText::Done } << true << 3;
        // The first two batches succeed and the third names a table that does not exist; the
        // database must be gone all the same.
        QTest::newRow("failing batch rolls back and drops the database")
            << "*" << QStringLiteral("CREATE TABLE t (n integer)\nGO\nINSERT INTO t VALUES (1)\nGO\nINSERT INTO nosuch VALUES (1)\nGO\n")
            << MsgResult::Yes << QStringList { question, CreateText::Failed } << false << -1;
        QTest::newRow("answered no") << "*" << good << MsgResult::No << QStringList { question } << false << -1;
        QTest::newRow("no script file") << "*" << "-" << MsgResult::Yes
                                        << QStringList { question, CreateText::NoScript } << false << -1;
        // Here created is true because the database was there before, and -1 leaves its rows
        // unchecked.
        QTest::newRow("existing database: no question, no script")
            << "=" << good << MsgResult::Yes << QStringList { CreateText::Exists } << true << -1;
        // The double quote would end a quoted identifier early, so the name is refused before the
        // question is asked.
        QTest::newRow("name that is no plain identifier")
            << "x\"; DROP DATABASE postgres; --" << good << MsgResult::Yes << QStringList { CreateText::BadName }
            << false << -1;
    }
    void create()
    {
        PBX_REQUIRE_PG();
        QFETCH(QString, name);
        QFETCH(QString, script);
        QFETCH(MsgResult, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, created);
        QFETCH(int, rows);

        QString database = name;
        // Process id and counter keep the names apart between rows and between test runs at the
        // same time.
        if (name == QLatin1String("*"))
            database = QStringLiteral("pbx_create_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_counter++);
        else if (name == QLatin1String("="))
            database = createScratchDatabase(QStringLiteral("pbx_existing"));
        QVERIFY(!database.isEmpty());
        // Noted before anything is created, so that a check failing further down still leaves the
        // name for the clean-up.
        m_made << database;
        if (script != QLatin1String("-")) {
            // The file object ends with this block, which writes the text out before the script is
            // read.
            QFile f(m_dir.filePath(QStringLiteral("dbsql.bpl")));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(script.toUtf8());
        } else {
            // The folder is shared by all rows, so the script of an earlier row may still be
            // there.
            QFile::remove(m_dir.filePath(QStringLiteral("dbsql.bpl")));
        }

        DbConfig cfg = pgTestConfig(database);
        // Stays -1 when the work is refused before progress starts; the checks on progress are
        // then skipped.
        int begun = -1;
        int steps = 0;
        int ended = 0;
        CreateProgress progress { [&begun](int total) { begun = total; }, [&steps] { ++steps; }, [&ended] { ++ended; } };
        MsgRecorder recorder(answer);
        const bool ok = createDatabaseFromScript(cfg, ProgramFolder::file(QStringLiteral("dbsql.bpl")), progress);

        messages.first() = messages.first().replace(QLatin1String("%1"), database);
        QCOMPARE(texts(recorder), messages);
        QCOMPARE(ok, messages.last() == CreateText::Done);
        QCOMPARE(serverHas(database), created);
        if (rows >= 0)
            QCOMPARE(rowsIn(database, QStringLiteral("t")), rows);
        // The good script has 7 line breaks, so 8 steps are announced. The end must be reported
        // once on failure too, but the steps add up to the total only on success.
        if (begun >= 0) {
            // One step for the database itself, one for every line.
            QCOMPARE(begun, script.count(QLatin1Char('\n')) + 1);
            QCOMPARE(ended, 1);
            if (ok)
                QCOMPARE(steps, begun);
        }
        // The log must name the table that failed; its text is GBK, so it is decoded first.
        if (messages.last() == CreateText::Failed) {
            QFile log(m_dir.filePath(QStringLiteral("ErrorLog/2024-05-01.txt")));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(Gbk::decode(log.readAll()).contains(QLatin1String("nosuch")));
        }
    }

    // The script the console ships (GBK, made from the schema) creates a
    // database the console opens with nothing left to add.
    void shippedScript()
    {
        PBX_REQUIRE_PG();
        bool encoded = false;
        const QByteArray script = Gbk::encode(schema::schemaScript(DbConfig::Backend::Postgres), &encoded);
        QVERIFY(encoded);
        QFile f(m_dir.filePath(QStringLiteral("dbsql.bpl")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(script) == script.size());
        // Writes out what is still buffered, because the script is read again by name while f is
        // in scope.
        f.close();
        const QString name = QStringLiteral("pbx_shipped_%1").arg(QCoreApplication::applicationPid());
        m_made << name;
        MsgRecorder recorder(MsgResult::Yes);
        QVERIFY(createDatabaseFromScript(pgTestConfig(name), f.fileName()));
        QCOMPARE(texts(recorder).last(), CreateText::Done);

        Database db(QStringLiteral("shipped"));
        QVERIFY2(db.open(pgTestConfig(name)), qPrintable(db.lastError()));
        QCOMPARE(schema::version(db), schema::latestVersion());
        // Pre-filled rows with Chinese text came through the GBK file intact.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM trk WHERE hurutype = ?"), { QStringLiteral("电脑值班") })
                     .toInt(),
                 32);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM yonghu WHERE iszhibo = ?"), { QStringLiteral("直拨") })
                     .toInt(),
                 256);
        db.close();
    }

    // The whole list is compared, so a refused password must give this one box and no question
    // before it.
    void refusedLogin()
    {
        PBX_REQUIRE_PG();
        DbConfig cfg = pgTestConfig(QStringLiteral("pbx_never_made"));
        cfg.password += QStringLiteral("wrong");
        MsgRecorder recorder(MsgResult::Yes);
        QVERIFY(!createDatabaseFromScript(cfg, ProgramFolder::file(QStringLiteral("dbsql.bpl"))));
        QCOMPARE(texts(recorder), QStringList { CreateText::ConnectFailed });
    }

    // Needs no server. The call returns false, yet the box is plain information and not an error.
    void embeddedNeedsNoCreation()
    {
        MsgRecorder recorder(MsgResult::Yes);
        QVERIFY(!createDatabaseFromScript(DbConfig::fromDbValues(QString(), QStringLiteral("x"), QStringLiteral("sa"),
                                                                 QString()),
                                          ProgramFolder::file(QStringLiteral("dbsql.bpl"))));
        QCOMPARE(texts(recorder), QStringList { CreateText::Embedded });
        QCOMPARE(recorder.shown.first().kind, MsgKind::Info);
    }

    // The list also holds names that were never created, such as the row answered no, so dropping
    // has to cope with a missing database.
    void cleanupTestCase()
    {
        if (pgConfigured())
            for (const QString &name : m_made)
                dropScratchDatabase(name);
    }

private:
    // One folder for the whole run, as QTest uses the same object for all tests.
    QTemporaryDir m_dir;
    QStringList m_made;
    int m_counter = 0;
};

// No GUI application is started; the boxes go to the recorder instead of the screen.
QTEST_GUILESS_MAIN(TestDbCreate)
#include "test_dbcreate.moc"
