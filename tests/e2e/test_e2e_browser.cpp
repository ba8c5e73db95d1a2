#include "processes.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// The pages in Debian's chromium, headless, against the headless console and
// pbxsim: tests/e2e/browser/webcheck.mjs logs in, waits for a call on the live
// board, searches the records, draws the statistics and books a wake-up call.
// The screenshots of every page (1600x1000, 1024x768 and a tablet upright,
// 768x1024) land in build/web-screenshots/. Skipped where chromium or node is
// missing.
class TestE2eBrowser : public QObject {
    Q_OBJECT

private slots:
    void pagesInChromium()
    {
        const QString chromium = QStandardPaths::findExecutable("chromium");
        const QString node = QStandardPaths::findExecutable("node");
        if (chromium.isEmpty() || node.isEmpty())
            QSKIP("needs chromium and node");
        // node's own WebSocket client: behind a flag in 20 and 21, always
        // there from 22 on.
        QProcess version;
        version.start(node, { "--version" });
        QVERIFY(version.waitForFinished(waitMs(10000)));
        const int major = QString::fromLatin1(version.readAll()).mid(1).section('.', 0, 0).toInt();
        if (major < 20)
            QSKIP("needs node 20 or later");
        const QStringList nodeFlags = major < 22 ? QStringList { "--experimental-websocket" } : QStringList();

        QTemporaryDir dir;
        const QString folder = dir.path();
        QFile scenario(folder + "/calls.txt");
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        QByteArray steps = "waitfor EE230B75100CEB timeout=20000\n";
        // Records of a few days and hours for the search and the charts,
        // then a call that stays on the board while the browser looks.
        const char* ends[]
            = { "2024-03-01T10:20", "2024-03-01T11:05", "2024-03-02T09:40", "2024-03-03T20:15" };
        int port = 5;
        for (const char* end : ends)
            steps += QByteArray("record ea62 port=") + QByteArray::number(port++)
                + " minutes=3 digits=02155510 end=" + end + "\n";
        steps += "outgoing port=5 trunk=3 digits=02155510 talk=120s\n";
        scenario.write(steps);
        scenario.close();
        RunningProcess sim("pbxsim");
        QVERIFY(sim.start({ "--port", "0", "--scenario", scenario.fileName(), "--alive-interval", "300" }));
        const int simPort = sim.waitForLine("listening on").section(' ', 2, 2).toInt();
        QVERIFY(simPort > 0);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 webPort = probe.serverPort();
        probe.close();
        writeSettings(folder,
            QString("[端口]\n串口=99\n网口=127.0.0.1\n网口端口=%1\n[网页]\n启用=开\n端口=%2\n")
                .arg(simPort)
                .arg(webPort));

        QProcess add;
        add.start(binDir() + "/pbxconsole", { "--data-dir", folder, "--add-operator", "admin" });
        QVERIFY(add.waitForStarted());
        add.write("front-desk-1\n");
        add.closeWriteChannel();
        QVERIFY(add.waitForFinished(waitMs(30000)));
        QCOMPARE(add.exitCode(), 0);

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--data-dir", folder }));
        const QString url = console.waitForLine("网页服务已启动").section(' ', -1);
        QCOMPARE(url, QString("http://127.0.0.1:%1/").arg(webPort));

        const QString shots = binDir() + "/../web-screenshots";
        QProcess browser;
        browser.setProcessChannelMode(QProcess::MergedChannels);
        browser.start(node,
            nodeFlags
                + QStringList { "--no-warnings",
                    qEnvironmentVariable("PBX_SOURCE_DIR") + "/tests/e2e/browser/webcheck.mjs", url, "admin",
                    "front-desk-1", shots });
        QVERIFY(browser.waitForStarted());
        QVERIFY(browser.waitForFinished(waitMs(170000)));
        const QString out = QString::fromUtf8(browser.readAll());
        qInfo().noquote() << out;
        QCOMPARE(browser.exitCode(), 0);
        for (const char* page : { "login", "board", "records", "statistics", "wakeups" })
            for (const char* size : { "1600x1000", "1024x768", "768x1024" })
                QVERIFY(QFile::exists(QString("%1/%2-%3.png").arg(shots, page, size)));

        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestE2eBrowser)
#include "test_e2e_browser.moc"
