#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "link/tcptransport.h"
#include "loopbackexchange.h"

#include "linktestsupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace pbx;

// The exchange's network module is a QTcpServer on the loopback interface.
class TestTcpLink : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<LinkTestFolder>();
        m_received.clear();
        m_server = std::make_unique<QTcpServer>();
        QVERIFY(m_server->listen(QHostAddress::LocalHost));
        m_port = m_server->serverPort();
        Settings s;
        pointLinkAtLoopback(m_port);
        m_link = std::make_unique<PbxLink>();
        m_link->attach(m_dispatcher);
        m_states = std::make_unique<QSignalSpy>(m_link.get(), &PbxLink::stateChanged);
        m_link->open(s);
        QCOMPARE(m_link->mode(), LinkMode::Network);
        QCOMPARE(m_link->statusText(), QStringLiteral("通讯模式［网络联接］127.0.0.1"));
    }
    void cleanup()
    {
        m_link.reset();
        m_peer = nullptr;
        m_server.reset();
        m_states.reset();
        m_folder.reset();
    }

    void sessionWithDropAndReconnect()
    {
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        QCOMPARE(states(), (QList<LinkState>{LinkState::Connecting, LinkState::Connected}));

        // Messages come in whatever blocks the network makes of them; the
        // poll is answered on the same connection.
        QSignalSpy messages(m_link.get(), &PbxLink::messageReceived);
        QSignalSpy blocks(m_link.get(), &PbxLink::bytesReceived);
        m_peer->write(QByteArray::fromHex("EA10"));
        QTRY_COMPARE(blocks.count(), 1);
        QCOMPARE(messages.count(), 0);
        m_peer->write(QByteArray::fromHex("05EBEA60EBEA13"));
        QTRY_COMPARE(messages.count(), 2);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("EA1005EB"));
        QCOMPARE(messages[1][0].toString(), QStringLiteral("EA60EB"));
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE67EB"));

        // The exchange drops the line and is unreachable for a while: the
        // link shows closed and sends go nowhere.
        m_server->close();
        m_peer->disconnectFromHost();
        QTRY_VERIFY(states().contains(LinkState::Closed));
        m_received.clear();
        QVERIFY(m_link->SendHex(QStringLiteral("EE64EB")));

        // Back again: the link finds it by itself. The half message cut off
        // by the drop is not glued to the first message of the new stream.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, m_port));
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        QVERIFY(m_link->SendHex(QStringLiteral("EE67EB")));
        m_peer->write(QByteArray::fromHex("EA1206EB"));
        QTRY_COMPARE(messages.count(), 3);
        QCOMPARE(messages[2][0].toString(), QStringLiteral("EA1206EB"));
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE67EB"));

        const QList<LinkState> seen = states();
        const QList<LinkState> tail{LinkState::Connected, LinkState::Closed, LinkState::Connecting};
        QVERIFY(std::search(seen.begin(), seen.end(), tail.begin(), tail.end()) != seen.end());
        QCOMPARE(seen.last(), LinkState::Connected);
        QVERIFY(m_folder->boxes.isEmpty());
    }

    // Each failed attempt doubles the wait up to the longest one; a
    // connection starts again from the first.
    void retryWaitGrows()
    {
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        TcpTransport *tcp = m_link->tcpTransport();
        tcp->setRetryDelays(10, 40);
        m_server->close();
        m_peer->abort();
        QList<int> waits;
        QObject scope; // the lambda below must not outlive this function
        connect(tcp, &Transport::stateChanged, &scope, [&](LinkState s) {
            if (s == LinkState::Closed)
                waits.append(tcp->nextRetryDelay());
        });
        QTRY_VERIFY(waits.size() >= 4);
        QCOMPARE(waits.mid(0, 4), (QList<int>{20, 40, 40, 40}));

        QVERIFY(m_server->listen(QHostAddress::LocalHost, m_port));
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        QCOMPARE(tcp->nextRetryDelay(), 10);
    }

    void closeSendsLastCommandAndStopsRetrying()
    {
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        m_link->SendHex(QStringLiteral("EE230B75A1000CEB"));
        m_link->close();
        QCOMPARE(m_link->state(), LinkState::Closed);
        QCOMPARE(states().last(), LinkState::Closed);
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE230B75A1000CEB"));
        m_received.clear();
        QVERIFY(m_link->SendHex(QStringLiteral("EE64EB")));
        // Well past the first retry wait: no new attempt, nothing sent.
        QTest::qWait(1500);
        QVERIFY(!m_server->hasPendingConnections());
        QVERIFY(m_received.isEmpty());
    }

private:
    // Waits with the event loop running, so the link can retry meanwhile.
    bool acceptPeer()
    {
        if (!QTest::qWaitFor([this] { return m_server->hasPendingConnections(); }, 20000))
            return false;
        m_peer = m_server->nextPendingConnection();
        connect(m_peer, &QTcpSocket::readyRead, this, [this, peer = m_peer] { m_received += peer->readAll(); });
        return true;
    }
    QList<LinkState> states() const
    {
        QList<LinkState> out;
        for (const QList<QVariant> &args : *m_states)
            out.append(args.at(0).value<LinkState>());
        return out;
    }

    std::unique_ptr<LinkTestFolder> m_folder;
    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    Dispatcher m_dispatcher;
    std::unique_ptr<PbxLink> m_link;
    std::unique_ptr<QSignalSpy> m_states;
    QTcpSocket *m_peer = nullptr; // owned by the server
    QByteArray m_received;        // everything the exchange's end has read
};

QTEST_GUILESS_MAIN(TestTcpLink)
#include "test_tcp_link.moc"
