/*
 * Sends HTTP and WebSocket requests to the web server and follows them through the console and its
 * link to pbxsim, checking the answers, the database and pbxsim's log. Three tests run the console
 * and the web server in this process by way of Desk; the last starts pbxconsole and reaches it
 * over its port alone. Desk sets the shared database, the program folder and the message
 * presenter, which belong to the whole process, so one Desk may live at a time and its destructor
 * puts them back.
 */
#include "processes.h"
#include "web/webclient.h"

#include "admin/operators.h"
#include "admin/passwordhash.h"
#include "app/console.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "programming/commands.h"
#include "web/webserver.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include <sodium.h>

using namespace pbx;

namespace {
const QString Password = QStringLiteral("front-desk-1");

QString levelOf(const QString& number)
{
    // Reads the class A level; class B is in levelb. The value is returned as text so that the
    // tests can compare it before and after a request.
    return Database::shared().scalar("select level from yonghu where usernumber=?", { number }).toString();
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe gives the port up on return, so the number can go
    // into the settings of a pbxconsole process that binds it later.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

// The web API against the exchange simulator: an extension's class of
// service is stored only once the exchange has acknowledged it, and the
// headless console serves the live board and the call records it receives.
class TestE2eWeb : public QObject {
    Q_OBJECT

    // The console core on pbxsim's link with the web server beside it, as
    // the console wires them; simArgs go to pbxsim.
    struct Desk {
        // The order of the members matters: link is built from dir, and destruction runs
        // backwards, so the directory is removed after the processes using it have gone.
        QTemporaryDir dir;
        RunningProcess sim { "pbxsim" };
        SimOnLink link { dir.path() };
        std::unique_ptr<Console> console;
        std::unique_ptr<WebServer> web;
        QStringList messages; // message boxes the desk would have shown

        // Gives up with false at the first step that fails. The destructor copes with a half-built
        // Desk, since console and web are then simply null.
        bool start(QStringList simArgs)
        {
            const QString folder = dir.path();
            if (!link.start(sim,
                    simArgs << "--alive-interval"
                            << "0"
                            << "--log" << folder + "/sim.log"))
                return false;
            writeSettings(folder, link.settings());
            // The folder has to be set before ConnectDatabase() and before Settings() is read for
            // the link. The operator is added only if the database opened.
            ProgramFolder::set(folder);
            if (!ConnectDatabase() || !OperatorStore(Database::shared()).addOrReset("admin", Password))
                return false;
            setMsgPresenter([this](MsgKind, const QString& text, const QString&) {
                messages << text;
                return MsgResult::Ok;
            });
            console = std::make_unique<Console>(Database::shared());
            console->loadExtensionLists();
            console->link().open(Settings());
            QElapsedTimer t;
            t.start();
            // Written out by hand because the QTRY macros return without a value on failure, which
            // a function returning bool does not allow. qWait() keeps events running, without
            // which the link could not connect.
            while (console->link().state() != LinkState::Connected && t.elapsed() < waitMs(linkMs(10000)))
                QTest::qWait(20);
            web = std::make_unique<WebServer>(console->webLinks());
            QString error;
            // The loop also ends on timeout, so the state is asked again. Port 0 leaves the choice
            // to the system, and the tests get the number from web->port().
            return console->link().state() == LinkState::Connected
                && web->listenOn(QHostAddress::LocalHost, 0, &error);
        }
        ~Desk()
        {
            // The web server goes first because it works on links into the console, and the
            // console goes before the database it was built on. The presenter writes into this
            // object's messages, so it has to be removed before the members are destroyed.
            web.reset();
            console.reset();
            Database::shared().close();
            ProgramFolder::set(QString());
            setMsgPresenter({});
        }
        // Reads the log afresh on each call, so a test can poll it while pbxsim is still writing.
        QStringList sent() const { return simLog(dir.path() + "/sim.log"); }
    };

private slots:
    // Lowers password hashing to libsodium's minimum cost so that logins do not slow the tests. It
    // runs before the first Desk adds an operator, and has no effect on a separate pbxconsole
    // process.
    void initTestCase() { setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

    void acknowledgedClassOfServiceIsStored()
    {
        Desk desk;
        QVERIFY(desk.start({}));
        WebClient web(desk.web->port());
        QCOMPARE(web.login("admin", Password), 200);
        const QString before = levelOf("8012");
        const WebAnswer a = web.send("PUT", "/api/v1/extensions/8012/class", "{\"class\":\"A\",\"level\":5}");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value("message").toString(), QStringLiteral("参数设置成功,谢谢合作"));
        // No polling is needed: the answer is given after the exchange's acknowledgement, and by
        // then the level is stored.
        QCOMPARE(levelOf("8012"), QStringLiteral("5"));
        // If 8012 had been at level 5 already, the check above would prove nothing.
        QVERIFY(before != QLatin1String("5"));
        QTRY_VERIFY_WITH_TIMEOUT(desk.sent().contains(classCommand(false, "8012", 5)), waitMs(5000));
        // Class B, the same path.
        QCOMPARE(
            web.send("PUT", "/api/v1/extensions/8012/class", "{\"class\":\"B\",\"level\":12}").status, 200);
        QCOMPARE(Database::shared().scalar("select levelb from yonghu where usernumber='8012'").toInt(), 12);
        // Nobody at the desk was shown anything.
        QVERIFY2(desk.messages.isEmpty(), qPrintable(desk.messages.join('|')));
        QFile log(desk.dir.filePath("ErrorLog/" + QDate::currentDate().toString(Qt::ISODate) + ".txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log file is GBK, so it is decoded before the search. The entry has to name the
        // operator, the extension, the new level and the outcome.
        QVERIFY(Gbk::decode(log.readAll())
                    .contains(QStringLiteral("网页 admin: 分机8012等级A设为5: 参数设置成功")));
    }

    void unacknowledgedClassOfServiceIsNotStored()
    {
        // Built first because its opening eight hex digits tell pbxsim which commands to leave
        // unanswered. The class B command at the end of the test is acknowledged, so it does not
        // fall under them.
        const QString command = classCommand(false, "8012", 5);
        Desk desk;
        QVERIFY(desk.start({ "--no-ack-for", command.left(8) }));
        WebClient web(desk.web->port());
        QCOMPARE(web.login("admin", Password), 200);
        const QString before = levelOf("8012");

        // A second change while the first waits is turned away at once.
        QNetworkAccessManager first;
        QNetworkRequest request(QUrl(web.base() + "/api/v1/extensions/8012/class"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-CSRF-Token", web.token);
        request.setRawHeader("Cookie", "pbx_session=" + web.sessionCookie());
        QNetworkReply* waiting = first.put(request, QByteArray("{\"level\":5}"));
        // Once pbxsim has logged the command, the first change is certainly waiting for its
        // answer; sent earlier, the second request might find nothing pending.
        QTRY_VERIFY_WITH_TIMEOUT(desk.sent().contains(command), waitMs(linkMs(5000)));
        // A different extension on purpose: one pending change holds up the others, whichever
        // extension they concern.
        const WebAnswer busy = web.send("PUT", "/api/v1/extensions/8013/class", "{\"level\":3}");
        QCOMPARE(busy.status, 409);
        QVERIFY(busy.json.value("error").toString().contains(QStringLiteral("等待交换机应答")));

        QTRY_VERIFY_WITH_TIMEOUT(waiting->isFinished(), waitMs(linkMs(10000)));
        QCOMPARE(waiting->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 504);
        const QJsonObject answer = QJsonDocument::fromJson(waiting->readAll()).object();
        QVERIFY(answer.value("error").toString().contains(QStringLiteral("超时无应答")));
        QVERIFY(answer.value("error").toString().contains(QStringLiteral("参数没有保存")));
        // A setter at the desk keeps an unconfirmed value and marks it; over the web the old level
        // has to stay. The refused change for 8013 is looked for after the whole timeout, so it
        // had ample time to show up in the log if it had been sent.
        QCOMPARE(levelOf("8012"), before);
        QVERIFY(!desk.sent().contains(classCommand(false, "8013", 3)));
        QVERIFY2(desk.messages.isEmpty(), qPrintable(desk.messages.join('|')));
        delete waiting;

        // The wait is over: the next change goes out (and this one is answered).
        const WebAnswer next
            = web.send("PUT", "/api/v1/extensions/8013/class", "{\"class\":\"B\",\"level\":3}");
        QCOMPARE(next.status, 200);
        QCOMPARE(Database::shared().scalar("select levelb from yonghu where usernumber='8013'").toInt(), 3);
    }

    // How long a board change takes from the exchange's message to a
    // logged-in browser: printed, not asserted (the goal is 100 ms).
    void boardChangeReachesTheLiveSocket()
    {
        QTemporaryDir scenarioDir;
        QFile scenario(scenarioDir.filePath("call.txt"));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        // The pause leaves time to log in and open the socket before the call starts; the changes
        // of one short call then supply the samples.
        scenario.write("wait 1500\noutgoing port=6 trunk=4 digits=0215 talk=1s\n");
        scenario.close();
        Desk desk;
        QVERIFY(desk.start({ "--scenario", scenario.fileName() }));
        WebClient web(desk.web->port());
        QCOMPARE(web.login("admin", Password), 200);
        QElapsedTimer clock;
        clock.start();
        qint64 lastMessage = -1;
        // Remembers when the exchange last sent something; -1 means not yet. Both time stamps come
        // from the same clock in the same process, so their difference is the time taken by
        // console, web server and socket.
        connect(&desk.console->link(), &PbxLink::messageReceived, this,
            [&] { lastMessage = clock.nsecsElapsed(); });
        QList<qint64> latencies;
        QNetworkRequest handshake(QUrl(QString("ws://127.0.0.1:%1/api/v1/live").arg(desk.web->port())));
        handshake.setRawHeader("Cookie", "pbx_session=" + web.sessionCookie());
        QWebSocket live;
        connect(&live, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            // Messages of type "board" are left out, as is anything that arrives before the first
            // exchange message, for which there is no starting time.
            if (m.value("type") != QLatin1String("board") && lastMessage >= 0)
                latencies << clock.nsecsElapsed() - lastMessage;
        });
        live.open(handshake);
        QTRY_VERIFY_WITH_TIMEOUT(latencies.size() >= 4, waitMs(linkMs(15000)));
        // Sorting puts the median in the middle and the worst case last; with four samples, index
        // 2 is the upper of the two middle ones. Nanoseconds divided by 1e6 give milliseconds, so
        // 2500000 prints as 2.50.
        std::sort(latencies.begin(), latencies.end());
        qInfo("exchange message to live socket over %lld changes: median %.2f ms, worst %.2f ms",
            qlonglong(latencies.size()), latencies.at(latencies.size() / 2) / 1e6, latencies.last() / 1e6);
    }

    // The headless console as a hotel runs it: the board's changes reach a
    // logged-in browser over the live socket, the records over the API.
    void headlessConsoleServesTheBoardAndTheRecords()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        QFile scenario(folder + "/calls.txt");
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        // pbxsim starts well before the console, so the scenario first waits for a command from
        // the console and then another 1.5 seconds, during which the test logs in and opens the
        // socket. A call played earlier would go unseen.
        scenario.write("waitfor EE230B75100CEB timeout=20000\n"
                       "wait 1500\n"
                       "outgoing port=5 trunk=3 digits=0215 talk=1s\n"
                       "record ea62 port=5 minutes=2 digits=02155510 end=2024-03-01T10:20\n");
        scenario.close();
        RunningProcess sim("pbxsim");
        SimOnLink link(folder);
        QVERIFY(link.start(sim, { "--scenario", scenario.fileName(), "--alive-interval", "300" }));
        const quint16 port = freePort();
        writeSettings(folder, link.settings() + QString("[网页]\n启用=开\n端口=%1\n").arg(port));

        QProcess add;
        // A separate run of the program adds the operator, reading the password from standard
        // input; closing the channel marks its end. It has to finish before the headless console
        // starts, so that the login below finds the account.
        add.start(binDir() + "/pbxconsole", { "--data-dir", folder, "--add-operator", "admin" });
        QVERIFY(add.waitForStarted());
        add.write(Password.toUtf8() + "\n");
        add.closeWriteChannel();
        QVERIFY(add.waitForFinished(waitMs(20000)));
        QCOMPARE(add.exitCode(), 0);

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--data-dir", folder }));
        // The address is the last word of the line. Waiting for it also ensures that the server is
        // listening before the client tries to log in.
        QCOMPARE(console.waitForLine("网页服务已启动").section(' ', -1),
            QString("http://127.0.0.1:%1/").arg(port));

        WebClient web(port);
        QCOMPARE(web.login("admin", Password), 200);
        QNetworkRequest handshake(QUrl(QString("ws://127.0.0.1:%1/api/v1/live").arg(port)));
        handshake.setRawHeader("Cookie", "pbx_session=" + web.sessionCookie());
        QWebSocket live;
        // The call lasts about a second and the caption changes as it goes on, so captions are
        // collected and the busy flag, once set, stays set. Looking at the latest state alone
        // could miss both.
        QStringList captions;
        bool extensionBusy = false;
        connect(&live, &QWebSocket::textMessageReceived, this, [&](const QString& text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            if (m.value("type") == QLatin1String("button"))
                captions << m.value("caption").toString();
            if (m.value("type") == QLatin1String("extension") && m.value("port").toInt() == 5
                && m.value("busy").toBool())
                extensionBusy = true;
        });
        live.open(handshake);
        QTRY_VERIFY_WITH_TIMEOUT(
            !captions.filter(QStringLiteral("8005-出外线")).isEmpty(), waitMs(linkMs(20000)));
        // Not polled: the extension's busy message must have arrived by the time the outside-line
        // caption has.
        QVERIFY(extensionBusy);

        // The record follows the call and takes a while to be stored, so each attempt asks the API
        // again until exactly one record is counted for 8005.
        QTRY_COMPARE_WITH_TIMEOUT(
            web.get("/api/v1/records?extension=8005").json.value("count").toInt(), 1, waitMs(linkMs(10000)));
        const QJsonObject record
            = web.get("/api/v1/records?extension=8005").json.value("records").toArray().at(0).toObject();
        QCOMPARE(record.value("calledno").toString(), QStringLiteral("02155510"));
        // The exchange sends no year: the console supplies it.
        QVERIFY(record.value("endtime").toString().endsWith(QStringLiteral("-03-01 10:20:00")));

        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestE2eWeb)
#include "test_e2e_web.moc"
