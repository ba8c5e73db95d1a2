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

    // Without a link that is up the command went nowhere: the wait starts at
    // once and ends in the time-out.
    void downLinkStartsAtOnce()
    {
        PbxLink link;
        AckWait wait(*m_dispatcher, &link, std::make_unique<ManualTicks>());
        wait.expect(QStringLiteral("EE230B61 8A12 50 0CEB"));
        QVERIFY(wait.isRunning());
        QVERIFY(!wait.isArmed());
    }

    // On the serial line the command waits behind those queued before it;
    // the exchange's 16 ticks start only when it has been written out.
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
            for (int i = 0; i < 3; ++i)
                link.SendHex(QStringLiteral("EE230B75100CEB"));
            wait.expect(command);
            link.SendHex(command);
            QVERIFY(wait.isArmed());
            QVERIFY(!wait.isRunning());
            // While the earlier commands go out, the exchange answers them.
            QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 20000);
            QVERIFY(!wait.isRunning());
            m_dispatcher->Chuli(QStringLiteral("EA23EB"));
            QTRY_VERIFY_WITH_TIMEOUT(wait.isRunning(), 20000);
            QCOMPARE(written.count(), 4);
            QCOMPARE(written.last().at(0).toByteArray(), QByteArray::fromHex(command.toLatin1()));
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

private:
    std::unique_ptr<LinkTestFolder> m_folder;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<AckWait> m_wait;
    ManualTicks* m_ticks = nullptr;
};

QTEST_GUILESS_MAIN(TestAckWait)
#include "test_ackwait.moc"
