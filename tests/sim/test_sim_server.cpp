// The simulator's links: acknowledgements, the command log, parameter
// reports, scenarios and reconnects, over real loopback sockets and a pty.

#include "sim/reports.h"
#include "sim/simserver.h"
#include "sim_client.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx::sim;

namespace {

// Port 0 lets the system choose a free port, so tests have to read the real one from tcpPort().
// With the interval at 0 no periodic EA5F and EA60 messages mix into the streams, which the exact
// comparisons of whole message lists rely on.
SimOptions quietOptions()
{
    SimOptions o;
    o.port = 0;
    o.aliveIntervalMs = 0;
    return o;
}

// Success means only that this end is connected. The server may not have taken the connection yet,
// so a test that needs it served must first wait for an answer.
bool connectTo(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

// The bytes are only queued here and travel once the event loop runs, which the QTRY macros below
// see to. QByteArray::fromHex skips characters that are not hex digits, so a mistyped command
// changes its bytes without an error.
void sendHex(QIODevice &device, const char *hex)
{
    device.write(QByteArray::fromHex(hex));
}

} // namespace

// Each slot builds its own server and options, so no state passes from one test to the next.
class TestSimServer : public QObject
{
    Q_OBJECT
private slots:
    void acknowledgesAndLogsCommands();
    void noAckStillReports();
    void noAckForOneCommand();
    void parameterFetchSendsReports();
    void aliveAndPoll();
    void acceptsReconnect();
    void resendsUnconfirmedRecords();
    void scenarioWaitsForTheConsole();
    void waitforTimeoutEndsWithError();
    void playsTraffic();
    void servesSerialDevice();
};

void TestSimServer::acknowledgesAndLogsCommands()
{
    // Declared before the server and so destroyed after it: the folder is removed only when the
    // server that logs into it is gone.
    QTemporaryDir dir;
    SimOptions o = quietOptions();
    o.logPath = dir.filePath("sim.log");
    SimServer server(o);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    // Two commands in one write: only the set-parameter command is answered.
    sendHex(socket, "EE67EBEE230B618A12500CEB");
    // The answer belongs to the second command, so once it is here both commands have been
    // handled, and the state and the log can be read without further waiting.
    QTRY_COMPARE(reader.messages, QStringList{"EA23EB"});
    // The command carries 8A12 and then 50: extension 12 gets class 5. The index is the digits 12
    // read as decimal, not the byte's value 18.
    QCOMPARE(server.state().ext[12].classA, 5);

    // Flushed per line: readable while the simulator runs.
    QFile log(o.logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The last line ends in a newline too; without SkipEmptyParts the split would add an empty
    // third entry.
    const QStringList lines = QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    // EE67 is logged although it gets no answer, and the simulator's own EA23EB is not logged.
    QCOMPARE(lines.size(), 2);
    QVERIFY(stamp.match(lines[0]).hasMatch());
    // The stamp takes 23 characters and a space follows, so the command starts at index 24.
    QCOMPARE(lines[0].mid(24), QString("EE67EB"));
    QCOMPARE(lines[1].mid(24), QString("EE230B618A12500CEB"));
}

void TestSimServer::noAckStillReports()
{
    SimOptions o = quietOptions();
    o.noAck = true;
    SimServer server(o);
    QString error;
    QVERIFY(server.start(&error));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    // A number change still brings its EA56 report, and the fetch its reports.
    sendHex(socket, "EE230B5A128A120CEBEE230BA234560CEB");
    // No EA23EB leads the list, unlike in parameterFetchSendsReports. The state is read here,
    // before the wait below lets the commands through, so they must leave what report::all writes
    // as it was.
    const QStringList expected = QStringList{"EA560B8A12EB"} + report::all(server.state());
    // Reports of port 235 (the byte EB) are cut short on the way, as from the
    // exchange itself, so the stream is compared as a whole.
    QTRY_COMPARE(reader.messages.join(QString()), expected.join(QString()));
}

void TestSimServer::noAckForOneCommand()
{
    SimOptions o = quietOptions();
    // The entry is the beginning of a command: it matches EE230B618A12500CEB, while the second
    // command starts with EE230B62 and keeps its answer.
    o.noAckFor = QStringList{"EE230B61"};
    SimServer server(o);
    QString error;
    QVERIFY(server.start(&error));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    // The chosen command is applied but not answered; the next one is.
    sendHex(socket, "EE230B618A12500CEBEE230B628A12300CEB");
    QTRY_COMPARE(reader.messages, QStringList{"EA23EB"});
    // The one answer is for the second command, so the first has been applied by now. The 50 gives
    // classA 5 and the 30 of the second command gives classB 3.
    QCOMPARE(server.state().ext[12].classA, 5);
    QCOMPARE(server.state().ext[12].classB, 3);
}

void TestSimServer::parameterFetchSendsReports()
{
    SimServer server(quietOptions());
    QString error;
    QVERIFY(server.start(&error));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    sendHex(socket, "EE230BA234560CEB");
    // The acknowledgement has to come ahead of the first report; the joined comparison below
    // checks that order too.
    const QStringList expected = QStringList{"EA23EB"} + report::all(server.state());
    // Reports of port 235 (the byte EB) are cut short on the way, as from the
    // exchange itself, so the stream is compared as a whole.
    QTRY_COMPARE(reader.messages.join(QString()), expected.join(QString()));
}

void TestSimServer::aliveAndPoll()
{
    SimOptions o = quietOptions();
    o.aliveIntervalMs = 10;
    SimServer server(o);
    QString error;
    QVERIFY(server.start(&error));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    // The messages keep coming, so the wait may end with more than four. Only the first four are
    // compared, which also fixes that EA5F opens the alternation.
    QTRY_VERIFY(reader.messages.size() >= 4);
    QCOMPARE(reader.messages.mid(0, 4), QStringList({"EA5FEB", "EA60EB", "EA5FEB", "EA60EB"}));
}

void TestSimServer::acceptsReconnect()
{
    SimServer server(quietOptions());
    QString error;
    QVERIFY(server.start(&error));

    QTcpSocket first;
    QVERIFY(connectTo(first, server.tcpPort()));
    MessageReader firstReader(&first);
    sendHex(first, "EE230B75100CEB");
    QTRY_COMPARE(firstReader.messages, QStringList{"EA23EB"});
    // This does not wait for the close to finish, so the second connection may arrive while the
    // server still holds the first.
    first.disconnectFromHost();

    QTcpSocket second;
    QVERIFY(connectTo(second, server.tcpPort()));
    MessageReader secondReader(&second);
    sendHex(second, "EE230B75100CEB");
    QTRY_COMPARE(secondReader.messages, QStringList{"EA23EB"});

    // A newer console takes over from one that is still connected.
    QTcpSocket third;
    QVERIFY(connectTo(third, server.tcpPort()));
    MessageReader thirdReader(&third);
    // The test never closes the second socket itself; only the server can have ended it, on taking
    // the third.
    QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
    sendHex(third, "EE230B75100CEB");
    QTRY_COMPARE(thirdReader.messages, QStringList{"EA23EB"});
}

// A record counts as delivered once the console has answered a poll sent
// after it; the others go again, in order, to the next connection.
void TestSimServer::resendsUnconfirmedRecords()
{
    SimServer server(quietOptions());
    QString error;
    QVERIFY(server.start(&error));
    QSignalSpy resent(&server, &SimServer::recordsResent);
    const QString r1 = "EA6201000A0301100086055512E00000EB";
    const QString r2 = "EA6202000A0301100186055512E00000EB";
    const QString r3 = "EA690300000A0301100286055512E00000EB";

    QTcpSocket first;
    QVERIFY(connectTo(first, server.tcpPort()));
    MessageReader firstReader(&first);
    sendHex(first, "EE230B75100CEB"); // answered once the server serves this connection
    // Without this wait the records could be sent before the server has taken the connection, and
    // r1 would then be waiting for a console just as r3 does below.
    QTRY_COMPARE(firstReader.messages, QStringList{"EA23EB"});
    server.send(r1);
    server.send("EA60EB");
    server.send(r2);
    server.send("EA60EB"); // never answered
    // Five messages: the acknowledgement, r1, a poll, r2 and another poll. All must be out before
    // the console answers.
    QTRY_COMPARE(firstReader.messages.size(), 5);
    sendHex(first, "EE67EB");
    // One EE67 answers the older of the two open polls. Only r1 went out before that poll, so r2
    // stays unconfirmed.
    QTRY_COMPARE(server.unconfirmedRecords(), QStringList{r2});
    QCOMPARE(resent.size(), 0);
    first.disconnectFromHost();
    QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
    server.send(r3); // nobody listening

    QTcpSocket second;
    QVERIFY(connectTo(second, server.tcpPort()));
    MessageReader secondReader(&second);
    // r2 was sent but not confirmed and r3 was never sent; both arrive, oldest first. The old
    // polls are not repeated.
    QTRY_COMPARE(secondReader.messages, (QStringList{r2, r3}));
    QCOMPARE(resent.size(), 1);
    // The signal comes once for the whole batch and carries the number of records, here 2.
    QCOMPARE(resent.at(0).at(0).toInt(), 2);
    // A reply to the poll of the old connection confirms nothing.
    QSignalSpy heard(&server, &SimServer::commandReceived);
    sendHex(second, "EE67EB");
    // EE67 gets no answer, so this signal is the only sign that the server has handled it. If the
    // next poll went out earlier, this reply could be taken for the answer to it.
    QTRY_COMPARE(heard.size(), 1);
    server.send("EA60EB");
    // Three messages: r2, r3 and the new poll.
    QTRY_COMPARE(secondReader.messages.size(), 3);
    QCOMPARE(server.unconfirmedRecords(), (QStringList{r2, r3}));
    sendHex(second, "EE67EB");
    QTRY_VERIFY(server.unconfirmedRecords().isEmpty());

    // Clearing the exchange's records forgets the unconfirmed ones as well.
    server.send(r1);
    // No poll follows r1, so only this command can empty the list.
    sendHex(second, "EE230B86AA0CEB");
    QTRY_VERIFY(server.unconfirmedRecords().isEmpty());
    QTcpSocket third;
    QVERIFY(connectTo(third, server.tcpPort()));
    MessageReader thirdReader(&third);
    sendHex(third, "EE230B75100CEB");
    QTRY_COMPARE(thirdReader.messages, QStringList{"EA23EB"});
    // Still the one batch from the second connection: the third got nothing but its own
    // acknowledgement.
    QCOMPARE(resent.size(), 1);
}

void TestSimServer::scenarioWaitsForTheConsole()
{
    SimOptions o = quietOptions();
    QString error;
    o.scenario = parseScenario("waitfor EE67\noutgoing port=5 trunk=3 digits=10 talk=1ms gap=1", &error);
    QVERIFY(error.isEmpty());
    o.exitAfterScenario = true;
    o.exitGraceMs = 0;
    SimServer server(o);
    QVERIFY(server.start(&error));
    QSignalSpy finished(&server, &SimServer::finished);

    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    // Until the console sends EE67 the scenario holds: the ack comes alone.
    sendHex(socket, "EE230B75100CEB");
    QTRY_COMPARE(reader.messages, QStringList{"EA23EB"});
    sendHex(socket, "EE67EB");
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
    // The finished signal can come before the last bytes have reached this end. Data sent ahead of
    // a close is delivered before it, so once the socket is unconnected the list is complete.
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    // port=5 gives EA1005 and trunk=3 the 03 in EA150503. digits=10 means the digits 1 and 0, each
    // in its own EA16 message, with 0 written as 0A.
    QCOMPARE(reader.messages, QStringList({"EA23EB", "EA1005EB", "EA150503EB", "EA160301EB", "EA16030AEB",
                                           "EA1305EB", "EA1703EB"}));
}

void TestSimServer::waitforTimeoutEndsWithError()
{
    SimOptions o = quietOptions();
    QString error;
    // EE99 is never sent, so the wait runs out and the EA1005EB after it must not be played.
    o.scenario = parseScenario("waitfor EE99 timeout=10\nEA1005EB", &error);
    o.exitAfterScenario = true;
    o.exitGraceMs = 0;
    SimServer server(o);
    QVERIFY(server.start(&error));
    QSignalSpy finished(&server, &SimServer::finished);
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    QTRY_COMPARE(finished.size(), 1);
    // Code 3 reports the timeout, where a scenario played to its end gives 0.
    QCOMPARE(finished.first().first().toInt(), 3);
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(reader.messages.isEmpty());
}

void TestSimServer::playsTraffic()
{
    SimOptions o = quietOptions();
    o.trafficRate = 6000;
    o.seed = 3;
    SimServer server(o);
    QString error;
    QVERIFY(server.start(&error));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server.tcpPort()));
    MessageReader reader(&socket);
    // The rate has to be high enough to bring twenty messages within the five seconds that QTRY
    // waits by default.
    QTRY_VERIFY(reader.messages.size() >= 20);
    // EA5F and EA60 are not in the set, so the check also depends on the alive interval being 0.
    const QSet<QString> callCodes{"EA10", "EA11", "EA12", "EA13", "EA15", "EA16", "EA17", "EA18", "EA19", "EA62"};
    for (const QString &m : reader.messages)
        QVERIFY2(callCodes.contains(m.left(4)), qPrintable(m));
}

void TestSimServer::servesSerialDevice()
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        QSKIP("socat is not installed");
    QTemporaryDir dir;
    const QString exchangeEnd = dir.filePath("exchange");
    const QString consoleEnd = dir.filePath("console");
    // raw and echo=0 keep the pseudo terminals from translating bytes or sending the console's
    // commands back to it.
    const QStringList pairArgs{"pty,raw,echo=0,link=" + exchangeEnd, "pty,raw,echo=0,link=" + consoleEnd};
    QProcess pair;
    pair.start(socat, pairArgs);
    QVERIFY(pair.waitForStarted());
    // A started process has not necessarily made its links yet, so both paths are polled for.
    QTRY_VERIFY(QFile::exists(exchangeEnd) && QFile::exists(consoleEnd));

    SimOptions o = quietOptions();
    o.tcp = false;
    o.serialPath = exchangeEnd;
    SimServer server(o);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QCOMPARE(server.tcpPort(), quint16(0));

    QSerialPort port(consoleEnd);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    MessageReader reader(&port);
    // The digits after 41 are 1230, without a 4, so trunk 4 ends up off; the longer command below
    // contains the 4 and turns it on.
    sendHex(port, "EE230B4112300CEB");
    QTRY_COMPARE(reader.messages, QStringList{"EA23EB"});
    QVERIFY(!server.state().trunks[4].on);

    // The line hangs up and comes back: the simulator opens it again.
    port.close();
    pair.terminate();
    QVERIFY(pair.waitForFinished());
    // The old link must be gone first, or the existence check after the restart could be met by
    // it.
    QTRY_VERIFY(!QFile::exists(consoleEnd));
    pair.start(socat, pairArgs);
    QVERIFY(pair.waitForStarted());
    QTRY_VERIFY(QFile::exists(exchangeEnd) && QFile::exists(consoleEnd));
    QSerialPort again(consoleEnd);
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
    MessageReader againReader(&again);
    sendHex(again, "EE230B4112345678" "0CEB");
    // Nothing tells the server that the device is back, so an answer proves that it has opened the
    // path again by itself.
    QTRY_COMPARE(againReader.messages, QStringList{"EA23EB"});
    QVERIFY(server.state().trunks[4].on);

    again.close();
    pair.terminate();
    pair.waitForFinished();
}

// Sockets and the serial port need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestSimServer)
#include "test_sim_server.moc"
