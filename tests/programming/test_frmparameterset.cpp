/*
 * Drives the parameter window through its widgets, over a console whose link ends at a local TCP
 * server. Each test builds a World, prepares the settings or rows it needs, brings up the window
 * and, where commands are sent, the link, then works a box, a button or a grid cell. The outcome
 * is read from the bytes the peer received, the database or settings, the widgets, and the
 * messages the Operator recorded. Changes to settings and rows do not carry over, since each World
 * starts afresh.
 */
#include "admin/session.h"
#include "core/settings.h"
#include "app/console.h"
#include "monitor/ui/frmmain.h"
#include "monitor/ui/hostpanel.h"
#include "programming/ui/extensiontab.h"
#include "programming/timesettings.h"
#include "programming/ui/frmparameterset.h"

#include "db/changenotifier.h"
#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "programmingfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace pbx;

// The parameter window over a console whose exchange is a TCP peer on loopback.
class TestFrmParameterSet : public QObject {
    Q_OBJECT
private:
    // One test's surroundings. The window exists only after open, and peer only once connectLink
    // has accepted a connection, so readUntil and writes to peer need connectLink first.
    struct World {
        World()
        {
            QVERIFY(t.opened);
            // No port is named, so the system picks a free one. serverPort is known only after
            // listen, which is why the settings are pointed at it afterwards.
            QVERIFY(server.listen(QHostAddress::LocalHost));
            pointLinkAtLoopback(server.serverPort());
            console = std::make_unique<Console>(t.db());
        }
        ~World()
        {
            // The window works on links handed out by the console, so it has to go first.
            window.reset();
            console.reset();
        }
        void open()
        {
            window = std::make_unique<TfrmParameterSet>(console->parameterWindowLinks());
            window->resize(1200, 800);
            window->show();
        }
        // Opens the link with the stored settings and waits for both ends: the server accepting,
        // then the console reporting Connected. The second wait runs the event loop, which the
        // console's side needs to notice the connection.
        bool connectLink()
        {
            console->link().open(Settings());
            if (!server.waitForNewConnection(5000))
                return false;
            // The server stays the owner of the socket, so peer is not deleted here.
            peer = server.nextPendingConnection();
            return QTest::qWaitFor([&] { return console->link().state() == LinkState::Connected; }, 5000);
        }
        // Collects what the peer receives until bytes turns up, then returns everything received
        // since the link came up, not just the match. An empty result means that five seconds
        // passed without it. The buffer is not cleared between calls, so a frame from an earlier
        // step still counts.
        QByteArray readUntil(const QByteArray& bytes)
        {
            const bool arrived = QTest::qWaitFor(
                [&] {
                    // A frame may arrive in pieces, so the search runs over the joined bytes.
                    received += peer->readAll();
                    return received.contains(bytes);
                },
                5000);
            return arrived ? received : QByteArray();
        }
        // Looks a widget up by object name and type; if either is wrong the result is null.
        template <class W> W* child(const char* name) { return window->findChild<W*>(QLatin1String(name)); }
        // Declared first and so destroyed last, after everything that may still use the database.
        TempDb t;
        // Replies are queued in inputs before the action that asks; prompts and shown then hold
        // what was asked and told.
        Operator op;
        QTcpServer server;
        QTcpSocket* peer = nullptr;
        QByteArray received;
        std::unique_ptr<Console> console;
        std::unique_ptr<TfrmParameterSet> window;
    };

private slots:
    void showsSevenTabsAndTheSettings()
    {
        World w;
        Settings s;
        // Stored before open, because the window fills its boxes and its list from the settings
        // when it opens.
        s.setNumberLength(1, QStringLiteral("3"));
        s.setNumberLength(9, QStringLiteral("呼总台"));
        s.setSecondOutgoingCode(QStringLiteral("13"));
        s.setThirdOutgoingCode(QStringLiteral("25"));
        s.setFlashTime(QStringLiteral("900"));
        w.open();
        QTabWidget* pages = w.window->pages();
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i)
            captions << pages->tabText(i);
        QCOMPARE(captions,
            QStringList(
                { "分机参数", "时间设置", "外线参数", "IVR语音导航", "字头管理", "综合参数", "通讯" }));
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(w.window->windowTitle(), QStringLiteral("参数设置"));

        // The queries behind the grids.
        QCOMPARE(w.window->queries().qry1().rowCount(), 256);
        QCOMPARE(w.child<QLabel>("lblRecordCount")->text(), QStringLiteral("记录数：256"));
        QCOMPARE(w.window->queries().qry(2).rowCount(), 32);
        QVERIFY(w.window->queries().qry(6).rowCount() > 0);

        auto* lst1 = w.child<QListWidget>("lst1");
        QCOMPARE(lst1->count(), 9);
        QCOMPARE(lst1->item(0)->text(), QStringLiteral("字头1=3位"));
        QCOMPARE(lst1->item(1)->text(), QStringLiteral("字头2=4位"));
        // 位 is appended to whatever the setting holds, even to a text that is no number.
        QCOMPARE(lst1->item(8)->text(), QStringLiteral("字头9=呼总台位"));

        QCOMPARE(w.child<QLineEdit>("edt2")->text(), QStringLiteral("900"));
        QCOMPARE(w.child<QLineEdit>("RzNumericEdit3")->text(), QStringLiteral("10"));
        QCOMPARE(w.child<QLineEdit>("RzEdit7")->text(), QStringLiteral("0"));
        QCOMPARE(w.child<QLineEdit>("RzMaskEdit1")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(w.child<QComboBox>("cbb4")->currentText(), QStringLiteral("0"));
        QCOMPARE(w.child<QComboBox>("RzComboBox1")->currentText(), QStringLiteral("电脑值班"));
        // Both codes in one form, the digit then the trunk: "13" is digit 1 on
        // trunk 3, "25" digit 2 on trunk 5.
        QCOMPARE(w.child<QComboBox>("cbb6")->currentText(), QStringLiteral("3"));
        QCOMPARE(w.child<QComboBox>("cbb5")->currentText(), QStringLiteral("1"));
        QCOMPARE(w.child<QComboBox>("RzComboBox7")->currentText(), QStringLiteral("5"));
        QCOMPARE(w.child<QComboBox>("cbb7")->currentText(), QStringLiteral("2"));
        QCOMPARE(w.child<QComboBox>("RzComboBox8")->currentText(), QStringLiteral("Com99"));
    }

    // The 通讯 grid reads the database afresh every time its tab comes up.
    // The time tab: Enter in the 国际 box stores it and sends the 市话 value,
    // which the running billing takes at once.
    void delayReachesTheLineAndTheBilling()
    {
        World w;
        w.open();
        QVERIFY(w.connectLink());
        w.child<QLineEdit>("RzNumericEdit1")->setText(QStringLiteral("15"));
        auto *international = w.child<QLineEdit>("RzNumericEdit4");
        international->setText(QStringLiteral("45"));
        QTest::keyClick(international, Qt::Key_Return);
        // The frame carries the 15 of the 市话 box, not the 45 of the box where Enter was pressed.
        QVERIFY(!w.readUntil(QByteArray::fromHex("EE230B75A1500CEB")).isEmpty());
        QCOMPARE(w.console->billingDelay(), 15);
        QCOMPARE(Settings().delayInternational(), QStringLiteral("45"));
        // The 15 was sent and taken by the billing, but not stored: Enter saves only the box it
        // was pressed in.
        QCOMPARE(Settings().delayLocal(), QStringLiteral("10"));
        QCOMPARE(w.op.shown, QStringList({ "info:设置成功" }));
    }

    // A fraction typed into a whole-number box keeps its point and is
    // refused with the box's message, never read as another number.
    void fractionInANumberBoxIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button"); // empty: Enter in the box
        // If the point were lost on the way, 7.5 would be taken as 75 and 900.5 as 9005.
        QTest::newRow("delay 7.5") << "RzNumericEdit4" << "7.5" << TimeSchedule::DelayRefusedText << "";
        QTest::newRow("flash 900.5") << "edt2" << "900.5" << TimeSchedule::FlashRefusedText << "btnSetFlash";
    }
    void fractionInANumberBoxIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, keys);
        QFETCH(QString, message);
        QFETCH(QString, button);
        World w;
        w.open();
        auto* edit = w.window->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        edit->clear();
        // Typed key by key, because setText does not put a text through the box's validator.
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->text(), keys);
        if (button.isEmpty())
            QTest::keyClick(edit, Qt::Key_Return);
        else
            w.window->findChild<QPushButton*>(button)->click();
        QCOMPARE(w.op.shown, QStringList({ "warning:" + message }));
        // 10 and 760 are the defaults, so neither box has stored anything.
        QCOMPARE(Settings().delayInternational(), QStringLiteral("10"));
        QCOMPARE(Settings().flashTime(), QStringLiteral("760"));
    }

    // The number download goes out row by row with its progress window and
    // leaves the window usable; the fetch shows the monitor and keeps the
    // window open behind it.
    void downloadAndFetchFromTheGeneralTab()
    {
        World w;
        // A number of three digits, so that the download also has a short one to pad.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set usernumber='801' where part=3")));
        w.open();
        QVERIFY(w.connectLink());
        w.window->pages()->setCurrentIndex(5);
        w.child<QPushButton>("btnDownloadNumbers")->click();
        // The button stays disabled while rows go out; the wait below for it to come back marks
        // the end of the download.
        QVERIFY(!w.child<QPushButton>("btnDownloadNumbers")->isEnabled());
        // The last row's frame. After a leading 5 come the port in three digits and the number in
        // four places, with A for 0 and a closing 0 as filler: port 256 with 8256 gives 52568256,
        // port 3 with 801 gives 5AA38A10.
        const QByteArray all = w.readUntil(QByteArray::fromHex("EE230B52568256" "0CEB"));
        QVERIFY(all.contains(QByteArray::fromHex("EE230B5AA38A100CEB")));
        // The buffer begins with the first byte on the link, so this also shows that nothing went
        // out before port 1.
        QVERIFY(all.startsWith(QByteArray::fromHex("EE230B5AA18AA10CEB")));
        QTRY_VERIFY(w.child<QPushButton>("btnDownloadNumbers")->isEnabled());
        QCOMPARE(w.child<QLabel>("lblFaxNote")->text(), QStringLiteral("注:此功能只有电脑模式\n下生效"));

        QSignalSpy left(w.window.get(), &TfrmParameterSet::left);
        w.child<QPushButton>("btnFetch")->click();
        QVERIFY(!w.readUntil(QByteArray::fromHex("EE230BA234560CEB")).isEmpty());
        // No main window hosts the form here, so the signal is the only trace of the request for
        // the monitor.
        QCOMPARE(left.size(), 1);
        QVERIFY(w.window->isVisible());
    }

    void communicationsTabReloads()
    {
        World w;
        w.open();
        QSqlQueryModel& qry7 = w.window->queries().qry(7);
        QTabWidget* pages = w.window->pages();
        pages->setCurrentIndex(6);
        QCOMPARE(qry7.rowCount(), 256);
        // The grid lists password in column 3, under IP尾号, and part 1 in row 0.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set \"password\"='42' where part=1")));
        pages->setCurrentIndex(0);
        // Away from the tab the model still holds its earlier result; only coming back runs the
        // query again.
        QCOMPARE(qry7.data(qry7.index(0, 3)).toString(), QString());
        pages->setCurrentIndex(6);
        QCOMPARE(qry7.data(qry7.index(0, 3)).toString(), QStringLiteral("42"));
    }

    // The IVR grid over its real query: a double-click stores into the slot
    // named by the clicked column, whatever its position; the digit column
    // does nothing.
    void ivrDoubleClickWritesTheClickedSlot_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("changed");
        QTest::newRow("导航分机1") << "导航分机1" << "fj1";
        QTest::newRow("导航分机3") << "导航分机3" << "fj3";
        QTest::newRow("导航分机8") << "导航分机8" << "fj8";
        QTest::newRow("数字") << "数字" << "";
    }
    void ivrDoubleClickWritesTheClickedSlot()
    {
        QFETCH(QString, caption);
        QFETCH(QString, changed);
        World w;
        QVERIFY(w.console->loadExtensionLists());
        QVERIFY(w.connectLink());
        w.open();
        w.window->pages()->setCurrentIndex(3);
        auto* view = w.child<QTableView>("cxGridDBTableView6");
        QVERIFY(view);
        QAbstractItemModel* m = view->model();
        // Looked up by caption among the visible columns, so the case does not depend on where the
        // grid places it.
        int column = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == caption && !view->isColumnHidden(c))
                column = c;
        QVERIFY(column >= 0);
        int row = -1;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, 0)).toString() == QLatin1String("2"))
                row = r;
        QVERIFY(row >= 0);
        const QModelIndex cell = m->index(row, column);
        // The click is aimed with viewport coordinates, so the cell has to be scrolled into view
        // and the window exposed first.
        view->scrollTo(cell);
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w.op.inputs << "8005";
        // The single click makes this the pressed cell. QAbstractItemView reports a double-click
        // only on the cell pressed before it and otherwise treats it as a plain press.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QStringList values;
        for (int k = 1; k <= 8; ++k)
            values << scalarOf(QStringLiteral("select fj%1 from dhfj where shuzi='2'").arg(k)).toString();
        // A slot may hold 8005 only if it is the clicked one, so a write to a neighbour fails too.
        // With changed empty no name matches, and no slot may hold it.
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(values.at(k - 1) == QLatin1String("8005"), QStringLiteral("fj%1").arg(k) == changed);
        if (changed.isEmpty()) {
            QVERIFY(w.op.prompts.isEmpty());
            return;
        }
        QCOMPARE(w.op.prompts, QStringList { "导航分机|数字2的导航分机为" });
        // Digit 2 travels as A2 and 8005 as 8AA5, with A for 0.
        QVERIFY(!w.readUntil(QByteArray::fromHex("EE230B25A28AA50CEB")).isEmpty());
        // The grid shows it under the caption that was clicked.
        QCOMPARE(view->model()->data(view->model()->index(row, column)).toString(), QStringLiteral("8005"));
    }

    void gridCaptions()
    {
        World w;
        w.open();
        const auto captions = [&](int n) {
            QStringList out;
            QSqlQueryModel& q = w.window->queries().qry(n);
            for (int c = 0; c < q.columnCount(); ++c)
                out << q.headerData(c, Qt::Horizontal).toString();
            return out;
        };
        QCOMPARE(captions(3), QStringList({ "限用码", "等级" }));
        QCOMPARE(captions(6),
            QStringList({ "数字", "导航分机1", "导航分机2", "导航分机3", "导航分机4", "导航分机5", "导航分机6",
                "导航分机7", "导航分机8" }));
        // Query 7 is run when its tab comes up, so its headings are read after that.
        w.window->pages()->setCurrentIndex(6);
        QCOMPARE(captions(7), QStringList({ "物理号", "分机号", "名称", "IP尾号" }));
    }

    // Opening the window takes the link mode from the settings again: "99"
    // there routes the commands over the network even when the console
    // started on a serial line.
    void openingRereadsTheLinkMode()
    {
        World w;
        Settings s;
        s.setSerialPort(QStringLiteral("9"));
        QVERIFY(w.console->start());
        QCOMPARE(w.console->link().mode(), LinkMode::Serial);
        s.setSerialPort(QStringLiteral("99"));
        w.open();
        QCOMPARE(w.console->link().mode(), LinkMode::Network);
        // connectLink is not called here: opening the window alone has to bring the connection.
        QVERIFY(w.server.waitForNewConnection(5000));
        // The same mode again leaves the open link alone.
        QTcpSocket* peer = w.server.nextPendingConnection();
        QTRY_COMPARE(w.console->link().state(), LinkState::Connected);
        // open builds the new window before it drops an old one, so the reset is what makes this a
        // close followed by a second opening.
        w.window.reset();
        w.open();
        // A reconnect would show up as a second connection during this wait, and a dropped link as
        // a change in the first socket's state.
        QVERIFY(!w.server.waitForNewConnection(300));
        QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    }

    void gridShowsAirAndFlags()
    {
        World w;
        // -1 counts as a set flag: port 2 gets a check mark in column 8 and True in column 12,
        // while the untouched port 1 shows no check mark and AIR.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set istefuquan=-1, iscityon=-1 where part=2")));
        w.open();
        QAbstractItemModel* m = w.window->extensionTab()->grid()->model();
        QCOMPARE(m->data(m->index(0, 12)).toString(), QStringLiteral("AIR"));
        QCOMPARE(m->data(m->index(1, 12)).toString(), QStringLiteral("True"));
        QCOMPARE(m->data(m->index(1, 8), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->data(m->index(0, 8), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m->headerData(10, Qt::Horizontal).toString(), QStringLiteral("分机只能使用某外线"));
    }

    // Another desk changed an extension, as the notifier announces it from
    // the server: the grid shows it and keeps the operator's cell.
    void otherDesksChangesKeepTheGridsPlace()
    {
        World w;
        w.open();
        QTableView* grid = w.window->extensionTab()->grid();
        QAbstractItemModel* m = grid->model();
        // Row 5 is port 6, the one changed below. A view loses its current cell when its model is
        // reset, so the reload has to keep or restore it.
        grid->setCurrentIndex(m->index(5, 2));
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set usernumber=6666 where part=6")));
        // News about trunks must not reload the extension grid, so the old number still shows.
        emit ChangeNotifier::shared().changed(ChangeNotifier::Trunks);
        QVERIFY(m->data(m->index(5, 1)).toString() != QStringLiteral("6666"));
        emit ChangeNotifier::shared().changed(ChangeNotifier::Extensions);
        QCOMPARE(m->data(m->index(5, 1)).toString(), QStringLiteral("6666"));
        QCOMPARE(grid->currentIndex(), m->index(5, 2));
    }

    // A double-click on a cell: asked, sent, stored, shown; the exchange's
    // answer ends the wait with the success message.
    void doubleClickRunsTheSetter()
    {
        World w;
        QVERIFY(w.connectLink());
        w.open();
        QTableView* view = w.window->extensionTab()->grid();
        const QModelIndex cell = view->model()->index(11, 3); // port 12, 等级A
        view->scrollTo(cell);
        w.op.inputs << "5";
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QCOMPARE(w.op.prompts.size(), 1);
        // 8A12 is port 12's number 8012 with A for 0, followed by the new level 5.
        QVERIFY(w.readUntil(QByteArray::fromHex("EE230B618A12500CEB"))
                    .contains(QByteArray::fromHex("EE230B618A12500CEB")));
        QCOMPARE(view->model()->data(cell).toString(), QStringLiteral("5"));
        QCOMPARE(scalarOf(QStringLiteral("select \"level\" from yonghu where part=12")).toInt(), 5);
        // The peer answers only after this check, because an acknowledgement from before the start
        // of a wait does not count for it.
        QVERIFY(w.window->ackWait().isRunning());
        w.peer->write(QByteArray::fromHex("EA23EB"));
        QTRY_COMPARE(w.op.shown, QStringList { QStringLiteral("info:参数设置成功,谢谢合作") });
    }

    // The flash time: with the link down nothing is sent or stored; sent and
    // never answered, the box is marked until a confirmed setting replaces it.
    void unconfirmedFlashTimeIsMarked()
    {
        World w;
        w.open();
        w.window->pages()->setCurrentIndex(1);
        auto* flash = w.child<QLineEdit>("edt2");
        auto* set = w.window->findChild<QPushButton*>(QStringLiteral("btnSetFlash"));
        QVERIFY(set);
        flash->setText(QStringLiteral("800"));
        set->click();
        QCOMPARE(w.op.shown, QStringList { QStringLiteral("warning:通讯未连接,参数没有发送") });
        QCOMPARE(Settings().flashTime(), QStringLiteral("760"));

        QVERIFY(w.connectLink());
        // shown keeps growing, so it is emptied before each step to compare that step's messages
        // alone.
        w.op.shown.clear();
        set->click();
        // Nobody answers, so the wait runs its full 16 ticks of 200 ms, about 3.2 s, well within
        // the limit given here.
        QTRY_VERIFY_WITH_TIMEOUT(!w.op.shown.isEmpty(), 10000);
        QVERIFY(w.op.shown.first().startsWith(QStringLiteral("info:对不起,超时无应答")));
        // A value that was sent but not answered is stored all the same; the tool tip tells it
        // from a confirmed one.
        QCOMPARE(Settings().flashTime(), QStringLiteral("800"));
        QCOMPARE(flash->toolTip(), UnconfirmedValues::Text);

        w.op.shown.clear();
        set->click();
        QTRY_VERIFY(w.window->ackWait().isRunning());
        w.peer->write(QByteArray::fromHex("EA23EB"));
        QTRY_COMPARE(w.op.shown, QStringList { QStringLiteral("info:参数设置成功,谢谢合作") });
        QVERIFY(flash->toolTip().isEmpty());
    }

    void searchMovesTheFocus()
    {
        World w;
        w.open();
        // The blanks around the number must not matter. 8100 belongs to port 100, which is row 99
        // counted from 0.
        w.child<QLineEdit>("RzEdit8")->setText(QStringLiteral(" 8100 "));
        QTest::keyClick(w.child<QLineEdit>("RzEdit8"), Qt::Key_Return);
        QCOMPARE(w.window->extensionTab()->grid()->currentIndex().row(), 99);
    }

    // "返回" and the toolbar: the monitor comes back.
    void toolbarOpensAndReturnBringsMonitor()
    {
        World w;
        // The login is shared by the whole process, so the test clears it at its end for those
        // that follow.
        LoginState::current().set(QStringLiteral("张经理"), QStringLiteral("张经理"), {});
        // Declared after w and so destroyed before it, while the console whose links it uses still
        // exists.
        TfrmMain main(w.console->mainWindowLinks());
        MainWindowFactories f;
        // The main window makes the form through this factory, so w.window stays empty and the
        // pointer is taken from the host panel.
        f.parameterWindow = [&w](QWidget* host) { return new TfrmParameterSet(w.console->parameterWindowLinks(), host); };
        main.setFactories(f);
        QAction* button = main.toolbarAction(QStringLiteral("参数设置"));
        QVERIFY(button->isEnabled());
        button->trigger();
        QVERIFY(!main.isMonitorShown());
        auto* window = qobject_cast<TfrmParameterSet*>(main.hostPanel()->currentWidget());
        QVERIFY(window);
        QSignalSpy left(window, &TfrmParameterSet::left);
        window->findChild<QPushButton*>(QStringLiteral("RzBitBtnBack"))->click();
        QCOMPARE(left.count(), 1);
        QVERIFY(main.isMonitorShown());
        QVERIFY(!window->isVisible());
        LoginState::current().clear();
    }
};

// Widgets need a QApplication, which QTEST_MAIN sets up and QTEST_GUILESS_MAIN does not.
QTEST_MAIN(TestFrmParameterSet)
#include "test_frmparameterset.moc"
