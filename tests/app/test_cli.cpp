#include "admin/operators.h"
#include "core/programfolder.h"
#include "db/database.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

// pbxconsole's command line as a script or a service would use it.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static QString console() { return qEnvironmentVariable("PBX_BIN_DIR") + "/pbxconsole"; }

    static int run(const QStringList &args, const QByteArray &input = {}, QByteArray *output = nullptr)
    {
        QProcess p;
        p.start(console(), args);
        if (!p.waitForStarted(5000))
            return -1;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(20000))
            return -2;
        if (output)
            *output = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    }

private slots:
    void addOperatorStoresAHashedPassword()
    {
        const QString folder = m_dir.path() + "/ops";
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "前台" }, "pass word \n"), 0);
        // The same name again resets the password.
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "前台" }, "second\n"), 0);
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "empty" }, "\n"), 2);

        Database db("cli");
        QVERIFY(db.open(folder + "/switch.mdb"));
        OperatorStore store(db);
        QCOMPARE(store.check("前台", "second"), OperatorStore::Check::Ok);
        QCOMPARE(store.check("前台", "pass word "), OperatorStore::Check::WrongPassword);
        const QString stored = db.scalar("select \"password\" from \"operator\" where \"name\" = ?", { "前台" }).toString();
        QVERIFY(stored.startsWith("$argon2"));
        QCOMPARE(db.scalar("select count(*) from \"operator\"").toInt(), 1);
        db.close();
    }

    void unusableDatabaseEndsWithAnError()
    {
        const QString folder = m_dir.path() + "/broken";
        QDir().mkpath(folder + "/switch.mdb"); // a folder where the database file belongs
        QByteArray out;
        QCOMPARE(run({ "--data-dir", folder, "--headless" }, {}, &out), 1);
        QVERIFY(QString::fromUtf8(out).contains(QStringLiteral("数据库连接失败！")));
        QVERIFY(!QDir(folder + "/ErrorLog").entryList(QDir::Files).isEmpty());
    }

    void programFolderGetsItsDefaults()
    {
        const QString folder = m_dir.path() + "/fresh/nested";
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "a" }, "b\n"), 0);
        for (const char *name : { "msg.wav", "ring.wav", "BillDetail.frf", "switch.mdb" })
            QVERIFY2(QFileInfo(folder + "/" + name).size() > 0, name);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
