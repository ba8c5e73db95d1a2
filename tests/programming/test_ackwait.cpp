#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "programming/ackwait.h"

#include "link/linktestsupport.h"
#include "manualticks.h"
#include "ptypair.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QtTest>

using namespace pbx;

class TestAckWait : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<LinkTestFolder>();
        m_dispatcher = std::make_unique<Dispatcher>();
        auto ticks = std::make_unique<ManualTicks>();
        m_ticks = ticks.get();
        m_wait = std::make_unique<AckWait>(*m_dispatcher, nullptr, std::move(ticks));
    }
    void cleanup()
    {
        m_wait.reset();
        m_dispatcher.reset();
        m_folder.reset();
    }

    void acknowledgementWithinSixteenTicks_data()
    {
        QTest::addColumn<int>("ackAfterTicks");
        QTest::newRow("before the first tick") << 0;
        QTest::newRow("after the fifteenth tick") << 15;
    }
    void acknowledgementWithinSixteenTicks()
    {
        QFETCH(int, ackAfterTicks);
        m_wait->start();
        for (int i = 0; i < ackAfterTicks; ++i)
            QVERIFY(m_ticks->tick());
        QVERIFY(m_folder->boxes.isEmpty());
        m_dispatcher->Chuli(QStringLiteral("EA23EB"));
        QVERIFY(m_ticks->tick());
        QCOMPARE(m_folder->boxes, QStringList { AckWait::SuccessText });
        QVERIFY(!m_wait->isRunning());
    }

    void timesOutAfterSixteenTicks()
    {
        QSignalSpy finished(m_wait.get(), &AckWait::finished);
        m_wait->start();
        for (int i = 0; i < 15; ++i)
            m_ticks->tick();
        QVERIFY(m_folder->boxes.isEmpty());
        m_ticks->tick();
        QCOMPARE(m_folder->boxes, QStringList { AckWait::TimeoutText });
        QVERIFY(!m_wait->isRunning());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        // An acknowledgement after the time-out changes nothing.
        m_dispatcher->Chuli(QStringLiteral("EA23EB"));
        QVERIFY(!m_ticks->tick());
        QCOMPARE(m_folder->boxes.size(), 1);
    }

    // An EA23 that answered an earlier command is not this command's answer.
    void earlierAcknowledgementDoesNotCount()
    {
        m_dispatcher->Chuli(QStringLiteral("EA2301EB"));
        QVERIFY(m_dispatcher->acknowledged());
        m_wait->start();
        for (int i = 0; i < 16; ++i)
            m_ticks->tick();
        QCOMPARE(m_folder->boxes, QStringList { AckWait::TimeoutText });
    }

    void restartWhileRunningCountsAgain()
    {
        m_wait->start();
        for (int i = 0; i < 10; ++i)
            m_ticks->tick();
        m_wait->start();
        QCOMPARE(m_wait->counter(), 0);
        for (int i = 0; i < 15; ++i)
            m_ticks->tick();
        QVERIFY(m_folder->boxes.isEmpty());
        m_ticks->tick();
        // One message for both setters.
        QCOMPARE(m_folder->boxes, QStringList { AckWait::TimeoutText });
    }

    // With the link down a change is refused before anything is sent or
    // written: the operator is told, and no wait runs.
    void downLinkRefusesTheChange()
    {
        PbxLink link;
        AckWait wait(*m_dispatcher, &link, std::make_unique<ManualTicks>());
        QVERIFY(!wait.expect(QStringLiteral("EE230B61 8A12 50 0CEB")));
        QVERIFY(!wait.isRunning());
        QVERIFY(!wait.isArmed());
        QCOMPARE(m_folder->boxes, QStringList { AckWait::LinkDownText });
    }

    // A change whose wait times out is marked unconfirmed; an acknowledged
    // one, and a later confirmed change of the same value, clear the mark.
    void unconfirmedValuesAreMarkedUntilConfirmed()
    {
        UnconfirmedValues values;
        m_wait->setUnconfirmed(&values);
        const UnconfirmedValues::Key level { QStringLiteral("yonghu"), 4, QStringLiteral("level") };
        QVERIFY(m_wait->expect(QStringLiteral("EE230B618A14300CEB"), { level }));
        for (int i = 0; i < 16; ++i)
            m_ticks->tick();
        QVERIFY(values.contains(level));
        QVERIFY(m_folder->boxes.value(0).startsWith(AckWait::TimeoutText));
        QVERIFY(m_folder->boxes.value(0) != AckWait::TimeoutText); // says the value was kept unconfirmed

        QVERIFY(m_wait->expect(QStringLiteral("EE230B618A14300CEB"), { level }));
        m_dispatcher->Chuli(QStringLiteral("EA23EB"));
        m_ticks->tick();
        QVERIFY(!values.contains(level));
        QCOMPARE(m_folder->boxes.last(), AckWait::SuccessText);
    }

    // On the serial line the command waits behind those queued before it;
    // the exchange's 16 ticks start only when it starts going out.
    void serialQueueIsNotCounted()
    {
        PtyPair pty(m_folder->path() + QStringLiteral("/console-tty"), m_folder->path() + QStringLiteral("/exchange-tty"));
        QVERIFY2(pty.ready(), "socat is needed for the serial tests");
        const QString &console = pty.first;
        const QString &exchange = pty.second;
        {
            Settings s;
            s.setSerialPort(QStringLiteral("1"));
            s.setSerialDevice(1, console);
            PbxLink link;
            link.attach(*m_dispatcher);
            link.open(s);
            QCOMPARE(link.state(), LinkState::Connected);
            QSerialPort peer(exchange);
            QVERIFY(peer.open(QIODevice::ReadWrite));

            auto ticks = std::make_unique<ManualTicks>();
            ManualTicks* manual = ticks.get();
            AckWait wait(*m_dispatcher, &link, std::move(ticks));
            const QString command = QStringLiteral("EE230B618A12500CEB");
            QSignalSpy written(&link, &PbxLink::commandWritten);
            QSignalSpy started(&link, &PbxLink::commandStarted);
            for (int i = 0; i < 3; ++i)
                link.SendHex(QStringLiteral("EE230B75100CEB"));
            QVERIFY(wait.expect(command));
            link.SendHex(command);
            QVERIFY(wait.isArmed());
            QVERIFY(!wait.isRunning());
            // While the earlier commands go out, the exchange answers them.
            QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 20000);
            QVERIFY(!wait.isRunning());
            m_dispatcher->Chuli(QStringLiteral("EA23EB"));
            QTRY_VERIFY_WITH_TIMEOUT(wait.isRunning(), 20000);
            QCOMPARE(started.count(), 4);
            QCOMPARE(started.last().at(0).toByteArray(), QByteArray::fromHex(command.toLatin1()));
            // The earlier answer was cleared when this command went out.
            QVERIFY(!m_dispatcher->acknowledged());
            for (int i = 0; i < 15; ++i)
                manual->tick();
            QVERIFY(m_folder->boxes.isEmpty());
            m_dispatcher->Chuli(QStringLiteral("EA23EB"));
            manual->tick();
            QCOMPARE(m_folder->boxes, QStringList { AckWait::SuccessText });
        }
    }

    // An exchange on the serial line that answers while the command is still
    // draining from the port (at 1200 baud a nine-byte command takes about
    // 75 ms), or soon after, is heard: the real 200 ms wait says success.
    void promptSerialAnswerCounts_data()
    {
        QTest::addColumn<int>("replyMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("60 ms") << 60;
        QTest::newRow("150 ms") << 150;
        QTest::newRow("300 ms") << 300;
    }
    void promptSerialAnswerCounts()
    {
        QFETCH(int, replyMs);
        PtyPair pty(m_folder->path() + QStringLiteral("/console-tty"), m_folder->path() + QStringLiteral("/exchange-tty"));
        QVERIFY2(pty.ready(), "socat is needed for the serial tests");
        Settings s;
        s.setSerialPort(QStringLiteral("1"));
        s.setSerialDevice(1, pty.first);
        PbxLink link;
        link.attach(*m_dispatcher);
        link.open(s);
        QCOMPARE(link.state(), LinkState::Connected);
        QSerialPort peer(pty.second);
        QVERIFY(peer.open(QIODevice::ReadWrite));
        QByteArray heard;
        connect(&peer, &QSerialPort::readyRead, this, [&] {
            heard += peer.readAll();
            if (!heard.endsWith(char(0xEB)))
                return;
            heard.clear();
            QTimer::singleShot(replyMs, &peer, [&peer] { peer.write(QByteArray::fromHex("EA23EB")); });
        });
        // An answer to something earlier does not count for this command.
        m_dispatcher->Chuli(QStringLiteral("EA23EB"));
        AckWait wait(*m_dispatcher, &link);
        const QString command = QStringLiteral("EE230B618A12500CEB");
        QVERIFY(wait.expect(command));
        QCOMPARE(link.SendHex(command), SendResult::Sent);
        QTRY_COMPARE_WITH_TIMEOUT(m_folder->boxes, QStringList { AckWait::SuccessText }, 10000);
    }

private:
    std::unique_ptr<LinkTestFolder> m_folder;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<AckWait> m_wait;
    ManualTicks* m_ticks = nullptr;
};

QTEST_GUILESS_MAIN(TestAckWait)
#include "test_ackwait.moc"
