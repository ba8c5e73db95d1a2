/*
 * Checks the helpers that run SQL on the shared connection: how values are bound, which failures
 * reach the error log, how prepared statements are reused and what a query object looks like after
 * a failure. Most tests build a TempDb, which brings a fresh folder, database and log, so line
 * counts start from zero. The clock is fixed for every test because the log's file name and line
 * stamps are taken from it.
 */
#include "core/clock.h"
#include "core/gbk.h"
#include "tempdb.h"

#include <QDir>
#include <QFile>

using namespace pbx;

namespace {
// The fixed time decides both the log file name, 2024-05-01.txt, and the stamp that starts a log
// line.
const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 0));

// Returns the day's log as text, decoded from GBK. A missing file and an empty one both give an
// empty string, so a test that must tell them apart checks the file itself.
QString errorLog(const TempDb &t)
{
    QFile f(t.file("ErrorLog/2024-05-01.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return Gbk::decode(f.readAll());
}
} // namespace

class TestDbServices : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::setOverride([] { return kNow; }); }
    // Runs after a failed test too, so the fixed clock does not outlive the test that needed it.
    void cleanup() { Clock::setOverride({}); }

    void valuesAreStoredIntact_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("single quote") << "O'Brien's";
        QTest::newRow("sql text") << "x'); DELETE FROM info; --";
        QTest::newRow("chinese") << "张三 前台";
        // The trailing blank must survive both storing and comparing; a column or driver that
        // trims would break the match.
        QTest::newRow("trailing blank") << "8001 ";
    }
    void valuesAreStoredIntact()
    {
        QFETCH(QString, value);
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(ExecSql("INSERT INTO info (\"name\", dh) VALUES (?, ?)", { value, "1" }));
        QVERIFY(ExecSql("INSERT INTO info (\"name\", dh) VALUES (?, ?)", { "other", "2" }));
        QCOMPARE(scalarOf("SELECT \"name\" FROM info WHERE \"name\" = ?", { value }).toString(), value);
        // Two rows show that the DELETE inside a value was stored as text and not run.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM info").toInt(), 2);
    }

    void datesAreBoundAsIsoText()
    {
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(ExecSql("INSERT INTO huadan (calling, endtime) VALUES (?, ?)", { "8001", kNow }));
        QCOMPARE(scalarOf("SELECT endtime FROM huadan").toString(), QStringLiteral("2024-05-01 09:30:00"));
        // ISO stamps sort in time order, so 09:30 on the first day falls inside a range given as
        // two plain dates.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM huadan WHERE endtime BETWEEN ? AND ?",
                          { QDate(2024, 5, 1), QDate(2024, 5, 2) })
                     .toInt(),
                 1);
    }

    void blankStatements()
    {
        TempDb t;
        QVERIFY(t.opened);
        QSqlQuery q(t.db().connection());
        QVERIFY(OpenQuery("SELECT part FROM trk ORDER BY part", q));
        QVERIFY(q.next());
        // A blank statement leaves an open query where it was.
        QVERIFY(!OpenQuery("   ", q));
        QVERIFY(q.isActive());
        // Still on the first row, so the refused call neither closed nor moved the cursor.
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(!ExecCommand(" \t ", q));
        QVERIFY(!ExecSql(""));
        QVERIFY(!RunSql("", q));
        // RunSql tries a statement of blanks, which the engine refuses; nothing is logged.
        QVERIFY(!RunSql("   ", q, true));
        QVERIFY(errorLog(t).isEmpty());
    }

    void failuresAreLoggedExceptByRunSql()
    {
        TempDb t;
        QVERIFY(t.opened);
        QSqlQuery q(t.db().connection());
        QVERIFY(!RunSql("SELECT * FROM runsql_missing", q));
        // The file itself is checked, since errorLog would also return nothing for a log that
        // exists but is empty.
        QVERIFY(!QFile::exists(t.file("ErrorLog/2024-05-01.txt")));

        QVERIFY(!OpenQuery("SELECT * FROM openquery_missing", q));
        QVERIFY(!ExecSql("UPDATE execsql_missing SET a = ?", { 1 }));
        QVERIFY(!t.db().exec("DELETE FROM exec_missing"));
        const QStringList lines = errorLog(t).split('\n', Qt::SkipEmptyParts);
        // The three logged failures take one line each, in call order. This check also guards the
        // indexing below, because a failed QVERIFY2 leaves the test.
        QVERIFY2(lines.size() == 3, qPrintable(lines.join("\n")));
        QVERIFY(lines[0].startsWith("2024-05-01 09:30:00 "));
        QVERIFY2(lines[0].contains("openquery_missing"), qPrintable(lines.join("\n")));
        QVERIFY(lines[1].contains("execsql_missing"));
        QVERIFY(lines[2].contains("exec_missing"));
        QVERIFY(!errorLog(t).contains("runsql_missing"));
    }

    // exec() keeps what it prepared and runs it again with new values; a
    // kept statement never lends its old values to a call with fewer, is
    // prepared again after a failure, and goes with the connection.
    void execRunsKeptStatementsSoundly()
    {
        TempDb t;
        QVERIFY(t.opened);
        Database &db = t.db();
        // The same text is used throughout, so the later calls can meet the statement kept from
        // the first one.
        const QString set = QStringLiteral("UPDATE yonghu SET username=? WHERE part=?");
        const auto nameOf = [](int port) {
            return scalarOf("SELECT username FROM yonghu WHERE part=?", { port }).toString();
        };
        for (int port = 1; port <= 3; ++port)
            QVERIFY(db.exec(set, { QStringLiteral("room %1").arg(port), port }));
        QCOMPARE(nameOf(2), QStringLiteral("room 2"));
        QCOMPARE(nameOf(3), QStringLiteral("room 3"));

        // One value for two placeholders. If port 3 from the last call were still bound, room 3
        // would be renamed to "lost" instead of the call failing.
        QVERIFY(!db.exec(set, { QStringLiteral("lost") }));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM yonghu WHERE username=?", { "lost" }).toInt(), 0);
        // The log is new with this TempDb, so the one line is the failed call above.
        QCOMPARE(errorLog(t).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);
        QVERIFY(db.exec(set, { QStringLiteral("again"), 3 }));
        QCOMPARE(nameOf(3), QStringLiteral("again"));

        // A statement that failed runs once the cause is gone.
        const QString put = QStringLiteral("INSERT INTO exec_later (a) VALUES (?)");
        // The table does not exist yet, so the statement cannot be run and the value 1 is not
        // stored.
        QVERIFY(!db.exec(put, { 1 }));
        QVERIFY(db.exec("CREATE TABLE exec_later (a INTEGER)"));
        QVERIFY(db.exec(put, { 2 }));
        QVERIFY(db.exec(put, { 3 }));
        // 2 + 3 = 5; the refused 1 is not among the rows.
        QCOMPARE(scalarOf("SELECT SUM(a) FROM exec_later").toInt(), 5);

        // Kept statements still tell the record path that huadan changed.
        const quint64 before = huadanChanges();
        // The fresh database has no call records, so this delete matches nothing, yet the change
        // counter must still rise.
        QVERIFY(db.exec("DELETE FROM huadan WHERE calling=?", { "8001" }));
        QVERIFY(huadanChanges() > before);

        // More texts than are kept: each still runs as written.
        for (int i = 1; i <= 200; ++i)
            QVERIFY(db.exec(QStringLiteral("UPDATE yonghu SET yue=%1 WHERE part=?").arg(i), { 1 + i % 4 }));
        // Port 1 + i % 4 is 1 for i = 200 and 4 for i = 199, so the last value written to each
        // shows that the right text ran with the right port.
        QCOMPARE(scalarOf("SELECT yue FROM yonghu WHERE part=1").toInt(), 200);
        QCOMPARE(scalarOf("SELECT yue FROM yonghu WHERE part=4").toInt(), 199);

        // Opened again: what was kept for the old connection is not used.
        db.close();
        QVERIFY(t.reopen());
        // The text is the one prepared before the close; a statement still tied to the closed
        // connection would fail here.
        QVERIFY(db.exec(set, { QStringLiteral("reopened"), 1 }));
        QCOMPARE(nameOf(1), QStringLiteral("reopened"));
    }

    void connectFailureIsLogged()
    {
        QTemporaryDir dir;
        ProgramFolder::set(dir.path());
        QFile bad(dir.filePath("switch.mdb"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // A page of x is no SQLite header, so the file exists but cannot be opened as a database.
        bad.write(QByteArray(4096, 'x'));
        bad.close();

        // A connection of its own keeps the failure away from the shared one; without TempDb the
        // test sets and resets the program folder itself.
        Database db("broken");
        QVERIFY(!ConnectDatabase(db));
        QVERIFY(!db.isOpen());
        QFile log(dir.filePath("ErrorLog/2024-05-01.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().startsWith("2024-05-01 09:30:00 "));
        ProgramFolder::set(QString());
    }

    void newQuery()
    {
        TempDb t;
        QVERIFY(t.opened);
        auto q = NewQuery("SELECT COUNT(*) FROM zhmy");
        QVERIFY(q->isActive() && q->next());
        QCOMPARE(q->value(0).toInt(), 99);
        // The account number is a two-digit text, so it is bound as "07" and not as 7.
        auto bound = NewQuery("SELECT kaiguan FROM zhmy WHERE zhanhao = ?", { "07" });
        QVERIFY(bound->next());
        QCOMPARE(bound->value(0).toString(), QStringLiteral("关"));
        // Without a statement, or with one that fails, the caller still gets a query object;
        // isActive tells whether there is a result to read.
        QVERIFY(!NewQuery()->isActive());
        QVERIFY(!NewQuery("SELECT * FROM missing")->isActive());
    }
};

QTEST_GUILESS_MAIN(TestDbServices)
#include "test_dbservices.moc"
