#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "testtime.h"
#include "windowtest.h"

#include "admin/session.h"
#include "app/console.h"
#include "billing/windows/frmhuadan.h"
#include "core/ui/frmprograss.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <atomic>

using namespace pbx;

namespace {

// An exchange on loopback, on a thread of its own so that it goes on polling
// whatever the console's thread does: "EA60" every 100 ms, counting the
// answers ("EE67"), also separately while `watching` is set; sendRecord()
// sends one call record (EA62 from port 12, digits 86055519, one minute).
class PollingExchange : public QObject {
public:
    std::atomic<bool> watching { false };
    std::atomic<int> polls { 0 };
    std::atomic<int> answers { 0 };
    std::atomic<int> answersWatched { 0 };
    std::atomic<quint16> port { 0 };

    void begin()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server->nextPendingConnection();
            connect(m_peer, &QTcpSocket::readyRead, this, [this] {
                m_received += m_peer->readAll();
                const int seen = int(m_received.count(QByteArray::fromHex("EE67EB")));
                const int added = seen - answers;
                answers = seen;
                if (watching)
                    answersWatched += added;
            });
            m_peer->write(QByteArray::fromHex("EA5FEB"));
            m_poll->start();
        });
        m_poll = new QTimer(this);
        m_poll->setInterval(100);
        connect(m_poll, &QTimer::timeout, this, [this] {
            ++polls;
            m_peer->write(QByteArray::fromHex("EA60EB"));
        });
        port = m_server->serverPort();
    }
    void sendRecord() { m_peer->write(QByteArray::fromHex("EA620C00010301102086A55519E0000000EB")); }

private:
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_peer = nullptr;
    QTimer* m_poll = nullptr;
    QByteArray m_received;
};

struct ExchangeOnThread {
    QThread thread;
    PollingExchange exchange;

    ExchangeOnThread()
    {
        exchange.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &exchange, [this] { exchange.begin(); }, Qt::BlockingQueuedConnection);
    }
    ~ExchangeOnThread()
    {
        QMetaObject::invokeMethod(
            &exchange, [this] { qDeleteAll(exchange.children()); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// rows call records, a minute apart from 2024-01-01 on, spread over 256 extensions.
bool fill(Database& db, int rows)
{
    if (db.isSqlite())
        return db.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, calledno, "
                           "handlefee, addr, usetime, "
                           "flag, zhanghao) SELECT 8001 + i % 256, datetime('2024-01-01', '+' || i || ' "
                           "minutes'), 3, 0.5, 1.5, "
                           "'010' || i, 1, '北京', 60, 3, 0 FROM n")
                .arg(rows));
    // The server's trunk-occupancy trigger counts the call of each record it
    // is given and marks its quarters: the records come in without it (the
    // settlement never reads those figures, and no figure is looked at here).
    return db.exec(QStringLiteral("ALTER TABLE huadan DISABLE TRIGGER huadan_trunk"))
        && db.exec(QStringLiteral("INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, "
                                  "calledno, handlefee, addr, usetime, "
                                  "flag, zhanghao) SELECT (8001 + i % 256)::text, to_char(timestamp "
                                  "'2024-01-01' + i * interval '1 minute', "
                                  "'YYYY-MM-DD HH24:MI:SS'), 3, 0.5, 1.5, '010' || i, 1, '北京', 60, 3, 0 "
                                  "FROM generate_series(1, %1) AS i")
                       .arg(rows))
        && db.exec(QStringLiteral("ALTER TABLE huadan ENABLE TRIGGER huadan_trunk"));
}

} // namespace

// A large settlement from the call-record window while the exchange polls
// the console and sends a call record: the polls are answered while it
// runs, and the record, held back meanwhile, is stored right after it (not
// settled: it came after the records the question counted).
class TestSettlePolls : public QObject {
    Q_OBJECT

private slots:
    void pollsAnsweredAndRecordStoredDuringASettlement()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        // Enough for the settlement to last well over a few polls on each
        // engine (the server takes longer per record).
        const int rows = tmp.db().isSqlite() ? 200000 : 60000;
        QVERIFY(fill(tmp.db(), rows));

        ExchangeOnThread peer;
        PollingExchange& exchange = peer.exchange;
        pointLinkAtLoopback(exchange.port);
        Console console(tmp.db());
        QVERIFY(console.start());
        QTRY_VERIFY_WITH_TIMEOUT(exchange.answers > 0, waitMs(5000));

        // A grid of the shared connection with rows not all read yet, as the
        // main window's record grids are: on SQLite its statement stays open
        // and would keep the connection reading the records as they were.
        QSqlQueryModel listed;
        listed.setQuery(QSqlQuery(
            QStringLiteral("SELECT calling, endtime FROM huadan ORDER BY endtime"), tmp.db().connection()));
        QTableView grid;
        grid.setModel(&listed);
        grid.show();
        QVERIFY(listed.canFetchMore() || !tmp.db().isSqlite());

        LoginState::current().set(QStringLiteral("admin"), QStringLiteral("admin"), QVariant());
        BoxLog boxes;
        auto* window = new Tfrmhuadan;
        window->show();
        window->findChild<QDateEdit*>("rzdtmpckrOuuDateBof")->setDate(QDate(2023, 12, 31));
        window->findChild<QDateEdit*>("rzdtmpckrOuuDateEof")->setDate(QDate(2030, 1, 1));

        // Once the settlement runs and a few polls were answered meanwhile,
        // the exchange reports a call.
        bool settling = false;
        bool sent = false;
        int answeredBeforeRecord = 0;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto* progress = qobject_cast<TfrmPrograss*>(QApplication::activeModalWidget());
            auto* label = progress ? progress->findChild<QLabel*>("Label1") : nullptr;
            if (!label || !label->text().startsWith(QStringLiteral("正在结算"))) {
                return;
            }
            if (!settling) {
                settling = true;
                exchange.watching = true;
            }
            if (!sent && exchange.answersWatched >= 3) {
                sent = true;
                answeredBeforeRecord = exchange.answersWatched;
                QMetaObject::invokeMethod(&exchange, [&exchange] { exchange.sendRecord(); });
            }
        });
        watch.start();
        QTest::mouseClick(window->findChild<QPushButton*>("rzbtbtn1"), Qt::LeftButton);
        watch.stop();
        exchange.watching = false;

        QVERIFY(settling);
        QVERIFY2(sent, "the settlement ended before three polls were answered during it");
        QVERIFY(answeredBeforeRecord >= 3);
        QCOMPARE(boxes.shown.size(), 1); // the question, and no failure after it
        QCOMPARE(boxes.shown.first().kind, MsgKind::NoYes);
        QCOMPARE(tmp.db().scalar("SELECT count(*) FROM huadan_settled").toInt(), rows);
        // The record is stored, not settled, and the answers held behind it
        // went out: every poll is answered again.
        QTRY_COMPARE_WITH_TIMEOUT(tmp.db().scalar("SELECT count(*) FROM huadan").toInt(), 1, waitMs(5000));
        QCOMPARE(tmp.db().scalar("SELECT calledno FROM huadan").toString(), QStringLiteral("86055519"));
        QTRY_VERIFY_WITH_TIMEOUT(exchange.answers >= exchange.polls - 1, waitMs(5000));

        delete window;
        LoginState::current().clear();
        console.shutdown();
    }
};

QTEST_MAIN(TestSettlePolls)
#include "test_settlepolls.moc"
