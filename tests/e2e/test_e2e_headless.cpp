#include "processes.h"
#include "ptypair.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The console without windows against the exchange simulator, over TCP or,
// in the "_serial" run, over a serial pty pair: a scripted outgoing and
// incoming call, a drop (the exchange gone, or the serial device vanished)
// and the reconnect.
class TestE2eHeadless : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The network port the settings of a folder name.
    static int port(const QString &folder)
    {
        QFile f(folder + "/CommConfig.ini");
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QString text = pbx::Gbk::decode(f.readAll());
        const int at = text.indexOf("网口端口=");
        return at < 0 ? 0 : text.mid(at + 5).section('\n', 0, 0).trimmed().toInt();
    }

    // Starts pbxsim on a free (or the given) port and returns the port.
    static int startSim(RunningProcess &sim, QStringList args, int port = 0)
    {
        args << "--port" << QString::number(port);
        if (!sim.start(args))
            return 0;
        const QString line = sim.waitForLine("listening on");
        return line.section(' ', 2, 2).toInt();
    }

private slots:
    void outgoingAndIncomingCall()
    {
        const QString folder = m_dir.path() + "/calls";
        QDir().mkpath(folder);
        QFile scenario(folder + "/calls.txt");
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("waitfor EE230B75100CEB\n"
                       "outgoing port=5 trunk=3 digits=0215 talk=1s\n"
                       "incoming trunk=2 caller=13912345678 repeats=3 answer=port:7 talk=1s\n");
        scenario.close();

        RunningProcess sim("pbxsim");
        SimOnLink link(folder);
        QVERIFY(link.start(sim, { "--log", folder + "/sim.log", "--scenario", scenario.fileName(),
                                    "--alive-interval", "300" }));
        writeSettings(folder, link.settings() + "[开关设置]\n弹屏=开\n");

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--verbose", "--data-dir", folder }));
        QVERIFY(!console.waitForLine(link.statusLine()).isEmpty());
        // A serial port is open at once, before the status line is printed.
        QVERIFY(console.printed("link state connected") || !console.waitForLine("link state connected").isEmpty());

        // The outgoing call, step by step on the board (at 1200 baud the
        // start-up commands take a few seconds).
        QVERIFY(!console.waitForLine("board button 1 '(5)8005-提机' picture 4", linkMs(10000)).isEmpty());
        QVERIFY(!console.waitForLine("board trunk 3 ' 外线3'").isEmpty());
        QVERIFY(!console.waitForLine("board button 1 '(3.)8005-出外线\\rCALL:' picture 0").isEmpty());
        QVERIFY(!console.waitForLine("board button 1 '(3.)8005-出外线\\rCALL:0215' picture 0").isEmpty());
        QVERIFY(!console.waitForLine("board extension 5 ''").isEmpty());
        QVERIFY(!console.waitForLine("board button 1 '' picture -1").isEmpty());
        QVERIFY(console.printed("lamp lime"));

        // The incoming call: one button, one notice, then the answer.
        QVERIFY(!console.waitForLine("board button 1 '(2.)-外线呼入' picture 3", linkMs(10000)).isEmpty());
        QVERIFY(!console.waitForLine("notice 13912345678").isEmpty());
        QVERIFY(!console.waitForLine("board button 1 '(2.)8007正在接听外线2' picture 5").isEmpty());
        QVERIFY(!console.waitForLine("caller log changed").isEmpty());
        QVERIFY(!console.waitForLine("received EA1702EB").isEmpty());

        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);
        const QStringList lines = console.lines();
        QCOMPARE(lines.filter("notice ").size(), 1);
        QCOMPARE(lines.filter("(2.)-外线呼入").size(), 1);

        // What the exchange heard: the start-up commands in order, a reply to
        // every poll, and the close command last.
        QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").contains("EE230B75A1000CEB"), waitMs(linkMs(5000)));
        const QStringList heard = simLog(folder + "/sim.log");
        QVERIFY(heard.size() >= 10);
        QVERIFY(heard.at(0).startsWith("EE230B851"));
        QVERIFY(heard.at(1).startsWith("EE230B852"));
        QCOMPARE(heard.mid(2, 7), (QStringList { "EE63EB", "EE6AEB", "EE21EB", "EE66EB", "EE21EB", "EE66EB", "EE230B75100CEB" }));
        QCOMPARE(heard.last(), QStringLiteral("EE230B75A1000CEB"));
        QVERIFY(heard.contains("EE67EB"));

        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e");
            db.setDatabaseName(folder + "/switch.mdb");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("select ldlx, calling, callendo from laidian"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("已接来电"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("13912345678"));
            QCOMPARE(q.value(2).toString(), QStringLiteral("8007"));
            QVERIFY(!q.next());
        }
        QSqlDatabase::removeDatabase("e2e");
    }

    // The exchange goes away and comes back (on the same port; over the
    // serial line the device itself vanishes and reappears): the console
    // shows the link closed, reconnects by itself and answers polls again.
    void dropAndReconnect()
    {
        const QString folder = m_dir.path() + "/drop";
        QDir().mkpath(folder);
        auto first = std::make_unique<RunningProcess>("pbxsim");
        auto firstLink = std::make_unique<SimOnLink>(folder);
        QVERIFY(firstLink->start(*first, { "--alive-interval", "200" }));
        writeSettings(folder, firstLink->settings());

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--verbose", "--data-dir", folder }));
        QVERIFY(!console.waitForLine("link state connected").isEmpty());
        QVERIFY(!console.waitForLine("lamp lime", linkMs(10000)).isEmpty());

        first.reset(); // killed
        firstLink.reset(); // the pty pair gone with it
        QVERIFY(!console.waitForLine("link state closed", linkMs(10000)).isEmpty());
        QVERIFY(console.printed("lamp red"));

        RunningProcess second("pbxsim");
        if (serialRun()) {
            SimOnLink again(folder);
            QVERIFY(again.start(second, { "--alive-interval", "200", "--log", folder + "/sim2.log" }));
            QVERIFY(!console.waitForLine("link state connected", 40000).isEmpty());
            QVERIFY(!console.waitForLine("lamp lime", 20000).isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim2.log").contains("EE67EB"), waitMs(20000));
            // Greeted again after the device came back.
            QVERIFY(simLog(folder + "/sim2.log").value(0).startsWith("EE230B851"));
            console.signal(SIGINT);
            QCOMPARE(console.waitForExit(), 0);
            return;
        }
        QCOMPARE(startSim(second, { "--alive-interval", "200", "--log", folder + "/sim2.log" }, port(folder)), port(folder));
        QVERIFY(!console.waitForLine("link state connected", 15000).isEmpty());
        QVERIFY(!console.waitForLine("lamp lime").isEmpty());
        QTRY_VERIFY(simLog(folder + "/sim2.log").contains("EE67EB"));

        console.signal(SIGINT);
        QCOMPARE(console.waitForExit(), 0);
    }

    // Without --verbose the console prints its state, not a line per
    // received message or board change: polls are answered silently.
    void quietWithoutVerbose()
    {
        const QString folder = m_dir.path() + "/quiet";
        QDir().mkpath(folder);
        QFile scenario(folder + "/calls.txt");
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("waitfor EE230B75100CEB\nincoming trunk=2 caller=13912345678 repeats=3 answer=port:7 talk=1s\n");
        scenario.close();
        RunningProcess sim("pbxsim");
        SimOnLink link(folder);
        QVERIFY(link.start(sim, { "--log", folder + "/sim.log", "--scenario", scenario.fileName(),
                                    "--alive-interval", "200" }));
        writeSettings(folder, link.settings() + "[开关设置]\n弹屏=开\n");

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--data-dir", folder }));
        // The call went through and polls were answered.
        QVERIFY(!console.waitForLine("caller log changed", linkMs(10000)).isEmpty());
        QVERIFY(console.printed("notice 13912345678"));
        QVERIFY(console.printed("lamp lime"));
        QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").count("EE67EB") >= 2, waitMs(15000));
        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);
        const QStringList lines = console.lines();
        QVERIFY(lines.filter(" received ").isEmpty());
        QVERIFY(lines.filter(" board ").isEmpty());
        QVERIFY(!lines.filter("link state connected").isEmpty());
    }

    // The same console over a serial line: pbxsim serves one end of a socat
    // pty pair, the console opens the other as its serial port 1.
    void serialLink()
    {
        const QString folder = m_dir.path() + "/serial";
        QDir().mkpath(folder);
        PtyPair pty(folder + "/exchange", folder + "/console");
        QVERIFY2(pty.ready(), "socat is needed for the serial test");

        QFile scenario(folder + "/calls.txt");
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("waitfor EE230B75100CEB timeout=20000\noutgoing port=9 trunk=4 digits=5 talk=1s\n");
        scenario.close();
        RunningProcess sim("pbxsim");
        QVERIFY(sim.start({ "--serial", folder + "/exchange", "--log", folder + "/sim.log", "--scenario",
            scenario.fileName(), "--alive-interval", "500" }));
        writeSettings(folder, QString("[端口]\n串口=1\n[串口设备]\n1=%1\n").arg(folder + "/console"));

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--verbose", "--data-dir", folder }));
        QVERIFY(!console.waitForLine("link 通讯模式［串口］1").isEmpty());
        // At 1200 baud and 200 ms a command the start-up takes a few seconds.
        QVERIFY(!console.waitForLine("board button 1 '(4.)8009-出外线\\rCALL:5' picture 0", 30000).isEmpty());
        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(15000), 0);
        QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").contains("EE230B75A1000CEB"), waitMs(10000));
    }
};

QTEST_GUILESS_MAIN(TestE2eHeadless)
#include "test_e2e_headless.moc"
