/*
 * Each case writes settings first and then starts a server over a fresh temporary database, either
 * a WebServer built directly or one owned by a Console. The settings file is the state they share:
 * values go in through web() or a Settings setter before start() is called. The direct cases look
 * at the result of start() and at its error text or URL, then talk to the running server over real
 * sockets with WebClient.
 */
#include "db/tempdb.h"
#include "webclient.h"

#include "admin/operators.h"
#include "admin/passwordhash.h"
#include "app/console.h"
#include "core/ini.h"
#include "core/settings.h"
#include "web/webserver.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <sodium.h>

using namespace pbx;

// The web server as the settings start it: the reasons it cannot, HTTPS with
// a certificate and key, and the console starting it only when switched on.
class TestWebStart : public QObject {
    Q_OBJECT

    static void web(const QString& key, const QString& value)
    {
        // QVERIFY returns from this helper alone: a failed write marks the test as failed, but the
        // calling test runs on.
        QVERIFY(WriteIni(Settings().file(), QStringLiteral("网页"), key, value));
    }
    // A self-signed certificate for 127.0.0.1 and its key, made by openssl.
    static bool makeCertificate(const QString& cert, const QString& key)
    {
        QProcess openssl;
        // -nodes leaves the key without a passphrase, so the server can load it unattended.
        openssl.start("openssl",
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "2",
                "-keyout", key, "-out", cert });
        // A missing openssl program also ends here as false, because a process that never started
        // cannot finish.
        return openssl.waitForFinished(waitMs(30000)) && openssl.exitCode() == 0;
    }

private slots:
    // The lowest libsodium costs keep password hashing quick in these tests.
    void initTestCase() { setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

    void refusedSettingsSayWhy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("portTaken");
        QTest::addColumn<QString>("error");
        // The expected text is only a part of the message and stops before the port, which the
        // system picks anew on each run.
        QTest::newRow("port taken") << "127.0.0.1"
                                    << ""
                                    << "" << true << "无法在127.0.0.1:";
        QTest::newRow("bad address") << "front-desk"
                                     << ""
                                     << "" << false << "网页地址无效: front-desk";
        QTest::newRow("certificate without key") << "127.0.0.1"
                                                 << "web.crt"
                                                 << "" << false << "要一起设置";
        QTest::newRow("missing certificate") << "127.0.0.1"
                                             << "none.crt"
                                             << "web.key" << false << "无法读取网页证书";
        // The certificate stands in as the key: the file exists and can be read, so the refusal
        // has to come from its content.
        QTest::newRow("key no key") << "127.0.0.1"
                                    << "web.crt"
                                    << "web.crt" << false << "网页私钥无效";
    }
    void refusedSettingsSayWhy()
    {
        QFETCH(QString, address);
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        QFETCH(bool, portTaken);
        QFETCH(QString, error);
        TempDb tmp;
        QVERIFY(tmp.opened);
        QVERIFY(makeCertificate(tmp.file("web.crt"), tmp.file("web.key")));
        QTcpServer taken;
        // Stays open until the test ends, so its port is still occupied when the server tries to
        // bind it.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        web("地址", address);
        // Port 0 lets the system choose, so in the other rows no occupied port can hide the
        // refusal being tested.
        web("端口", QString::number(portTaken ? taken.serverPort() : 0));
        // An empty column stays an empty setting instead of becoming a path, which is what leaves
        // the key unset in the row without one.
        web("证书", certificate.isEmpty() ? QString() : tmp.file(certificate));
        web("私钥", key.isEmpty() ? QString() : tmp.file(key));
        Board board;
        Dispatcher dispatcher;
        PbxLink link;
        WebServer server(WebLinks { tmp.db(), board, dispatcher, link });
        QString why;
        QVERIFY(!server.start(Settings(), &why));
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    void httpsWithCertificateAndKey()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QVERIFY(makeCertificate(tmp.file("web.crt"), tmp.file("web.key")));
        QVERIFY(OperatorStore(tmp.db()).addOrReset("admin", "pw-1"));
        // The settings need a number before the server starts, so a probe takes a free port and is
        // closed again to let the server bind it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        web("端口", QString::number(port));
        web("证书", tmp.file("web.crt"));
        web("私钥", tmp.file("web.key"));
        Board board;
        Dispatcher dispatcher;
        PbxLink link;
        WebServer server(WebLinks { tmp.db(), board, dispatcher, link });
        QString why;
        QVERIFY2(server.start(Settings(), &why), qPrintable(why));
        QCOMPARE(server.url(), QString("https://127.0.0.1:%1/").arg(port));

        WebClient https(port, true);
        const WebAnswer login
            = https.post("/api/v1/login", QJsonObject { { "name", "admin" }, { "password", "pw-1" } });
        QCOMPARE(login.status, 200);
        QVERIFY(login.header("Set-Cookie").contains("; Secure"));
        // post() keeps no token as login() does, but returns the headers checked above. The GET
        // below gets in by the session cookie in the client's jar, since send() adds the token
        // only to other methods.
        https.token = login.json.value("csrfToken").toString().toLatin1();
        QCOMPARE(https.get("/api/v1/board").status, 200);
        // Plain HTTP gets no answer from a TLS port.
        WebClient plain(port);
        // Status 0 means that the reply carried no HTTP status at all.
        QCOMPARE(plain.get("/api/v1/session").status, 0);
    }

    void consoleStartsItWhenSwitchedOn()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QTcpServer exchange; // never answers: the link stays connecting
        QVERIFY(exchange.listen(QHostAddress::LocalHost, 0));
        Settings settings;
        QVERIFY(settings.setSerialPort("99"));
        QVERIFY(settings.setNetworkAddress("127.0.0.1"));
        QVERIFY(settings.setNetworkPort(exchange.serverPort()));
        {
            // The inner block destroys this console before the second one is made on the same
            // database.
            Console console(tmp.db());
            QVERIFY(console.start());
            QVERIFY(!console.webServer()); // off by default
        }
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QVERIFY(settings.setWebEnabled(true));
        QVERIFY(settings.setWebPort(port));
        Console console(tmp.db());
        // The spy must exist before start(), which sends the message read below.
        QSignalSpy status(&console, &Console::statusMessage);
        QVERIFY(console.start());
        QVERIFY(console.webServer());
        QCOMPARE(console.webServer()->port(), port);
        QCOMPARE(status.at(0).at(0).toString(), QString("网页服务已启动: http://127.0.0.1:%1/").arg(port));
        WebClient client(port);
        // Without a login the board is refused, and the 401 itself shows that the server is
        // answering.
        QCOMPARE(client.get("/api/v1/board").status, 401);
    }
};

QTEST_GUILESS_MAIN(TestWebStart)
#include "test_webstart.moc"
