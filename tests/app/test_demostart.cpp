#include "admin/ui/frmdbconnect.h"
#include "admin/ui/frmlogin.h"
#include "app/startup.h"
#include "app/windowstartup.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "monitorui/msgrecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace pbx;

// The first minute of the demo: the settings scripts/run writes into a
// program folder, then the windowed start-up on them.
class TestDemoStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static int demoSettings(const QString &folder, int port)
    {
        return QProcess::execute(QStringLiteral("bash"),
                                 { qEnvironmentVariable("PBX_SOURCE_DIR") + "/scripts/demo-settings", folder,
                                   QString::number(port) });
    }

private slots:
    void cleanup()
    {
        Database::shared().close();
        ProgramFolder::set(QString());
    }

    // A folder that does not exist yet: the embedded database is created and
    // the first window is the login, asking for the first administrator.
    void emptyFolderStartsAtTheLogin()
    {
        const QString folder = m_dir.path() + "/fresh";
        QCOMPARE(demoSettings(folder, 4100), 0);
        ProgramFolder::set(folder);
        MsgRecorder msgs;

        QStringList windows;
        bool askedForAdministrator = false;
        QTimer watcher;
        watcher.setInterval(20);
        connect(&watcher, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                if (auto *connect = qobject_cast<TfrmDbConnect *>(w)) {
                    windows << "TfrmDbConnect";
                    connect->reject();
                } else if (auto *login = qobject_cast<TfrmLogin *>(w)) {
                    windows << "TfrmLogin";
                    askedForAdministrator = login->isSettingUp();
                    login->done(TfrmLogin::ExitProgram);
                }
            }
        });
        watcher.start();
        Startup::Hooks hooks = windowStartupHooks();
        bool mainWindow = false;
        hooks.mainWindow = [&mainWindow] {
            mainWindow = true;
            return 0;
        };
        QCOMPARE(Startup(hooks, QStringLiteral("pbxconsole")).run(), int(Startup::Finished));
        watcher.stop();

        QCOMPARE(windows, QStringList { "TfrmLogin" });
        QVERIFY(askedForAdministrator);
        QVERIFY(!mainWindow);
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY(QFileInfo(folder + "/switch.mdb").size() > 0);
        Settings s;
        QCOMPARE(s.serialPort(), QStringLiteral("99"));
        QCOMPARE(s.networkAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.networkPort(), 4100);
        QCOMPARE(s.screenPop(), QStringLiteral("开"));
        QCOMPARE(s.dbDataBaseName(), QStringLiteral("switch.mdb"));
    }

    // The next demo points the link at the new simulator and keeps what was
    // set during the last one.
    void secondDemoKeepsTheSettings()
    {
        const QString folder = m_dir.path() + "/again";
        QCOMPARE(demoSettings(folder, 4200), 0);
        ProgramFolder::set(folder);
        {
            Settings s;
            QVERIFY(s.setDbServerName("."));
            QVERIFY(s.setDbDataBaseName("switch.mdb"));
            QVERIFY(s.setLastLogUser("前台"));
            QVERIFY(s.setDelayLocal("15"));
            QVERIFY(s.setScreenPop("关"));
            QVERIFY(s.setNetworkAddress("10.0.0.9"));
        }
        QCOMPARE(demoSettings(folder, 4300), 0);
        Settings s;
        QCOMPARE(s.networkPort(), 4300);
        QCOMPARE(s.networkAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.serialPort(), QStringLiteral("99"));
        QCOMPARE(s.dbServerName(), QStringLiteral("."));
        QCOMPARE(s.dbDataBaseName(), QStringLiteral("switch.mdb"));
        QCOMPARE(s.lastLogUser(), QStringLiteral("前台"));
        QCOMPARE(s.delayLocal(), QStringLiteral("15"));
        QCOMPARE(s.screenPop(), QStringLiteral("关"));
    }

    // A windowed start that cannot open the database: the connection window
    // says why it opened, "连 接" shows the driver's reason under
    // "数据库连接失败！", and closing the window prints the reason on
    // standard error, as the console without windows does.
    void failedStartSaysWhy()
    {
        const QString folder = m_dir.path() + "/broken";
        QVERIFY(QDir().mkpath(folder + "/switch.mdb")); // a folder where the file belongs
        ProgramFolder::set(folder);
        MsgRecorder msgs;
        QString told;
        QTimer watcher;
        watcher.setInterval(20);
        connect(&watcher, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *connect = qobject_cast<TfrmDbConnect *>(w);
                if (!connect || !connect->isVisible())
                    continue;
                auto *label = connect->findChild<QLabel *>("lblStartupFailure");
                told = label && label->isVisible() ? label->text() : QString();
                // The embedded file is offered: "连 接" tries it again.
                QCOMPARE(connect->findChild<QComboBox *>("dbDbName")->currentText(), QStringLiteral("switch.mdb"));
                connect->connectDatabase();
                connect->reject();
            }
        });
        watcher.start();
        Startup::Hooks hooks = windowStartupHooks();
        hooks.mainWindow = [] { return 0; };

        QTemporaryFile errors;
        QVERIFY(errors.open());
        std::fflush(stderr);
        const int savedStderr = ::dup(2);
        ::dup2(errors.handle(), 2);
        const int status = Startup(hooks, QStringLiteral("pbxconsole")).run();
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
        watcher.stop();

        QCOMPARE(status, int(Startup::NoDatabase));
        const QString where = folder + "/switch.mdb：";
        QVERIFY2(told.startsWith(QStringLiteral("未能用保存的设置连接数据库：\n") + where), qPrintable(told));
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown[0].startsWith(QStringLiteral("error:数据库连接失败！\n") + where), qPrintable(msgs.shown[0]));
        QVERIFY(msgs.shown[0].size() > where.size() + 20); // the driver's reason follows
        errors.seek(0);
        const QString printed = QString::fromUtf8(errors.readAll());
        QVERIFY2(printed.contains(QStringLiteral("pbxconsole: 数据库连接失败！ ") + where), qPrintable(printed));
    }
};

QTEST_MAIN(TestDemoStart)
#include "test_demostart.moc"
