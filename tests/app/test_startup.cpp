#include "app/startup.h"

#include "core/gbk.h"
#include "core/ini.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "pgtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_boxes;
    QStringList m_steps;
    QString m_why; // what start-up told the connection window

    Startup::Hooks recordingHooks(bool loginAccepted)
    {
        Startup::Hooks h;
        h.showSplash = [this] { m_steps << "splash"; };
        h.hideSplash = [this] { m_steps << "hide"; };
        h.connectionWindow = [this](const QString &why) {
            m_steps << "connection";
            m_why = why;
            return Startup::connectOrReport();
        };
        h.login = [this, loginAccepted] {
            m_steps << "login";
            return loginAccepted;
        };
        h.mainWindow = [this] {
            m_steps << "main";
            return 0;
        };
        return h;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString folder = m_dir.path() + "/" + QTest::currentTestFunction();
        QDir().mkpath(folder);
        ProgramFolder::set(folder);
        m_boxes.clear();
        m_steps.clear();
        m_why.clear();
        setMsgPresenter([this](MsgKind, const QString &text, const QString &) {
            m_boxes << text;
            return MsgResult::Ok;
        });
    }
    void cleanup()
    {
        Database::shared().close();
        setMsgPresenter(nullptr);
    }

    // A settings file without [DB] (a new program folder, the demo's
    // settings): the embedded file is created and the login comes next.
    void emptySettingsOpenTheEmbeddedFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("no [DB] section") << QByteArray("[端口]\r\n串口=99\r\n");
        QTest::newRow("local server, no database") << QByteArray("[DB]\r\nServerName=.\r\nDBUser=\r\n");
    }
    void emptySettingsOpenTheEmbeddedFile()
    {
        QFETCH(QByteArray, ini);
        QFile file(ProgramFolder::settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Gbk::encode(QString::fromUtf8(ini)));
        file.close();
        Startup s(recordingHooks(true), QStringLiteral("/opt/x/pbxconsole"));
        QCOMPARE(s.run(), int(Startup::Finished));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "login", "main" }));
        QVERIFY(m_boxes.isEmpty());

        Settings settings;
        QCOMPARE(settings.dbServerName(), QStringLiteral("."));
        QCOMPARE(settings.dbDataBaseName(), QStringLiteral("switch.mdb"));
        QCOMPARE(settings.dbUser(), QStringLiteral("sa"));
        QCOMPARE(settings.dbPassword(), QStringLiteral("qelto"));
        QCOMPARE(s.forwardingPort(), QStringLiteral("无"));
        QVERIFY(QFileInfo(ProgramFolder::file("Update")).isDir());
        QVERIFY(QFileInfo::exists(ProgramFolder::file("switch.mdb")));
        const QString upgrade = ProgramFolder::file("UpgradeCommfig.ini");
        QCOMPARE(ReadIni(upgrade, "Upgrade", "MainExeName", ""), QStringLiteral("pbxconsole"));
    }

    // A server but no database name: nothing to connect to, and the
    // connection window is told so.
    void serverWithoutDatabaseAsksTheConnectionWindow()
    {
        Settings settings;
        QVERIFY(settings.setDbServerName("db.hotel"));
        Startup s(recordingHooks(false), QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::Finished));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "connection", "login" }));
        QCOMPARE(m_why, QStringLiteral("设置文件中没有数据库名称"));
    }

    // [DB] filled: the connection is made from the settings, old values are
    // replaced afterwards, the forwarding port is kept.
    void settingsConnectDirectlyAndAreRewritten()
    {
        Settings settings;
        settings.setDbServerName("(local)");
        settings.setDbDataBaseName("other.mdb");
        settings.setDbUser(" admin ");
        settings.setDbPassword("secret");
        settings.setForwardingPort("2");
        QDir().mkpath(ProgramFolder::file("Update"));

        Startup s(recordingHooks(false), QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::Finished));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "login" }));
        QCOMPARE(settings.dbServerName(), QStringLiteral("."));
        QCOMPARE(settings.dbDataBaseName(), QStringLiteral("switch.mdb"));
        QCOMPARE(settings.dbPassword(), QStringLiteral("qelto"));
        QCOMPARE(s.forwardingPort(), QStringLiteral("2"));
    }

    // [DB] naming a PostgreSQL database: start-up connects there, keeps the
    // values that connected and closes the settings file to other users.
    void serverSettingsConnectToServerAndAreKept()
    {
        PBX_REQUIRE_PG();
        const QString name = createScratchDatabase("pbx_startup");
        QVERIFY(!name.isEmpty());
        const DbConfig pg = pgTestConfig(name);
        {
            Settings settings;
            QVERIFY(settings.setDbServerName(pg.host + ":" + QString::number(pg.port)));
            QVERIFY(settings.setDbDataBaseName(name));
            QVERIFY(settings.setDbUser(pg.user));
            QVERIFY(settings.setDbPassword(pg.password));
        }
        Startup s(recordingHooks(false), QStringLiteral("pbxconsole"));
        const int status = s.run();
        const DbConfig used = Database::shared().config();
        Database::shared().close();
        dropScratchDatabase(name);
        QCOMPARE(status, int(Startup::Finished));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "login" }));
        QVERIFY(!used.isEmbedded());
        QVERIFY(!QFileInfo::exists(ProgramFolder::file("switch.mdb")));

        Settings settings;
        QCOMPARE(settings.dbServerName(), pg.host + ":" + QString::number(pg.port));
        QCOMPARE(settings.dbDataBaseName(), name);
        QCOMPARE(settings.dbUser(), pg.user);
        QCOMPARE(settings.dbPassword(), pg.password);
        QCOMPARE(QFile::permissions(ProgramFolder::settingsFile())
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // The server cannot be reached and the connection window falls back to
    // the embedded file: [DB] names it, but the server's password stays.
    void embeddedFallbackKeepsServerPassword()
    {
        Settings settings;
        QVERIFY(settings.setDbServerName("127.0.0.1:1"));
        QVERIFY(settings.setDbDataBaseName("pbx"));
        QVERIFY(settings.setDbUser("desk"));
        QVERIFY(settings.setDbPassword("s3cret"));
        Startup::Hooks h = recordingHooks(false);
        h.connectionWindow = [this](const QString &why) {
            m_steps << "connection";
            m_why = why;
            return ConnectDatabase(DbConfig());
        };
        Startup s(h, QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::Finished));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "connection", "login" }));
        // The window is told where the attempt went and the driver's reason.
        QVERIFY2(m_why.startsWith(QStringLiteral("127.0.0.1:1/pbx：")) && m_why.size() > 16, qPrintable(m_why));
        QCOMPARE(settings.dbServerName(), QStringLiteral("."));
        QCOMPARE(settings.dbDataBaseName(), QStringLiteral("switch.mdb"));
        QCOMPARE(settings.dbUser(), QStringLiteral("sa"));
        QCOMPARE(settings.dbPassword(), QStringLiteral("s3cret"));
        QCOMPARE(QFile::permissions(ProgramFolder::settingsFile()) & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    // A saved password the server refuses: the connection window opens and
    // is told the server's reason.
    void wrongSavedPasswordSaysWhy()
    {
        PBX_REQUIRE_PG();
        const DbConfig pg = pgTestConfig(QStringLiteral("postgres"));
        Settings settings;
        QVERIFY(settings.setDbServerName(pg.host + ":" + QString::number(pg.port)));
        QVERIFY(settings.setDbDataBaseName("postgres"));
        QVERIFY(settings.setDbUser(pg.user));
        QVERIFY(settings.setDbPassword(pg.password + "x"));
        Startup::Hooks h = recordingHooks(false);
        h.connectionWindow = [this](const QString &why) {
            m_steps << "connection";
            m_why = why;
            return false;
        };
        Startup s(h, QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::NoDatabase));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "connection" }));
        QVERIFY2(m_why.startsWith(pg.host + ":" + QString::number(pg.port) + "/postgres："), qPrintable(m_why));
        QVERIFY2(m_why.contains("password"), qPrintable(m_why));
        QCOMPARE(s.failure(), m_why);
        // Nothing is rewritten after a failed start.
        QCOMPARE(Settings().dbPassword(), pg.password + "x");
    }

    // The database cannot be opened (switch.mdb is a folder): the error and
    // its reason are shown, nothing is rewritten and the exit status says so.
    void connectionFailureEndsWithError()
    {
        QDir().mkpath(ProgramFolder::file("switch.mdb"));
        Startup s(recordingHooks(true), QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::NoDatabase));
        QCOMPARE(m_steps, (QStringList { "splash", "hide", "connection" }));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].startsWith(QStringLiteral("数据库连接失败！\n") + ProgramFolder::file("switch.mdb") + "："),
                 qPrintable(m_boxes[0]));
        QVERIFY(m_boxes[0].size() > ProgramFolder::file("switch.mdb").size() + 12); // the driver's reason follows
        QCOMPARE(Settings().dbDataBaseName(), QString());
        QVERIFY(QDir(ProgramFolder::file("ErrorLog")).entryList(QDir::Files).size() == 1);
    }

    // A settings file too large to be one is refused before anything reads
    // it, with a message naming it; nothing else happens.
    void oversizedSettingsAreRefused()
    {
        QFile f(ProgramFolder::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[DB]\r\nServerName=.\r\n; " + QByteArray(MaxIniBytes, 'x') + "\r\n");
        f.close();
        Startup s(recordingHooks(true), QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::SettingsTooLarge));
        QCOMPARE(m_steps, QStringList { "hide" });
        QCOMPARE(m_boxes, QStringList { Startup::settingsTooLargeText(ProgramFolder::settingsFile()) });
        QVERIFY(m_boxes.at(0).contains(ProgramFolder::settingsFile()));
        QVERIFY(!QFileInfo::exists(ProgramFolder::file("switch.mdb")));
    }

    // A settings file holding a server's password is the owner's alone even
    // when that server cannot be reached; the database file made at start is
    // the owner's alone too.
    void filesWithSecretsOrRecordsAreTheOwners()
    {
        QFile f(ProgramFolder::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[DB]\r\nServerName=127.0.0.1:1\r\nDataBaseName=pbx\r\nDBUser=u\r\nDBPassword=s3cret\r\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        Startup s(recordingHooks(false), QStringLiteral("pbxconsole"));
        QCOMPARE(s.run(), int(Startup::NoDatabase)); // the server is not there
        const auto others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFile::permissions(ProgramFolder::settingsFile()) & others, QFile::Permissions());

        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[DB]\r\nServerName=.\r\nDataBaseName=switch.mdb\r\nDBUser=sa\r\n");
        f.close();
        QCOMPARE(Startup(recordingHooks(false), QStringLiteral("pbxconsole")).run(), int(Startup::Finished));
        QVERIFY(QFileInfo::exists(ProgramFolder::file("switch.mdb")));
        QCOMPARE(QFile::permissions(ProgramFolder::file("switch.mdb")) & others, QFile::Permissions());
        for (const QString &log : QDir(ProgramFolder::file("ErrorLog")).entryList(QDir::Files))
            QCOMPARE(QFile::permissions(ProgramFolder::file("ErrorLog/") + log) & others, QFile::Permissions());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
