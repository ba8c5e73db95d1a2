/*
 * Feeds hex messages to CallProgress through a real Dispatcher and checks what they leave on the
 * Board: extension and trunk cells, button captions and pictures, and the call slot of each trunk.
 * No link or event loop takes part, so results are checked straight after feed() returns. The
 * board, dispatcher and progress object are built anew for each test, while the temporary program
 * folder is shared and has its error log removed first. The clock is fixed, so start times can be
 * compared exactly. Message order matters: a seizure takes over the button left by an earlier
 * off-hook, and digits go to the trunk seized before them.
 */
#include "core/clock.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "link/dispatcher.h"
#include "monitor/board.h"
#include "monitor/callprogress.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

namespace {
const QString CR(QChar(13));
}

class TestCallProgress : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // These three live for one test only: init() creates them and cleanup() deletes them.
    Board *m_board = nullptr;
    Dispatcher *m_dispatcher = nullptr;
    CallProgress *m_progress = nullptr;
    // Set as the clock's time in init(), so a slot started by a message must carry exactly this
    // value.
    const QDateTime m_now = QDateTime(QDate(2024, 5, 17), QTime(9, 5, 0));

    void feed(const QStringList &messages)
    {
        for (const QString &m : messages)
            m_dispatcher->Chuli(m);
    }
    // Counts line ends over all files in the log folder, so it does not depend on file names. A
    // folder that does not exist lists no files and gives 0.
    int errorLogLines() const
    {
        int lines = 0;
        const QDir logDir(ProgramFolder::file("ErrorLog"));
        for (const QString &f : logDir.entryList(QDir::Files)) {
            QFile file(logDir.filePath(f));
            file.open(QIODevice::ReadOnly);
            lines += file.readAll().count('\n');
        }
        return lines;
    }

private slots:
    void init()
    {
        // m_dir outlives the single test; without this, lines logged by an earlier test would be
        // counted by errorLogLines().
        QDir(m_dir.path() + "/ErrorLog").removeRecursively();
        ProgramFolder::set(m_dir.path());
        Clock::setOverride([this] { return m_now; });
        m_board = new Board;
        // Port p gets number 8000 + p, so port 5 is 8005. The two exceptions below give a pair
        // where one number ends with the other, for onHookOf801FreesButtonOf8801First.
        QStringList numbers;
        for (int p = 1; p <= 256; ++p)
            numbers << QString::number(8000 + p);
        numbers[8] = "8801"; // port 9
        numbers[2] = "801";  // port 3
        m_board->setExtensionLists(numbers, {});
        // An hour in the past, so that a start time equal to m_now proves that the seizure wrote
        // it.
        m_board->resetSlots(m_now.addSecs(-3600));
        m_dispatcher = new Dispatcher;
        m_progress = new CallProgress(*m_board);
        m_progress->registerWith(*m_dispatcher);
    }
    void cleanup()
    {
        // Deleted in reverse order of creation: the progress object was built on the board and
        // registered with the dispatcher, so it goes before both.
        delete m_progress;
        delete m_dispatcher;
        delete m_board;
        Clock::setOverride(nullptr);
    }

    void typicalOutgoingCall()
    {
        feed({ "EA1005EB" });
        QCOMPARE(m_board->extensionCell(5), QStringLiteral(" 8005"));
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(5)8005-提机"));

        // Port 5 seizes trunk 3. The caption changes from "(5)", a port, to "(3.)", a trunk with a
        // dot, on the same button.
        feed({ "EA150503EB" });
        QCOMPARE(m_board->trunkCell(3), QStringLiteral(" 外线3"));
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(3.)8005-出外线") + CR + "CALL:");
        QCOMPARE(m_board->buttonPicture(1), int(PictureOutgoingTaken));
        // The pointer refers to the live slot, so the digits that arrive further down can be read
        // through it without fetching it again.
        const TTRK *s = m_board->slot(3);
        QCOMPARE(s->calling, QStringLiteral("8005"));
        QCOMPARE(s->startTime, m_now);
        QCOMPARE(s->billableSeconds, 0);

        // Trunk 3 dials 0A, 02, 01. The value 10 stands for the digit 0, which gives "021".
        feed({ "EA16030AEB", "EA160302EB", "EA160301EB" });
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(3.)8005-出外线") + CR + "CALL:021");
        QCOMPARE(s->digits, QStringLiteral("021"));

        feed({ "EA1305EB" });
        QVERIFY(m_board->extensionCell(5).isEmpty());
        QVERIFY(m_board->buttonCaption(1).isEmpty());
        QCOMPARE(m_board->trunkCell(3), QStringLiteral(" 外线3")); // cleared by the release
    }

    void digits_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("slotDigits");
        QTest::addColumn<QString>("captionTail");
        QTest::newRow("d = 10 is 0") << QStringList { "EA16030AEB" } << "0" << "CALL:0";
        QTest::newRow("d = 0 is 0") << QStringList { "EA160300EB" } << "0" << "CALL:0";
        QTest::newRow("d = 11, 12 ignored") << QStringList { "EA16030BEB", "EA16030CEB" } << "" << "CALL:";
        QStringList many;
        // The slot keeps at most 20 digits while the caption goes on growing, so 21 sevens leave
        // 20 in the slot and 21 on the button.
        for (int i = 0; i < 21; ++i)
            many << "EA160307EB";
        QTest::newRow("21st digit only on the button") << many << QString(20, '7') << "CALL:" + QString(21, '7');
    }
    void digits()
    {
        QFETCH(QStringList, messages);
        // The seizure comes first, without an off-hook, so the call takes button 1 of the empty
        // panel and starts with no digits.
        feed({ "EA150503EB" });
        feed(messages);
        QTEST(m_board->slot(3)->digits, "slotDigits");
        QFETCH(QString, captionTail);
        QVERIFY2(m_board->buttonCaption(1).endsWith(captionTail), qPrintable(m_board->buttonCaption(1)));
    }

    void seizureWithoutOffHookButtonTakesAFreeOne()
    {
        for (int k = 1; k <= Board::ButtonCount; ++k)
            m_board->Xiantu(QString("busy %1").arg(k));
        feed({ "EA1005EB" }); // no button free: only the cell
        QCOMPARE(m_board->extensionCell(5), QStringLiteral(" 8005"));
        // Frees exactly one button, so the seizure can only appear on button 4.
        m_board->Guatu("busy 4");
        feed({ "EA150503EB" });
        QCOMPARE(m_board->buttonCaption(4), QStringLiteral("(3.)8005-出外线") + CR + "CALL:");
    }

    void onHookOf801FreesButtonOf8801First()
    {
        // Port 9 (8801) takes button 1 and port 3 (801) takes button 2. The on-hook of 801 looks
        // for its button by caption text, and "801-" is first met inside "(9)8801-提机", so button 1
        // is emptied and button 2 stays.
        feed({ "EA1009EB", "EA1003EB", "EA1303EB" });
        QVERIFY(m_board->buttonCaption(1).isEmpty());
        QCOMPARE(m_board->buttonCaption(2), QStringLiteral("(3)801-提机"));
    }

    void trunkIdleMatchesWholeTrunkNumber()
    {
        // Trunk 11 (0B) is on button 1 and trunk 1 on button 2. The release of trunk 1 must pass
        // over "(11.)" and free the second button.
        feed({ "EA15050BEB", "EA150601EB", "EA1201EB" });
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(11.)8005-出外线") + CR + "CALL:");
        QVERIFY(m_board->buttonCaption(2).isEmpty());
    }

    void internalCallAnswered()
    {
        // In EA11 the answering port comes first and the caller second: 8006 answers 8005, and the
        // caller's button is the one retitled.
        feed({ "EA1005EB", "EA110605EB" });
        QCOMPARE(m_board->extensionCell(6), QStringLiteral(" 8006"));
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(5)8005-提机通话") + CR + "8006");
        QCOMPARE(m_board->buttonPicture(1), int(PictureInternalTalk));
    }

    void accountCall()
    {
        // Set before the seizure to show that an account seizure of an idle slot leaves it alone.
        // Over a call that is still open it ends up 0, as seizureOfBusySlotStartsClean checks.
        m_board->slot(2)->reversal = 999;
        feed({ "EA4F0C02EB", "EA160205EB" });
        const TTRK *s = m_board->slot(2);
        // Account 12 (0C) appears in two forms: three decimal digits in the slot, two hex digits
        // in the caption. Its dialled digits follow the caption directly, with no CALL: line.
        QCOMPARE(s->calling, QStringLiteral("012"));
        QCOMPARE(s->account, 12);
        QCOMPARE(s->reversal, 999); // kept by an account seizure
        QCOMPARE(m_board->trunkCell(2), QStringLiteral(" 外线2"));
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(2.)0C-出外线5"));
    }

    // A seizure of a slot whose release was never heard opens a clean call:
    // nothing of the old call (digits, account, incoming marks, reversal,
    // its button) passes to the new one.
    void seizureOfBusySlotStartsClean_data()
    {
        QTest::addColumn<QString>("seizure");
        QTest::addColumn<QString>("oldCalling");
        QTest::addColumn<QString>("oldDigits");
        QTest::addColumn<QString>("oldCaller");
        QTest::addColumn<int>("oldAccount");
        QTest::addColumn<QString>("oldCaption");
        QTest::addColumn<QString>("calling");
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("caption");
        // Expected for each EA15 row: port 6 seizes trunk 3 and dials 8 four times, whatever call
        // was there before.
        const QString out = "(3.)8006-出外线" + CR + "CALL:8888";
        QTest::newRow("outgoing call, EA15") << "EA150603EB" << "8001" << "0215" << "" << 0
                                             << "(3.)8001-出外线开始计费" + CR + "CALL:0215" << "8006" << 0 << out;
        QTest::newRow("answered incoming call, EA15")
            << "EA150603EB" << "8002" << "0555" << "13800000000" << 1858 << "(3.)8002正在接听外线30555" << "8006" << 0
            << out;
        QTest::newRow("ringing incoming call, EA15")
            << "EA150603EB" << "0" << "" << "13800000000" << 0 << "(3.)-外线呼入" << "8006" << 0 << out;
        QTest::newRow("account call, EA15") << "EA150603EB" << "005" << "0215" << "" << 5 << "(3.)05-出外线0215"
                                            << "8006" << 0 << out;
        QTest::newRow("answered incoming call, EA4F")
            << "EA4F0703EB" << "8002" << "0555" << "13800000000" << 1858 << "(3.)8002正在接听外线30555" << "007" << 7
            << "(3.)07-出外线8888";
        QTest::newRow("outgoing call, EA4F") << "EA4F0703EB" << "8001" << "0215" << "" << 0
                                             << "(3.)8001-出外线开始计费" + CR + "CALL:0215" << "007" << 7
                                             << "(3.)07-出外线8888";
    }
    void seizureOfBusySlotStartsClean()
    {
        QFETCH(QString, oldCalling);
        QFETCH(QString, oldDigits);
        QFETCH(QString, oldCaller);
        QFETCH(int, oldAccount);
        // The old call is written straight into the slot, with a value in each field that the new
        // call must clear or replace, so that a leftover shows up.
        TTRK *s = m_board->slot(3);
        s->calling = oldCalling;
        s->digits = oldDigits;
        s->callerNumber = oldCaller;
        // The marker is the trunk number as text and is set only for incoming calls, the rows that
        // have a caller number.
        s->incomingMarker = oldCaller.isEmpty() ? QString() : QStringLiteral("3");
        s->account = oldAccount;
        s->billableSeconds = 40;
        s->reversal = 999;
        s->startTime = m_now.addSecs(-600);
        m_board->setTrunkInUse(3);
        QFETCH(QString, oldCaption);
        m_board->Xiantu(oldCaption);
        feed({ "EA1006EB" }); // the new caller's off-hook button

        QFETCH(QString, seizure);
        feed({ seizure, "EA160308EB", "EA160308EB", "EA160308EB", "EA160308EB" });

        QTEST(s->calling, "calling");
        QTEST(s->account, "account");
        QCOMPARE(s->digits, QStringLiteral("8888"));
        QVERIFY(s->callerNumber.isEmpty() && s->incomingMarker.isEmpty());
        QCOMPARE(s->billableSeconds, 0);
        QCOMPARE(s->reversal, 0);
        QCOMPARE(s->startTime, m_now);
        // Gathers captions by trunk instead of checking a fixed button, because the new call may
        // land on either one. Exactly one match proves that the old call's button is gone; a
        // remaining "(6)8006-提机" has no "(3.)" and does not count.
        QStringList trunkButtons;
        for (int k = 1; k <= Board::ButtonCount; ++k)
            if (m_board->buttonCaption(k).contains("(3.)"))
                trunkButtons << m_board->buttonCaption(k);
        QFETCH(QString, caption);
        QCOMPARE(trunkButtons, QStringList { caption });
    }

    // After a drop the board forgets every call; what the exchange reports
    // from the reconnect on stands alone on it.
    void linkLostEmptiesTheBoard()
    {
        // An outgoing call on trunk 3, an internal call, an account call on
        // trunk 10 and an answered incoming call on trunk 12.
        feed({ "EA1005EB", "EA150503EB", "EA160302EB", "EA1007EB", "EA110807EB", "EA4F0C0AEB", "EA160A05EB" });
        // The incoming call is put on the board directly, not through messages; its caption
        // becomes the fourth occupied button.
        TTRK *s12 = m_board->slot(12);
        s12->callerNumber = "13800000000";
        s12->incomingMarker = "12";
        s12->calling = "8009";
        s12->account = 1858;
        m_board->Xiantu("(12.)8009正在接听外线12");
        m_board->setTrunkInUse(12);
        m_board->setExtensionBusy(9);
        // Created after the calls are set up, so it counts only the changes made by linkLost().
        QSignalSpy buttons(m_board, &Board::buttonChanged);

        m_board->linkLost(m_now.addSecs(5));
        for (int k = 1; k <= Board::ButtonCount; ++k) {
            QVERIFY(m_board->buttonCaption(k).isEmpty());
            QCOMPARE(m_board->buttonPicture(k), int(PictureNone));
        }
        // One signal for each of the four occupied buttons; those already empty must not report a
        // change.
        QCOMPARE(buttons.count(), 4);
        for (int p = 1; p <= Board::PortCount; ++p)
            QVERIFY(m_board->extensionCell(p).isEmpty());
        for (int t = 1; t <= Board::TrunkCells; ++t)
            QVERIFY(m_board->trunkCell(t).isEmpty());
        for (int t = 1; t <= Board::SlotCount; ++t) {
            QVERIFY(!m_board->slot(t)->busy());
            // The clock still stands at m_now, so the five seconds show that the start time comes
            // from the argument.
            QCOMPARE(m_board->slot(t)->startTime, m_now.addSecs(5));
        }

        // The same trunks after the reconnect: one button each, own digits.
        feed({ "EA1006EB", "EA150603EB", "EA160308EB", "EA4F0D0AEB", "EA160A01EB" });
        // Trunks 3 and 10 were in use before the drop with digits 2 and 5. A caption ending in
        // "28" or "51" would mean that old digits survived.
        QCOMPARE(m_board->buttonCaption(1), QStringLiteral("(3.)8006-出外线") + CR + "CALL:8");
        QCOMPARE(m_board->buttonCaption(2), QStringLiteral("(10.)0D-出外线1"));
        QVERIFY(m_board->buttonCaption(3).isEmpty());
        QCOMPARE(m_board->slot(3)->digits, QStringLiteral("8"));
        QCOMPARE(m_board->slot(10)->digits, QStringLiteral("1"));
        QCOMPARE(m_board->slot(10)->calling, QStringLiteral("013"));
    }

    void reversalAndFax()
    {
        feed({ "EA6104EB", "EA4D07EB" });
        QCOMPARE(m_board->slot(4)->reversal, 999);
        // Port 7 is stored as its extension number. Reading it through a new Settings object shows
        // that it was saved and not just held in memory.
        QCOMPARE(Settings().faxExtension(), QStringLiteral("8007"));
    }

    // A bad field changes nothing beyond what the handler may write first,
    // logs one line, and the next message is handled normally.
    void badFields_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("trunkCell31");
        QTest::newRow("port 0") << "EA1000EB" << "";
        QTest::newRow("not hex") << "EA10Z1EB" << "";
        QTest::newRow("missing byte") << "EA10EB" << "";
        // 1F is 31: beyond the 30 slots but still within the 32 trunk cells. Both kinds of seizure
        // mark the cell before the slot is found missing, while a digit for trunk 31 marks
        // nothing.
        QTest::newRow("trunk above 30, cell still marked") << "EA15051FEB" << " 外线31";
        QTest::newRow("account trunk above 30") << "EA4F011FEB" << " 外线31";
        QTest::newRow("digit on trunk 31") << "EA161F01EB" << "";
        QTest::newRow("answer with port 0") << "EA110500EB" << "";
        QTest::newRow("idle trunk 0") << "EA1200EB" << "";
        QTest::newRow("reversal trunk 200") << "EA61C8EB" << "";
    }
    void badFields()
    {
        QFETCH(QString, message);
        feed({ message });
        QTEST(m_board->trunkCell(31), "trunkCell31");
        for (int k = 1; k <= Board::ButtonCount; ++k)
            QVERIFY(m_board->buttonCaption(k).isEmpty());
        // This covers valid ports next to a bad field too: EA110500 and EA15051F both name port 5,
        // and its cell must stay empty.
        for (int p = 1; p <= 256; ++p)
            QVERIFY(m_board->extensionCell(p).isEmpty());
        for (int t = 1; t <= 30; ++t)
            QCOMPARE(m_board->slot(t)->calling, QString());
        QCOMPARE(errorLogLines(), 1);
        // A valid off-hook after the bad message shows that the handler was left in a working
        // state.
        feed({ "EA1005EB" });
        QCOMPARE(m_board->extensionCell(5), QStringLiteral(" 8005"));
    }
};

QTEST_GUILESS_MAIN(TestCallProgress)
#include "test_callprogress.moc"
