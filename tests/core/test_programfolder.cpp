/*
 * Works out the data folder for made-up command lines, environments and install layouts, each row
 * in a scratch folder of its own. Rows write that folder as "@", since its real path is known only
 * when the test runs, and the test puts it in before the call. The resolved folder must match,
 * exist and come without an error.
 */
#include "core/programfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

class TestProgramFolder : public QObject {
    Q_OBJECT

private slots:
    // Where the folder lands, in the order of the rules; a packaged program
    // (bin/ beside share/pbxconsole/) keeps its files in the home folder even
    // when it may write to its bin/, as root may.
    void resolvesInOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("executable"); // below the scratch folder
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected"); // below the scratch folder
        // Option and environment are both given here, so the row also shows that the option wins.
        QTest::newRow("option") << QStringList { "pbxconsole", "--data-dir", "@/data" } << "@/env"
                                << "build/bin" << false << "data/";
        QTest::newRow("option with =") << QStringList { "pbxconsole", "--data-dir=@/data" } << ""
                                       << "build/bin" << false << "data/";
        QTest::newRow("environment") << QStringList { "pbxconsole" } << "@/env"
                                     << "build/bin" << false << "env/";
        QTest::newRow("beside a built program") << QStringList { "pbxconsole" } << ""
                                                << "build/bin" << false << "build/bin/";
        QTest::newRow("installed program") << QStringList { "pbxconsole" } << ""
                                           << "usr/bin" << true << "home/.local/share/pbxconsole/";
        // The option comes before the rule for installed programs as well.
        QTest::newRow("installed program, told where")
            << QStringList { "pbxconsole", "--data-dir", "@/data" } << ""
            << "usr/bin" << true << "data/";
    }
    void resolvesInOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, executable);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        QTemporaryDir scratch;
        const QString root = scratch.path();
        QVERIFY(QDir().mkpath(root + "/" + executable));
        QVERIFY(QDir().mkpath(root + "/home"));
        // For usr/bin this makes usr/share/pbxconsole, the folder that marks the program as
        // installed.
        if (installed)
            QVERIFY(QDir().mkpath(root + "/" + executable + "/../share/pbxconsole"));
        for (QString& a : arguments)
            a.replace("@", root);
        environment.replace("@", root);
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldEnv = qgetenv("PBXCONSOLE_HOME");
        qputenv("HOME", QFile::encodeName(root + "/home"));
        qputenv("PBXCONSOLE_HOME", QFile::encodeName(environment));
        QString error;
        const QString folder = ProgramFolder::resolve(arguments, root + "/" + executable, &error);
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // the next row would start with this row's settings.
        qputenv("HOME", oldHome);
        qputenv("PBXCONSOLE_HOME", oldEnv);
        // The expected paths end in '/', so the result has to carry it too.
        QCOMPARE(folder, root + "/" + expected);
        // The test made only the program's folders and home, so data/, env/ and the one below
        // home/.local/share must come from resolve itself.
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "test_programfolder.moc"
