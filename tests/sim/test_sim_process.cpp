// The pbxsim program as the console's end-to-end tests run it: a free port
// printed on stdout, a scenario, the command log, and a clean exit.

#include "sim_client.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// Runs the simulator as a child process and talks to it over a local TCP socket, as a console
// would. The good run writes a scenario file, reads the port from the child's output, sends two
// commands, then compares the received messages, the exit status and the command log. The bad run
// feeds a faulty scenario and checks the exit code and error text.
class TestSimProcess : public QObject
{
    Q_OBJECT
private slots:
    void runsScenarioAndExits();
    void rejectsBadScenario();
};

namespace {

QString simPath()
{
    return qEnvironmentVariable("PBX_BIN_DIR") + "/pbxsim";
}

} // namespace

void TestSimProcess::runsScenarioAndExits()
{
    QTemporaryDir dir;
    QFile scenario(dir.filePath("call.txt"));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write("# wait until the console is up\n"
                   "waitfor EE67\n"
                   "outgoing port=5 trunk=3 digits=02155512345 talk=5ms gap=1\n"
                   "incoming trunk=2 caller=139 answer=none ring=1 gap=1\n");
    scenario.close();

    QProcess sim;
    sim.start(simPath(), {"--port", "0", "--alive-interval", "0", "--log", dir.filePath("cmd.log"), "--scenario",
                          scenario.fileName(), "--exit-after-scenario"});
    QVERIFY2(sim.waitForStarted(), qPrintable(sim.errorString()));
    QTRY_VERIFY(sim.canReadLine());
    const QString line = QString::fromLatin1(sim.readLine()).trimmed();
    QVERIFY2(line.startsWith("listening on "), qPrintable(line));
    // "listening on " is 13 characters long, so the port starts at index 13. toUShort gives 0 for
    // text that is not a number, which the next check catches.
    const quint16 port = line.mid(13).toUShort();
    QVERIFY(port > 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(5000));
    // The scenario holds its calls until EE67 arrives, so the reader must be connected before the
    // write below releases them.
    MessageReader reader(&socket);
    socket.write(QByteArray::fromHex("EE230B851240517" "50CEBEE67EB"));
    // Polling runs the event loop, which also delivers readyRead to the reader; a blocking wait on
    // the process would leave the socket unread.
    QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 20000);
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);

    QStringList expected{"EA23EB", "EA1005EB", "EA150503EB"};
    for (const char *d : {"0A", "02", "01", "05", "05", "05", "01", "02", "03", "04", "05"})
        expected << QString("EA1603%1EB").arg(d);
    expected << "EA1305EB" << "EA1703EB" << "EA1802010309EB" << "EA1202EB" << "EA1702EB";
    QCOMPARE(reader.messages, expected);

    QFile log(dir.filePath("cmd.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(" EE230B85124051750CEB"));
    QVERIFY(lines[1].endsWith(" EE67EB"));
}

void TestSimProcess::rejectsBadScenario()
{
    QTemporaryDir dir;
    QFile scenario(dir.filePath("bad.txt"));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write("EA1005EB\noutgoing port=0 trunk=1 digits=1\n");
    scenario.close();
    QProcess sim;
    sim.start(simPath(), {"--port", "0", "--scenario", scenario.fileName()});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardError().contains("line 2: port must be 1..256"));
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "test_sim_process.moc"
