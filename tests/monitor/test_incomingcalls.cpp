/*
 * Feeds raw exchange messages for incoming calls through a Dispatcher and checks what they leave
 * behind: the board's buttons and cells, the trunk's slot, the notice signal and the laidian log.
 * Each test builds its own Fixture, so board and database start fresh. An EA18 message carries the
 * ringing trunk and the caller's digits, an EA19 message the trunk and the port that answered.
 */
#include "db/tempdb.h"

#include "link/dispatcher.h"
#include "monitor/board.h"
#include "monitor/incomingcalls.h"

#include <QSignalSpy>
#include <QtTest>

using namespace pbx;

class TestIncomingCalls : public QObject
{
    Q_OBJECT

    struct Fixture {
        // tmp and board stand before incoming, which is built from both: members are initialised
        // in this order and destroyed in reverse.
        TempDb tmp;
        Board board;
        Dispatcher dispatcher;
        IncomingCalls incoming { board, tmp.db() };
        Fixture()
        {
            // Port p gets number 8000 + p, so port 5 is 8005 and port 256 is 8256.
            QStringList numbers;
            for (int p = 1; p <= 256; ++p)
                numbers << QString::number(8000 + p);
            board.setExtensionLists(numbers, {});
            board.resetSlots(QDateTime::currentDateTime());
            incoming.registerWith(dispatcher);
        }
        void feed(const QStringList &messages)
        {
            for (const QString &m : messages)
                dispatcher.Chuli(m);
        }
    };

private slots:
    void ringingCallShowsOnceAndPopsUpTheCustomer()
    {
        Fixture f;
        QVERIFY(f.tmp.opened);
        QVERIFY(f.tmp.db().exec("insert into info(name, dh, kouwei, bz3) values(?, ?, ?, ?)",
            { "王'先生", "13912345678", "不吃辣", "VIP" }));
        f.incoming.setScreenPop("开");
        QSignalSpy notices(&f.incoming, &IncomingCalls::noticeRequested);
        const QString ring = "EA18020103090102030405060708EB";
        // Byte 02 is the trunk, then one byte per digit. The repeats may neither raise a second
        // notice nor take a second button.
        f.feed({ ring, ring, ring });
        QCOMPARE(notices.size(), 1);
        // The number stands twice: first the caller, then the dh column of the matching info row.
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("13912345678\n王'先生\n13912345678\n不吃辣\nVIP"));
        QCOMPARE(notices.at(0).at(1).toInt(), 7000);
        QCOMPARE(notices.at(0).at(3).toString(), QStringLiteral("来电提示系统［详细资料]"));
        QCOMPARE(notices.at(0).at(4).toString(), QStringLiteral("13912345678"));
        QCOMPARE(f.board.buttonCaption(1), QStringLiteral("(2.)-外线呼入"));
        QCOMPARE(f.board.buttonPicture(1), int(PictureIncomingTrunk));
        QVERIFY(f.board.buttonCaption(2).isEmpty());
        QCOMPARE(f.board.trunkCell(2), QStringLiteral(" 外线2"));
        const TTRK *s = f.board.slot(2);
        QCOMPARE(s->callerNumber, QStringLiteral("13912345678"));
        QCOMPARE(s->incomingMarker, QStringLiteral("2"));
        QCOMPARE(s->calling, QStringLiteral("0"));
        QCOMPARE(f.incoming.lastCallerNumber(), QStringLiteral("13912345678"));

        // A new number on the same ringing trunk rewrites the caller only.
        f.feed({ "EA18020A0AEB" });
        // 0A stands for the digit 0, so 0A 0A gives 00.
        QCOMPARE(s->callerNumber, QStringLiteral("00"));
        QCOMPARE(notices.size(), 1);
    }

    void noticeOffAndUnknownCaller()
    {
        Fixture f;
        QSignalSpy notices(&f.incoming, &IncomingCalls::noticeRequested);
        f.feed({ "EA180501EB" });
        QCOMPARE(notices.size(), 0); // screen pop is "关" by default
        // Without a matching info row the text is the bare number.
        QCOMPARE(f.incoming.noticeText("1"), QStringLiteral("1"));
        f.incoming.setScreenPop("开");
        f.feed({ "EA1806EB" }); // no digits at all
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QString());
    }

    void answerLogsCallerWithoutTrailingC()
    {
        Fixture f;
        QSignalSpy logChanged(&f.incoming, &IncomingCalls::callerLogChanged);
        f.board.Xiantu("(5)8005-提机");
        f.feed({ "EA18030105EB" });
        // The ring itself gave 15; the C is put on by hand to show that the log drops it.
        f.board.slot(3)->callerNumber = "15C";
        f.feed({ "EA190305EB" });
        QCOMPARE(f.board.extensionCell(5), QStringLiteral(" 8005"));
        QCOMPARE(f.board.buttonCaption(1), QString()); // the off-hook button is freed
        // The off-hook line of 8005 held button 1 when trunk 3 rang, so the call sits on button 2.
        QCOMPARE(f.board.buttonCaption(2), QStringLiteral("(3.)8005正在接听外线3"));
        QCOMPARE(f.board.buttonPicture(2), int(PictureAnswering));
        QCOMPARE(f.board.slot(3)->calling, QStringLiteral("8005"));
        QCOMPARE(f.board.slot(3)->account, 1858);
        QCOMPARE(logChanged.size(), 1);
        auto q = f.tmp.db().query("select ldlx, calling, callendo, talktime from laidian");
        QVERIFY(q && q->next());
        QCOMPARE(q->value(0).toString(), QStringLiteral("已接来电"));
        QCOMPARE(q->value(1).toString(), QStringLiteral("15"));
        QCOMPARE(q->value(2).toString(), QStringLiteral("8005"));
        QVERIFY(!q->value(3).toString().isEmpty());
    }

    void badDigitEndsAfterTrunkCell()
    {
        Fixture f;
        // 01 is a digit, 0B is not: the trunk cell is already set when decoding stops, but neither
        // caller nor button follows.
        f.feed({ "EA1804010BEB" });
        QCOMPARE(f.board.trunkCell(4), QStringLiteral(" 外线4"));
        QVERIFY(f.board.slot(4)->callerNumber.isEmpty());
        QVERIFY(f.board.buttonCaption(1).isEmpty());
        f.feed({ "EA181F01EB" }); // trunk 31: cell only
        QCOMPARE(f.board.trunkCell(31), QStringLiteral(" 外线31"));
        QVERIFY(f.board.buttonCaption(1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIncomingCalls)
#include "test_incomingcalls.moc"
