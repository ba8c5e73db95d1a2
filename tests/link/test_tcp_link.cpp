#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "link/tcptransport.h"
#include "loopbackexchange.h"

#include "linktestsupport.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
        // link shows closed and holds what is given meanwhile.
        m_server->close();
        m_peer->disconnectFromHost();
        QTRY_VERIFY(states().contains(LinkState::Closed));
        m_received.clear();
        QCOMPARE(m_link->SendHex(QStringLiteral("EE64EB")), SendResult::Queued);

        // Back again: the link finds it by itself and sends what it held. The
        // half message cut off by the drop is not glued to the first message
        // of the new stream.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, m_port));
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        QCOMPARE(m_link->SendHex(QStringLiteral("EE67EB")), SendResult::Sent);
        m_peer->write(QByteArray::fromHex("EA1206EB"));
        QTRY_COMPARE(messages.count(), 3);
        QCOMPARE(messages[2][0].toString(), QStringLiteral("EA1206EB"));
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE64EB" "EE67EB"));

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
        QCOMPARE(m_link->SendHex(QStringLiteral("EE64EB")), SendResult::Dropped);
        // Well past the first retry wait: no new attempt, nothing sent.
        QTest::qWait(1500);
        QVERIFY(!m_server->hasPendingConnections());
        QVERIFY(m_received.isEmpty());
    }

    // Commands given while the link is down wait, in their order and up to
    // the bound, and follow what is sent on the connect itself.
    void heldWhileDownSentOnConnect()
    {
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        m_link->tcpTransport()->setRetryDelays(10, 40);
        m_link->setBacklogLimit(3);
        QObject scope;
        connect(m_link.get(), &PbxLink::stateChanged, &scope, [this](LinkState s) {
            if (s == LinkState::Connected)
                QCOMPARE(m_link->SendHex(QStringLiteral("EE63EB")), SendResult::Sent);
        });
        m_server->close();
        m_peer->abort();
        QTRY_VERIFY(m_link->state() != LinkState::Connected);

        for (const char *command : {"EE2101EB", "EE2102EB", "EE2103EB", "EE2104EB"})
            QCOMPARE(m_link->SendHex(QLatin1String(command)), SendResult::Queued);
        QCOMPARE(m_link->backlogSize(), 3);
        QCOMPARE(m_folder->errorLogLines().size(), 1); // the oldest went, once

        QVERIFY(m_server->listen(QHostAddress::LocalHost, m_port));
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_received, QByteArray::fromHex("EE63EB" "EE2102EB" "EE2103EB" "EE2104EB"));
        QCOMPARE(m_link->backlogSize(), 0);
        QCOMPARE(m_folder->errorLogLines().size(), 1);

        // Closed for good while down: what waits cannot go anywhere; say so.
        m_server->close();
        m_peer->abort();
        QTRY_VERIFY(m_link->state() != LinkState::Connected);
        QCOMPARE(m_link->SendHex(QStringLiteral("EE230B75A1000CEB")), SendResult::Queued);
        m_link->close();
        QCOMPARE(m_link->backlogSize(), 0);
        QCOMPARE(m_folder->errorLogLines().size(), 2);
        QCOMPARE(m_link->SendHex(QStringLiteral("EE64EB")), SendResult::Dropped);
    }

    // A peer that accepts and then never says a word is taken for dead: the
    // link drops it and connects again.
    void silentPeerIsDropped()
    {
        m_link->tcpTransport()->setRetryDelays(10, 40);
        m_link->tcpTransport()->setSilenceTimeout(300);
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        QPointer<QTcpSocket> first = m_peer;
        QVERIFY(acceptPeer());
        m_link->tcpTransport()->setSilenceTimeout(0);
        QTRY_VERIFY(!first || first->state() != QAbstractSocket::ConnectedState);
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        const QList<LinkState> seen = states();
        QVERIFY(seen.count(LinkState::Connected) >= 2);
        QVERIFY(seen.indexOf(LinkState::Closed) > seen.indexOf(LinkState::Connected));
        QVERIFY(m_folder->boxes.isEmpty());
    }

    // A peer that sends a long run of garbage without a terminator: the
    // link drops it, logs it once, and understands the next messages.
    void garbageRunIsDroppedOnce()
    {
        QVERIFY(acceptPeer());
        QTRY_COMPARE(m_link->state(), LinkState::Connected);
        QSignalSpy messages(m_link.get(), &PbxLink::messageReceived);
        qint64 arrived = 0;
        QObject scope;
        connect(m_link.get(), &PbxLink::bytesReceived, &scope, [&arrived](const QByteArray &b) { arrived += b.size(); });
        const QByteArray garbage(256 * 1024, char(0x33));
        m_peer->write(garbage);
        QTRY_COMPARE(arrived, qint64(garbage.size()));
        // What is left of the run ends at the next terminator.
        m_peer->write(QByteArray::fromHex("EB" "EA1005EB"));
        QTRY_VERIFY(!messages.isEmpty() && messages.last().at(0).toString() == QStringLiteral("EA1005EB"));
        QCOMPARE(m_folder->errorLogLines().size(), 1);
    }

    // An exchange whose module does not answer the connect at all (its
    // accept queue is full, so the handshake hangs) is given up on in time
    // and tried again.
    void hangingConnectIsGivenUp()
    {
        m_link->close();
        m_server->close();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        socklen_t len = sizeof addr;
        QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0);
        const quint16 port = ntohs(addr.sin_port);
        // Fill the accept queue; the kernel then ignores further handshakes.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        bool hanging = false;
        for (int i = 0; i < 8 && !hanging; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, port);
            hanging = !fillers.back()->waitForConnected(1000);
        }
        QVERIFY(hanging);

        pointLinkAtLoopback(port);
        PbxLink link;
        QSignalSpy states(&link, &PbxLink::stateChanged);
        link.open(Settings());
        link.tcpTransport()->setConnectTimeout(200);
        link.tcpTransport()->setRetryDelays(10, 40);
        // Far less than the system takes to give up on its own (minutes).
        QTRY_VERIFY_WITH_TIMEOUT(states.count() >= 4, 20000);
        QList<LinkState> seen;
        for (const QList<QVariant> &args : states)
            seen.append(args.at(0).value<LinkState>());
        QVERIFY(!seen.contains(LinkState::Connected));
        QCOMPARE(seen.mid(0, 3), (QList<LinkState>{LinkState::Connecting, LinkState::Closed, LinkState::Connecting}));
        link.close();
        ::close(fd);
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
