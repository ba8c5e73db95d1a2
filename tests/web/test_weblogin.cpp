#include "webclient.h"
#include "webfixture.h"

#include "../loopbackexchange.h"
#include "admin/passwordhash.h"
#include "web/weblogin.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sodium.h>

#include <atomic>

using namespace pbx;

namespace {
// A password check that waits for the test to let it go (or ten seconds,
// so that a check run on the console's own thread fails the test instead of
// hanging it), then checks as the console does. Notes whether each check
// had a row to check against.
struct HeldCheck {
    QSemaphore started;
    QSemaphore go;
    QMutex mutex;
    QList<bool> hadRow;

    WebLogin::PasswordCheck check()
    {
        return [this](const std::optional<QString>& stored, const QString& typed, QString* newHash) {
            {
                QMutexLocker lock(&mutex);
                hadRow << stored.has_value();
            }
            started.release();
            go.tryAcquire(1, 10000);
            return checkLoginPassword(stored, typed, newHash);
        };
    }
};

using Kind = WebLogin::Verdict::Kind;
} // namespace

// The login's password check runs beside the console's thread: the exchange
// is answered meanwhile. Logins sent together wait their turn and count the
// failures before them, and there is a limit to how many may wait.
class TestWebLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

    void theExchangeIsAnsweredWhileAPasswordIsChecked()
    {
        WebFixture f;
        QVERIFY(f.ready());
        QTcpServer exchange;
        QVERIFY(exchange.listen(QHostAddress::LocalHost));
        pointLinkAtLoopback(exchange.serverPort());
        f.link.attach(f.dispatcher);
        f.link.open(Settings());
        QTRY_VERIFY_WITH_TIMEOUT(exchange.hasPendingConnections(), waitMs(5000));
        QTcpSocket* peer = exchange.nextPendingConnection();
        QByteArray received;
        const QByteArray pollAnswer = QByteArray::fromHex("EE67EB");

        HeldCheck held;
        f.server->api().logins().setPasswordCheck(held.check());
        QNetworkAccessManager nam;
        const auto postLogin = [&nam, &f](const QString& name, const QString& password) {
            QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/login").arg(f.port)));
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            return nam.post(r,
                QJsonDocument(QJsonObject { { "name", name }, { "password", password } })
                    .toJson(QJsonDocument::Compact));
        };

        // A known name and one nobody has: both wait for the hash while the
        // console answers the exchange's poll.
        const struct {
            QString name;
            QString password;
            int status;
            bool hadRow;
        } logins[] = { { Admin, AdminPassword, 200, true },
            { QStringLiteral("nobody"), AdminPassword, 401, false } };
        for (const auto& login : logins) {
            QNetworkReply* reply = postLogin(login.name, login.password);
            QTRY_VERIFY_WITH_TIMEOUT(held.started.available() > 0, waitMs(5000));
            held.started.acquire();
            peer->write(QByteArray::fromHex("EA60EB"));
            QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).contains(pollAnswer), waitMs(5000));
            received.clear();
            QVERIFY(!reply->isFinished());
            held.go.release();
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), waitMs(5000));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), login.status);
            QCOMPARE(held.hadRow.last(), login.hadRow);
            reply->deleteLater();
        }
        f.link.close();
    }

    void loginsSentTogetherWaitTheirTurn()
    {
        WebFixture f;
        QVERIFY(f.ready());
        WebLogin& logins = f.server->api().logins();
        const QString address = QStringLiteral("192.0.2.1");
        QList<Kind> got;
        const auto note = [&got](const WebLogin::Verdict& v) { got << v.kind; };
        for (int i = 0; i < WebSessions::MaxFailures - 2; ++i)
            logins.check(Admin, QStringLiteral("guess"), address, note);
        QTRY_COMPARE(got.size(), WebSessions::MaxFailures - 2);
        QVERIFY(std::all_of(got.begin(), got.end(), [](Kind k) { return k == Kind::WrongPassword; }));
        got.clear();

        HeldCheck held;
        logins.setPasswordCheck(held.check());
        // Six at once from the address: one is checked, three wait, two are
        // turned away. Of the four, two more failures pause the name, and
        // the last two are refused when their turn comes, unchecked.
        for (int i = 0; i < 6; ++i)
            logins.check(Admin, QStringLiteral("guess"), address, note);
        QCOMPARE(logins.waiting(), WebLogin::MaxWaitingPerAddress);
        QCOMPARE(got, (QList<Kind> { Kind::TooMany, Kind::TooMany }));
        // Other addresses fill the queue up to its limit; then even a new
        // address waits for nobody.
        for (int i = 0; logins.waiting() < WebLogin::MaxWaiting; ++i)
            logins.check(Admin, AdminPassword,
                QStringLiteral("203.0.113.%1").arg(i / WebLogin::MaxWaitingPerAddress), note);
        logins.check(Admin, AdminPassword, QStringLiteral("198.51.100.1"), note);
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.last(), Kind::Busy);

        held.go.release(100);
        QTRY_COMPARE(logins.waiting(), 0);
        QCOMPARE(got.mid(3, 4),
            (QList<Kind> { Kind::WrongPassword, Kind::WrongPassword, Kind::Paused, Kind::Paused }));
        QCOMPARE(held.started.available(), 2 + WebLogin::MaxWaiting - WebLogin::MaxWaitingPerAddress);
        // The others were checked: the right password, from other addresses.
        QVERIFY(std::all_of(got.begin() + 7, got.end(), [](Kind k) { return k == Kind::Ok; }));
        QCOMPARE(f.server->api().sessions().pauseLeft(Admin, address), WebSessions::PauseSeconds);
    }

    // A row still in plain text logs in over the web and keeps the hash.
    void plainRowIsHashedAtItsFirstLogin()
    {
        WebFixture f;
        QVERIFY(f.ready());
        QVERIFY(
            f.tmp.db().exec(QStringLiteral("insert into \"operator\" (\"name\", \"password\") values (?, ?)"),
                { "前台", "desk 1" }));
        WebClient web(f.port);
        QCOMPARE(web.login(QStringLiteral("前台"), QStringLiteral("desk")), 401);
        QCOMPARE(web.login(QStringLiteral("前台"), QStringLiteral("desk 1")), 200);
        const QString stored
            = f.tmp.db()
                  .scalar(
                      QStringLiteral("select \"password\" from \"operator\" where \"name\" = ?"), { "前台" })
                  .toString();
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(web.login(QStringLiteral("前台"), QStringLiteral("desk 1")), 200);
    }
};

QTEST_GUILESS_MAIN(TestWebLogin)
#include "test_weblogin.moc"
