/*
 * Runs pbxconsole as a child process, passes passwords on its standard input, and judges it by
 * exit code, output and the files it leaves. Each case works in its own subfolder of one temporary
 * directory, which is deleted with the test object. Once a child has ended, the tests read its ini
 * files and open its database themselves. The exit codes seen are 0 for success, 1 for a failed
 * start and 2 for a refused name or password.
 */
#include "admin/operators.h"
#include "core/gbk.h"
#include "core/ini.h"
#include "core/programfolder.h"
#include "db/database.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace pbx;

// pbxconsole's command line as a script or a service would use it.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Without PBX_BIN_DIR the path becomes /pbxconsole, and unless a program exists there run()
    // returns -1.
    static QString console() { return qEnvironmentVariable("PBX_BIN_DIR") + "/pbxconsole"; }

    // Returns the child's exit code, or a negative number for failures seen from outside: -1 not
    // started, -2 not finished in time, -3 crashed. Tests that compare with 0, 1 or 2 therefore
    // cannot mistake one for the other.
    static int run(const QStringList &args, const QByteArray &input = {}, QByteArray *output = nullptr,
                   QByteArray *errors = nullptr)
    {
        QProcess p;
        p.start(console(), args);
        if (!p.waitForStarted(5000))
            return -1;
        p.write(input);
        // Signals the end of input once everything is written, so a child that goes on reading
        // does not wait forever.
        p.closeWriteChannel();
        // After a timeout the early return destroys p, and QProcess kills a child that is still
        // running.
        if (!p.waitForFinished(20000))
            return -2;
        // QProcess has collected both streams while waiting, so the complete output can still be
        // read after the child has ended.
        if (output)
            *output = p.readAllStandardOutput();
        if (errors)
            *errors = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    }

private slots:
    void addOperatorStoresAHashedPassword()
    {
        const QString folder = m_dir.path() + "/ops";
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "前台" }, "pass word \n"), 0);
        // The same name again resets the password.
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "前台" }, "second\n"), 0);
        // An empty password is refused with 2 and must not leave a row; the count of two further
        // down relies on this.
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "empty" }, "\n"), 2);
        // The login offers the first operator added, until someone logs in.
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "夜班" }, "night\n"), 0);
        QCOMPARE(ReadIni(folder + "/CommConfig.ini", "LastLogInfo", "LastLogUserNO", ""), QStringLiteral("前台"));

        Database db("cli");
        QVERIFY(db.open(folder + "/switch.mdb"));
        OperatorStore store(db);
        // The child was sent "second" with a line end and the text without it is accepted, so the
        // line end is not part of the password.
        QCOMPARE(store.check("前台", "second"), OperatorStore::Check::Ok);
        QCOMPARE(store.check("前台", "pass word "), OperatorStore::Check::WrongPassword);
        const QString stored = db.scalar("select \"password\" from \"operator\" where \"name\" = ?", { "前台" }).toString();
        QVERIFY(stored.startsWith("$argon2"));
        QCOMPARE(db.scalar("select count(*) from \"operator\"").toInt(), 2);
        db.close();
    }

    void unusableDatabaseEndsWithAnError()
    {
        const QString folder = m_dir.path() + "/broken";
        QDir().mkpath(folder + "/switch.mdb"); // a folder where the database file belongs
        QByteArray out, err;
        // The path exists but cannot be opened as a file, so this failure does not depend on
        // permissions and also occurs for root.
        QCOMPARE(run({ "--data-dir", folder, "--headless" }, {}, &out, &err), 1);
        QVERIFY(QString::fromUtf8(out).contains(QStringLiteral("数据库连接失败！")));
        QVERIFY(!QDir(folder + "/ErrorLog").entryList(QDir::Files).isEmpty());
        // The reason reaches standard error too, in case the log cannot be written.
        const QString errors = QString::fromUtf8(err);
        QVERIFY2(errors.contains(QStringLiteral("pbxconsole: 数据库连接失败！ ") + folder + "/switch.mdb："),
                 qPrintable(errors));
    }

    // Start-up failures that root meets too: the reason is on standard error.
    void startupFailureSaysWhy_data()
    {
        // The first column picks the obstacle that startupFailureSaysWhy builds, the second the
        // way the program is started on it.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program folder is a file, headless")
            << "file" << QStringList { "--headless" } << QStringLiteral("程序文件夹的位置是一个文件：");
        QTest::newRow("program folder is a file, add operator")
            << "file" << QStringList { "--add-operator", "a" } << QStringLiteral("程序文件夹的位置是一个文件：");
        QTest::newRow("program folder below a file")
            << "below" << QStringList { "--headless" } << QStringLiteral("程序文件夹无法创建：");
        QTest::newRow("database is not ours")
            << "foreign" << QStringList { "--headless" } << QStringLiteral("不是本系统的数据库");
    }
    void startupFailureSaysWhy()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, mode);
        QFETCH(QString, expected);
        // The function runs once per data row in the same process, so the counter gives each row a
        // folder of its own, from why1 to why4.
        static int row = 0;
        const QString base = m_dir.path() + "/why" + QString::number(++row);
        QDir().mkpath(base);
        QString folder = base + "/folder";
        // Both cases put an empty file at base/folder. "file" passes that path itself as the data
        // folder; "below" passes base/folder/inner, which cannot be created under a file.
        if (what == "file" || what == "below") {
            QFile f(base + "/folder");
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (what == "below")
                folder += "/inner";
        } else {
            QDir().mkpath(folder);
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            raw.setDatabaseName(folder + "/switch.mdb");
            QVERIFY(raw.open());
            // The result is a valid SQLite file holding a table from some other program, so
            // opening it succeeds and only its content gives it away.
            QVERIFY(QSqlQuery(raw).exec("CREATE TABLE accounts (id INTEGER)"));
            raw.close();
            // Qt reports a connection as still in use while a QSqlDatabase object refers to it, so
            // the handle is emptied before the connection is removed.
            raw = QSqlDatabase();
            QSqlDatabase::removeDatabase("foreign");
        }
        QByteArray err;
        // The password is there for the --add-operator row. That row also has to end with 1, since
        // the start fails before the operator matters.
        QCOMPARE(run(QStringList { "--data-dir", folder } + mode, "pw\n", nullptr, &err), 1);
        QVERIFY2(QString::fromUtf8(err).contains(expected), err.constData());
    }

    // The console without windows runs the start-up of the window mode.
    void headlessStartWritesWhatTheWindowStartWrites()
    {
        const QString folder = m_dir.path() + "/headless-start";
        QDir().mkpath(folder);
        QFile ini(folder + "/CommConfig.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // [DB] without a database name; the link goes to a loopback port nobody serves.
        ini.write("[DB]\r\nServerName=old\r\n[" + Gbk::encode("端口") + "]\r\n" + Gbk::encode("串口")
                  + "=99\r\n" + Gbk::encode("网口") + "=127.0.0.1\r\n" + Gbk::encode("网口端口") + "=1\r\n");
        // Closing writes the buffered settings to disk before the child reads them.
        ini.close();

        // run() waits for the program to end by itself, but this one keeps running until it gets a
        // signal, so the process is handled here.
        QProcess p;
        p.start(console(), { "--data-dir", folder, "--headless" });
        QVERIFY(p.waitForStarted(5000));
        QByteArray out;
        // Output may arrive in pieces, so it is collected until the database line appears. The
        // wait gives up after 20 seconds without output or when the child ends, and the check
        // below then prints what did arrive.
        while (!out.contains(" database ") && p.waitForReadyRead(20000))
            out += p.readAllStandardOutput();
        QVERIFY2(out.contains(" database "), out.constData());
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        // An unhandled SIGTERM would count as a crash, so 0 shows that the program caught the
        // signal and shut down in order.
        QCOMPARE(p.exitCode(), 0);

        QVERIFY(QFileInfo(folder + "/Update").isDir());
        const QString upgrade = folder + "/UpgradeCommfig.ini";
        QCOMPARE(ReadIni(upgrade, "Upgrade", "MainExeName", ""), QStringLiteral("pbxconsole"));
        QCOMPARE(ReadIni(upgrade, "NorvaneUpdate\\Ver", "MainVer", ""), QStringLiteral("1.0.0.2"));
        const QString settings = folder + "/CommConfig.ini";
        // The file said "old" but had no database name, so the start replaced the server along
        // with filling in the missing entries.
        QCOMPARE(ReadIni(settings, "DB", "ServerName", ""), QStringLiteral("."));
        QCOMPARE(ReadIni(settings, "DB", "DataBaseName", ""), QStringLiteral("switch.mdb"));
        QCOMPARE(ReadIni(settings, "DB", "DBUser", ""), QStringLiteral("sa"));
        QCOMPARE(ReadIni(settings, "DB", "DBPassword", ""), QStringLiteral("qelto"));
        // Quiet by default: no line per received message or board change.
        const QString all = QString::fromUtf8(out + p.readAllStandardOutput());
        // The text includes what was printed after the signal, so the shutdown has to be quiet as
        // well.
        QVERIFY(!all.contains(" received ") && !all.contains(" board "));
    }

    void addOperatorRefusesAnOptionAsName()
    {
        const QString folder = m_dir.path() + "/dashes";
        QByteArray err;
        // --headless is a real option and --x is not; both are refused as names, so a forgotten
        // name cannot turn the next option into an operator.
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "--headless" }, "pw\n", nullptr, &err), 2);
        QVERIFY(err.contains("cannot start with \"--\""));
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "--x" }, "pw\n", nullptr, &err), 2);
        Database db("dashes");
        QVERIFY(db.open(folder + "/switch.mdb"));
        // The refusal has to come before anything is stored.
        QCOMPARE(db.scalar("select count(*) from \"operator\"").toInt(), 0);
        db.close();
    }

    void programFolderGetsItsDefaults()
    {
        // Neither level of this path exists yet, so the program has to create both.
        const QString folder = m_dir.path() + "/fresh/nested";
        QCOMPARE(run({ "--data-dir", folder, "--add-operator", "a" }, "b\n"), 0);
        // QFileInfo gives size 0 for a missing file too, so one comparison covers both absent and
        // empty files.
        for (const char *name : { "msg.wav", "ring.wav", "BillDetail.frf", "switch.mdb" })
            QVERIFY2(QFileInfo(folder + "/" + name).size() > 0, name);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
