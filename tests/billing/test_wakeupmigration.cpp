/*
 * Writes an SQLite file by hand through a raw connection, marks it as schema version 1 and puts
 * two wake-up calls in it. Opening that file with Database brings it to the latest version, after
 * which the rows are read back and a third is added to see which id it gets.
 */
#include "db/database.h"
#include "db/schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

// A database of the first schema version keeps its wake-up calls when they
// get their row key, and new calls are numbered after them.
class TestWakeUpMigration : public QObject
{
    Q_OBJECT
private slots:
    void keepsRowsAndNumbersThem()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("switch.mdb");
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "v1");
            raw.setDatabaseName(file);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            // The version table is written separately after these statements. Its 1 is what makes
            // the file count as old.
            for (const QString &sql : schema::createStatements(schema::Dialect::Sqlite))
                QVERIFY2(q.exec(sql), qPrintable(sql));
            QVERIFY(q.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
            QVERIFY(q.exec("INSERT INTO schema_version VALUES (1)"));
            // No id is given, and the two rows differ in state and ring count, so a mix-up between
            // them would show.
            QVERIFY(q.exec("INSERT INTO xiangling (wlh,sj,xiang,fjh,chang,rq) VALUES "
                           "('0C','06:30','否','8012',3,'2024-05-01 10:00:00'),"
                           "('0C','07:00','是','8012',13,'2024-05-02 10:00:00')"));
            raw.close();
        }
        // raw and q have gone out of scope by now; Qt wants no object using a connection when it
        // is removed.
        QSqlDatabase::removeDatabase("v1");

        Database db("migrated");
        QVERIFY2(db.open(file), qPrintable(db.lastError()));
        QCOMPARE(schema::version(db), schema::latestVersion());
        auto q = db.query("SELECT id, wlh, sj, xiang, fjh, chang, rq FROM xiangling ORDER BY id");
        QVERIFY(q);
        QStringList rows;
        while (q->next()) {
            QStringList r;
            for (int c = 0; c < 7; ++c)
                r << q->value(c).toString();
            rows << r.join('|');
        }
        // The ids follow the order of insertion, with the other columns unchanged.
        QCOMPARE(rows, (QStringList { "1|0C|06:30|否|8012|3|2024-05-01 10:00:00",
                                      "2|0C|07:00|是|8012|13|2024-05-02 10:00:00" }));
        // rq is left out on purpose: the colon looked for below shows that the migrated table
        // still fills in a time by itself.
        QVERIFY(db.exec("INSERT INTO xiangling (wlh,sj,xiang,fjh,chang) VALUES ('01','08:00','否','8001',0)"));
        QCOMPARE(db.scalar("SELECT id FROM xiangling WHERE fjh='8001'").toInt(), 3);
        QVERIFY(db.scalar("SELECT rq FROM xiangling WHERE fjh='8001'").toString().contains(':'));
        db.close();
    }
};

QTEST_GUILESS_MAIN(TestWakeUpMigration)
#include "test_wakeupmigration.moc"
