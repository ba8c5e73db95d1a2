#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "msgrecorder.h"
#include "testtime.h"

#include "export/ui/exportgrid.h"
#include "app/console.h"
#include "monitor/ui/sqlgridmodel.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

using namespace pbx;

namespace {

// An exchange on loopback, on a thread of its own so that it goes on polling
// whatever the console's thread does: "EA60" every 100 ms, counting the
// answers ("EE67") that come back. While `exporting` is set, it also counts
// the polls it sends and the answers it gets.
class PollingExchange : public QObject
{
public:
    std::atomic<bool> exporting{false};
    std::atomic<int> answers{0};
    std::atomic<int> pollsDuringExport{0};
    std::atomic<int> answersDuringExport{0};
    std::atomic<quint16> port{0};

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
                if (exporting)
                    answersDuringExport += added;
            });
            m_peer->write(QByteArray::fromHex("EA5FEB"));
            m_poll->start();
        });
        m_poll = new QTimer(this);
        m_poll->setInterval(100);
        connect(m_poll, &QTimer::timeout, this, [this] {
            if (exporting)
                ++pollsDuringExport;
            m_peer->write(QByteArray::fromHex("EA60EB"));
        });
        port = m_server->serverPort();
    }

private:
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_peer = nullptr;
    QTimer *m_poll = nullptr;
    QByteArray m_received;
};

// The exchange on its thread, ended again however the test ends.
struct ExchangeOnThread
{
    QThread thread;
    PollingExchange exchange;

    ExchangeOnThread()
    {
        exchange.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&exchange, [this] { exchange.begin(); }, Qt::BlockingQueuedConnection);
    }
    ~ExchangeOnThread()
    {
        QMetaObject::invokeMethod(&exchange, [this] { qDeleteAll(exchange.children()); },
                                  Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

} // namespace

// A large export runs while the exchange polls the console: the polls are
// still answered during the export, not after it.
class TestExportPolls : public QObject
{
    Q_OBJECT

private slots:
    void pollsAnsweredWhileAnExportRuns()
    {
        constexpr int rows = 150000;
        TempDb tmp;
        QVERIFY(tmp.opened);
        QVERIFY(tmp.db().exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO laidian (ldlx, calling, callendo, talktime) "
            "SELECT CASE i % 3 WHEN 0 THEN '未接来电' ELSE '已接来电' END, '0731' || (84000000 + i), "
            "8000 + i % 256, datetime('2024-01-01', '+' || i || ' minutes') FROM n").arg(rows)));

        ExchangeOnThread peer;
        PollingExchange &exchange = peer.exchange;
        pointLinkAtLoopback(exchange.port);

        Console console(tmp.db());
        QVERIFY(console.start());
        QTRY_VERIFY_WITH_TIMEOUT(exchange.answers > 0, waitMs(5000));

        // The caller-log grid over every logged call, as a search shows it.
        SqlGridModel model(tmp.db());
        QVERIFY(model.load(QStringLiteral("select ldlx, calling, callendo, talktime from laidian")));
        QTableView view;
        view.setModel(&model);
        MsgRecorder messages;
        const QString file = tmp.file(QStringLiteral("calls.xlsx"));

        exchange.exporting = true;
        const bool exported = ExportGridToExcel(&view, file);
        exchange.exporting = false;

        QVERIFY(exported);
        QCOMPARE(messages.shown.value(0).kind, MsgKind::Info);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(4), QByteArray("PK\x03\x04"));
        // The export lasted several polls, and they were answered as they came.
        const int polls = exchange.pollsDuringExport;
        const int answered = exchange.answersDuringExport;
        QVERIFY2(polls >= 3, qPrintable(QStringLiteral("only %1 polls during the export").arg(polls)));
        QVERIFY2(answered >= polls - 1,
                 qPrintable(QStringLiteral("%1 of %2 polls answered during the export").arg(answered).arg(polls)));

        console.shutdown();
    }
};

QTEST_MAIN(TestExportPolls)
#include "test_exportpolls.moc"
