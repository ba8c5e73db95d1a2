/*
 * Checks the exact content that WriteUpgradeInfo leaves in UpgradeCommfig.ini, and that it reports
 * failure when the folder does not exist. The program folder is process-wide state, so each test
 * sets it before the call.
 */
#include "core/gbk.h"
#include "core/ini.h"
#include "core/programfolder.h"
#include "core/upgradeinfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

class TestUpgradeInfo : public QObject
{
    Q_OBJECT
private slots:
    void writesUpgradeFile()
    {
        QTemporaryDir dir;
        ProgramFolder::set(dir.path());
        const QString file = ProgramFolder::file(QStringLiteral("UpgradeCommfig.ini"));
        // An old value is planted first, so the call has to replace an existing key and add the
        // others beside it.
        QVERIFY(WriteIni(file, QStringLiteral("Upgrade"), QStringLiteral("MainExeName"), QStringLiteral("old.exe")));

        // Just the last part of the path is stored as MainExeName.
        QVERIFY(WriteUpgradeInfo(QStringLiteral("/opt/pbx/bin/pbxconsole")));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Upgrade]\nMainExeName=pbxconsole\nMainTitle=" + Gbk::encode(QStringLiteral("交换机管理系统"))
                                         + "\nRegKey=NorvaneUpdate\nUrl=http://localhost/Norvane/Update/update.zip\n"
                                           "[NorvaneUpdate\\Ver]\nMainVer=1.0.0.2\n"));
        // A second start rewrites the same values in place.
        QVERIFY(WriteUpgradeInfo(QStringLiteral("pbxconsole")));
        f.seek(0);
        // Seven lines are two section headings and five keys.
        QCOMPARE(f.readAll().count('\n'), 7);
    }

    void failsWhenTheFolderIsGone()
    {
        ProgramFolder::set(QStringLiteral("/nonexistent/pbx-test-folder"));
        QVERIFY(!WriteUpgradeInfo(QStringLiteral("pbxconsole")));
    }
};

QTEST_GUILESS_MAIN(TestUpgradeInfo)
#include "test_upgradeinfo.moc"
