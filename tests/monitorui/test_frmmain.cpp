/*
 * Runs the real main window and console over a temporary database, with a TCP server in the same
 * process standing in for the exchange. Commands go out over the socket and are compared as raw
 * bytes. Exchange messages come in by one of three ways: written to the socket, handed to the
 * dispatcher as hex text, or pushed into the link as a block. Tests that read or write the socket
 * must first call showAndConnect(), which sets the peer. Those that look only at the board, grids
 * or toolbar state can do without a connection. Message boxes are answered by a recorder, so none
 * of them holds up a run.
 */
#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "msgrecorder.h"

#include "admin/session.h"
#include "billing/windows/frmfeiset.h"
#include "billing/windows/frmhuadan.h"
#include "billing/windows/frmmasterform.h"
#include "admin/ui/frmlogin.h"
#include "core/ini.h"
#include "core/settings.h"
#include "app/console.h"
#include "monitor/ui/boardviews.h"
#include "monitor/ui/callerlogpanel.h"
#include "monitor/ui/frmmain.h"
#include "monitor/ui/hintform.h"
#include "monitor/ui/hostpanel.h"
#include "monitor/ui/recordspanel.h"
#include "monitor/ui/sqlgridmodel.h"

#include <QAction>
#include <QAbstractButton>
#include <QTabBar>
#include <QLineEdit>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QHeaderView>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolBar>

#include <memory>

using namespace pbx;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The main window over a console whose exchange is a plain TCP peer on
// loopback ([端口] 串口=99 selects the network link).
struct MainFixture {
    // The order matters: the port is known only once the server listens, and the settings must
    // name it before the console and window are built on them.
    MainFixture()
    {
        server.listen(QHostAddress::LocalHost);
        Settings settings;
        pointLinkAtLoopback(server.serverPort());
        console = std::make_unique<Console>(tmp.db());
        window = std::make_unique<TfrmMain>(console->mainWindowLinks());
    }
    // The window was built from the console's links, so it goes first. The login state is shared
    // by the whole process and would otherwise carry one test's operator into the next.
    ~MainFixture()
    {
        window.reset();
        console.reset();
        LoginState::current().clear();
    }

    // Shows the window and waits until the exchange has taken the connection
    // and received the start-up commands.
    bool showAndConnect()
    {
        window->show();
        if (!server.waitForNewConnection(5000))
            return false;
        // The socket belongs to the server, so the fixture never deletes it.
        peer = server.nextPendingConnection();
        // Tests that compare everything after received.size() rely on this command being the end
        // of the start-up traffic. A start-up command arriving later would show up in their
        // comparison.
        return waitFor(hex("EE230B75100CEB"));
    }
    // Adds whatever has arrived to received and searches the whole buffer, so a command split over
    // several reads is still found. Nothing is ever removed: a sequence that came earlier matches
    // at once, which is why tests note the buffer's size before they act. Needs a peer, so
    // showAndConnect() comes first.
    bool waitFor(const QByteArray &bytes)
    {
        return QTest::qWaitFor(
            [&] {
                received += peer->readAll();
                return received.contains(bytes);
            },
            5000);
    }
    // Triggers the action as a click would, and returns only when its handler is done, including
    // any modal dialog it runs. A missing caption fails the test, but QVERIFY2 leaves only this
    // helper and the caller's next lines still run.
    void press(const QString &caption)
    {
        QAction *a = window->toolbarAction(caption);
        QVERIFY2(a, qPrintable(caption));
        a->trigger();
    }

    // Members are destroyed from the bottom up, so the database and the message recorder outlast
    // the console and the window that use them.
    TempDb tmp;
    // Installs itself as the message presenter of the whole process. Without an answer function it
    // says No to questions and OK to the rest.
    MsgRecorder boxes;
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray received;
    std::unique_ptr<Console> console;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

// There is no shared set-up: each test builds its own MainFixture, with its own database, server,
// console and window, so the tests do not depend on their order.
class TestFrmMain : public QObject
{
    Q_OBJECT
private slots:
    // The status bar says while the database connection is lost, with the
    // reason, and that it came back; it counts the rejected exchange records
    // as they come.
    void statusBarShowsTheDatabaseAndRejectedRecords()
    {
        MainFixture f;
        // isVisible() is false for any child of a hidden window, so without this the two checks
        // for hidden labels would pass whatever the labels' own state.
        f.window->show();
        auto *database = f.window->findChild<QLabel *>("lblDatabase");
        auto *rejected = f.window->findChild<QLabel *>("lblRejected");
        QVERIFY(database && rejected);
        QVERIFY(!database->isVisible());
        QVERIFY(!rejected->isVisible());
        // The console's signals are emitted from outside, so no real connection has to be broken.
        // The label is checked straight after, so the window must handle the signal directly and
        // not through the event loop.
        emit f.console->databaseConnectionChanged(false, Console::databaseText(false, "server closed the connection"));
        QVERIFY(database->isVisible());
        QCOMPARE(database->text(), QStringLiteral("数据库连接中断：server closed the connection"));
        emit f.console->databaseConnectionChanged(true, Console::databaseText(true, QString()));
        QVERIFY(!database->isVisible());
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("数据库连接已恢复"));

        // recordRejected() carries no number, so the row is put into the table before the signal
        // is sent. The label may follow a little later, hence the retrying check below.
        QVERIFY(f.tmp.db().exec("insert into rejected_records(code,message,reason) values('EA62','EA62..','被叫号码为空')"));
        emit f.console->recordRejected();
        QTRY_VERIFY(rejected->isVisible());
        QVERIFY(rejected->text().contains(QStringLiteral("拒收话单 1 条")));
    }

    void captionAndStatusOnShow_data()
    {
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no [厂家] section") << QString() << QStringLiteral("Veltrano交换机管理系统");
        QTest::newRow("vendor name") << QStringLiteral("海景酒店交换机") << QStringLiteral("海景酒店交换机");
    }
    void captionAndStatusOnShow()
    {
        QFETCH(QString, vendor);
        QFETCH(QString, caption);
        MainFixture f;
        QVERIFY(f.tmp.opened);
        // The window was already built by the fixture, so the vendor name can reach the title only
        // if it is read when the window is shown. The empty row writes nothing and leaves the
        // section out of the file.
        if (!vendor.isEmpty())
            QVERIFY(WriteIni(Settings().file(), QStringLiteral("厂家"), QStringLiteral("名称"), vendor));
        // One record gives the footer its "记录数：1" further down. It has to be there before the
        // window is shown, since nothing announces a row inserted directly.
        QVERIFY(f.tmp.db().exec("insert into huadan(calling, calledno, endtime) values(?,?,?)",
                                { "8001", "13800001111", QDateTime(QDate(2024, 5, 1), QTime(9, 0)) }));
        QVERIFY(f.showAndConnect());

        QCOMPARE(f.window->windowTitle(), caption);
        QVERIFY(f.window->windowState() & Qt::WindowMaximized);
        QCOMPARE(f.window->findChild<QLabel *>("rzfldsts1")->text(), QStringLiteral("通讯模式［网络联接］127.0.0.1"));
        // The time moves on while the test runs, so only the clock's format is checked.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(f.window->findChild<QLabel *>("lblClock")->text())
                    .hasMatch());
        QCOMPARE(f.window->findChild<QTabWidget *>("pgcBoard")->currentIndex(), 0);
        QCOMPARE(f.window->recordsPanel()->footerText(), QStringLiteral("记录数：1"));
        // The lists were loaded by the start-up.
        QCOMPARE(f.console->board().extensionNumber(1), QStringLiteral("8001"));
    }

    void toolbarFollowsOperator()
    {
        MainFixture f;
        QStringList opened;
        MainWindowFactories factories;
        factories.parameterWindow = [&](QWidget *host) {
            opened << QStringLiteral("参数设置");
            // Made as a top-level window on purpose: the check on the hosted widget below shows
            // that embedding turns it into a plain child of the panel.
            return new QWidget(host, Qt::Window);
        };
        factories.tariffWindow = [&](QWidget *host) {
            opened << QStringLiteral("费率设置");
            return new QWidget(host);
        };
        factories.recordWindow = [&] {
            opened << QStringLiteral("话单查询");
            return new QWidget;
        };
        factories.statisticsWindow = [&](QWidget *host) {
            opened << QStringLiteral("话务统计");
            return new QWidget(host);
        };
        // This one returns no widget, so it never adds to the host panel's count. With five
        // buttons pressed by the restricted operator, the panel still counts 0.
        factories.wakeUpWindow = [&] { opened << QStringLiteral("叫醒设置"); };
        factories.customerWindow = [&](const QString &caller) {
            opened << QStringLiteral("客户资料:") + caller;
            return new QWidget;
        };
        f.window->setFactories(factories);
        for (const char *caption :
             { "话务监控", "参数设置", "费率设置", "话单查询", "话务统计", "叫醒设置", "用户登录", "客户资料", "退出" })
            QVERIFY2(f.window->toolbarAction(QString::fromUtf8(caption))->isEnabled(), caption);
        // The statistics stand beside the call records.
        const QList<QAction *> actions = f.window->toolbar()->actions();
        QCOMPARE(actions.indexOf(f.window->toolbarAction(QStringLiteral("话务统计"))),
                 actions.indexOf(f.window->toolbarAction(QStringLiteral("话单查询"))) + 1);
        QVERIFY(!f.window->toolbarAction(QStringLiteral("帮助"))->isVisible());

        // The restricted operator is told why four buttons open nothing.
        const QString refused = QStringLiteral("warning:对不起，你的操作级别权限不够，请用管理员登录");
        LoginState::current().set(QStringLiteral("操作员"), QStringLiteral("操作员"), {});
        for (const char *caption : { "参数设置", "费率设置", "客户资料", "话务统计", "叫醒设置" })
            f.press(QString::fromUtf8(caption));
        QCOMPARE(opened, QStringList({ "叫醒设置" }));
        QCOMPARE(f.boxes.shown, QStringList({ refused, refused, refused, refused }));
        QVERIFY(f.window->isMonitorShown());
        QCOMPARE(f.window->hostPanel()->count(), 0);
        // The call records are theirs to open, and to leave for the monitor.
        f.press(QStringLiteral("话单查询"));
        QVERIFY(!f.window->isMonitorShown());
        f.press(QStringLiteral("话务监控"));
        QVERIFY(f.window->isMonitorShown());
        // Still four boxes: going back from the call records to the monitor is not refused, unlike
        // going back from an administrator's window further down.
        QCOMPARE(f.boxes.shown.size(), 4);

        // Another operator logs in: the same buttons work, each press makes
        // one more window inside the host panel.
        opened.clear();
        LoginState::current().set(QStringLiteral("张经理"), QStringLiteral("张经理"), {});
        f.press(QStringLiteral("参数设置"));
        f.press(QStringLiteral("费率设置"));
        f.press(QStringLiteral("话务统计"));
        f.press(QStringLiteral("参数设置"));
        QCOMPARE(opened, QStringList({ "参数设置", "费率设置", "话务统计", "参数设置" }));
        QVERIFY(!f.window->isMonitorShown());
        // Five windows: the call records opened by the restricted operator, which were only put
        // behind, and the four just opened. "参数设置" counts twice because a second press does not
        // reuse the first window.
        QCOMPARE(f.window->hostPanel()->count(), 5);
        QWidget *hosted = f.window->hostPanel()->currentWidget();
        QVERIFY(!hosted->isWindow());
        QCOMPARE(hosted->parentWidget(), f.window->hostPanel());

        // Back as the restricted operator the monitor cannot be brought back
        // over an administrator's window...
        LoginState::current().set(QStringLiteral("操作员"), QStringLiteral("操作员"), {});
        f.press(QStringLiteral("话务监控"));
        QVERIFY(!f.window->isMonitorShown());
        QCOMPARE(f.boxes.shown.size(), 5);
        QCOMPARE(f.boxes.shown.last(), refused);
        // ...until someone else logs in.
        LoginState::current().set(QStringLiteral("张经理"), QStringLiteral("张经理"), {});
        f.press(QStringLiteral("话务监控"));
        QVERIFY(f.window->isMonitorShown());
        QCOMPARE(f.window->hostPanel()->count(), 5); // put behind, not closed

        // "客户资料" starts without the last caller's number.
        opened.clear();
        // Trunk 3, then one byte for each digit: 01 03 08 0A reads as 1380, with 0A standing for
        // the digit 0.
        f.console->dispatcher().Chuli(QStringLiteral("EA18030103080AEB"));
        QCOMPARE(f.console->incoming().lastCallerNumber(), QStringLiteral("1380"));
        f.press(QStringLiteral("客户资料"));
        // The number was known just before the press, yet the factory got an empty one. The press
        // also cleared it, as the next check shows.
        QCOMPARE(opened, QStringList({ "客户资料:" }));
        QVERIFY(f.console->incoming().lastCallerNumber().isEmpty());
        QVERIFY(!f.window->isMonitorShown());
    }

    // The real windows behind the toolbar, in a shown main window: each fills
    // the host panel below the toolbar, and its own "退出" brings the monitor
    // back (and the window is gone).
    void hostedWindowsFillThePanelAndLeave_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("tariffs") << QStringLiteral("费率设置");
        QTest::newRow("call records") << QStringLiteral("话单查询");
        QTest::newRow("customers") << QStringLiteral("客户资料");
    }
    void hostedWindowsFillThePanelAndLeave()
    {
        QFETCH(QString, button);
        MainFixture f;
        MainWindowFactories factories;
        factories.tariffWindow = [](QWidget *host) { return new Tfrmfeiset(host); };
        // Made without a parent, unlike the tariff window. Embedding has to give it one, and the
        // geometry checks below hold for both kinds.
        factories.recordWindow = [] { return new Tfrmhuadan(nullptr); };
        factories.customerWindow = [](const QString &phone) { return new TfrmMasterForm(phone); };
        f.window->setFactories(factories);
        QVERIFY(f.showAndConnect());
        QWidget *monitor = f.window->findChild<QWidget *>("splMain");
        QVERIFY(monitor->isVisible());

        f.press(button);
        // Windows that leave the panel are deleted, so they are watched through QPointer. A plain
        // pointer could not tell whether the window is gone or just hidden.
        QPointer<QWidget> hosted = f.window->hostPanel()->currentWidget();
        QVERIFY(hosted);
        QVERIFY(hosted->isVisible());
        QVERIFY(!monitor->isVisible());
        QVERIFY(!hosted->isWindow());
        QCOMPARE(hosted->geometry(), f.window->hostPanel()->rect());
        // The hosted window's own geometry is relative to the panel. It is mapped to the main
        // window so that it can be compared with the toolbar, which is placed in main window
        // coordinates.
        const QRect inWindow(hosted->mapTo(f.window.get(), QPoint(0, 0)), hosted->size());
        QVERIFY(inWindow.top() >= f.window->toolbar()->geometry().bottom());
        QCOMPARE(inWindow.width(), f.window->centralWidget()->width());
        QCOMPARE(inWindow.height(), f.window->centralWidget()->height());

        // Put behind and brought back by pressing the button again: a new one.
        f.press(QStringLiteral("话务监控"));
        QVERIFY(monitor->isVisible());
        QVERIFY(!hosted->isVisible());
        f.press(button);
        QPointer<QWidget> second = f.window->hostPanel()->currentWidget();
        QVERIFY(second != hosted);
        QCOMPARE(f.window->hostPanel()->count(), 2);

        auto *exit = second->findChild<QPushButton *>("btnExit");
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("退出"));
        exit->click();
        QVERIFY(monitor->isVisible());
        QVERIFY(!f.window->hostPanel()->isVisible());
        // The panel drops the window at once, but the object itself goes later from the event
        // loop, so its QPointer is checked with a retry.
        QCOMPARE(f.window->hostPanel()->count(), 1);
        QTRY_VERIFY(second.isNull());
        QVERIFY(hosted); // the one put behind stays
    }

    void embedOneCall()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        // Not deleted here: once embedded it belongs to the window. After reject() it may be gone,
        // so the test does not touch it again.
        auto *dialog = new QDialog;
        f.window->embedWindow(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->geometry(), f.window->hostPanel()->rect());
        QVERIFY(!f.window->isMonitorShown());
        dialog->reject(); // a dialog leaves by hiding, not by closing
        QVERIFY(f.window->isMonitorShown());
        QVERIFY(f.window->findChild<QWidget *>("splMain")->isVisible());
        QCOMPARE(f.window->hostPanel()->count(), 0);
    }

    // Records opened from a statistics bar: leaving them returns to the
    // statistics, not to the board; leaving the statistics then does.
    void windowOpenedFromAnotherReturnsToIt()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        auto *statistics = new QDialog;
        f.window->embedWindow(statistics, true);
        auto *records = new QDialog;
        // The third argument names the window to return to. Without such a window, leaving brings
        // the monitor back, as the test above shows.
        f.window->embedWindow(records, true, statistics);
        QCOMPARE(f.window->hostPanel()->currentWidget(), records);
        records->reject();
        // The monitor must stay hidden here although a hosted window has just left; it comes back
        // only when the statistics leave too.
        QVERIFY(!f.window->isMonitorShown());
        QCOMPARE(f.window->hostPanel()->currentWidget(), statistics);
        QVERIFY(statistics->isVisible());
        statistics->reject();
        QVERIFY(f.window->isMonitorShown());
        QCOMPARE(f.window->hostPanel()->count(), 0);
    }

    // Notices of calls that ring together stand apart in one column above
    // the caller log's buttons, at most three, the newest in the corner; the
    // rest are counted on a line above them. Each link opens its own caller's
    // card.
    void noticesStackAndOpenTheirOwnCaller()
    {
        MainFixture f;
        QStringList cards;
        MainWindowFactories factories;
        factories.customerWindow = [&](const QString &phone) {
            cards << phone;
            return new QWidget;
        };
        f.window->setFactories(factories);
        QVERIFY(f.showAndConnect());
        // Switches the notices on before the first call comes in.
        f.console->incoming().setScreenPop(QStringLiteral("开"));
        // Calls on trunks 1 to 5, callers 1, 22, 333, 4444, 55555.
        for (int t = 1; t <= 5; ++t) {
            // The caller is the trunk's digit repeated as often as the trunk's number, one byte
            // each. For t = 3 the digits are 030303 and the message is EA1803030303EB: trunk 3,
            // caller 333. Each notice can so be told by its text.
            QString digits;
            for (int i = 0; i < t; ++i)
                digits += QStringLiteral("0%1").arg(t);
            f.console->dispatcher().Chuli(QStringLiteral("EA180%1%2EB").arg(t).arg(digits));
        }
        // Closed notices can still be children of the window for a while, so only visible ones
        // count. They are sorted by place, because findChildren() does not list them by position.
        // Place 0 is the corner. Call it anew after each change instead of keeping the pointers,
        // as a closed notice may be deleted.
        auto visibleNotices = [&f] {
            QList<THintForm *> shown;
            for (THintForm *n : f.window->findChildren<THintForm *>())
                if (n->isVisible())
                    shown << n;
            std::sort(shown.begin(), shown.end(), [](THintForm *a, THintForm *b) { return a->place() < b->place(); });
            return shown;
        };
        // Gives null while the line is hidden, so a test can ask for its absence as well as its
        // text.
        auto summary = [&f]() -> QLabel * {
            auto *line = f.window->findChild<QLabel *>("lblMoreCalls");
            return line && line->isVisible() ? line : nullptr;
        };
        QList<THintForm *> notices = visibleNotices();
        QCOMPARE(notices.size(), 3);
        QCOMPARE(notices[0]->message(), QStringLiteral("55555"));
        QCOMPARE(notices[1]->message(), QStringLiteral("4444"));
        QCOMPARE(notices[2]->message(), QStringLiteral("333"));
        QVERIFY(summary());
        // Five calls less the three shown leave callers 22 and 1 waiting.
        QCOMPARE(summary()->text(), QStringLiteral("另有 2 个来电"));

        // The area and the notices' frames are in screen coordinates, as the notices are windows
        // of their own.
        const QRect area = f.window->noticeArea();
        QVERIFY(area.bottom() < f.window->screen()->availableGeometry().bottom());
        QList<QRect> taken { summary()->frameGeometry() };
        for (THintForm *n : notices)
            taken << n->frameGeometry();
        for (int i = 0; i < taken.size(); ++i) {
            QVERIFY(area.contains(taken[i]));
            for (int j = i + 1; j < taken.size(); ++j)
                QVERIFY(!taken[i].intersects(taken[j]));
        }
        // One column at the right edge: the board's middle stays clear.
        for (const QRect &r : taken)
            QCOMPARE(r.right(), area.right());
        // Clear of every control the operator types in or presses on the
        // monitor, and of the status bar.
        QList<QWidget *> controls;
        // The window() test leaves out controls that stand in other windows, such as the notices'
        // own close buttons. These are children of the main window too, and would always overlap
        // their notice.
        for (QWidget *w : f.window->findChildren<QWidget *>())
            if (w->isVisible() && w->window() == f.window.get() && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                                   || qobject_cast<QComboBox *>(w) || qobject_cast<QTabBar *>(w)))
                controls << w;
        controls << f.window->statusBar();
        for (QWidget *c : controls) {
            // A control's geometry is relative to its parent, so it is mapped to the screen before
            // it is compared with the notices.
            const QRect onScreen(c->mapToGlobal(QPoint(0, 0)), c->size());
            for (const QRect &r : taken)
                QVERIFY2(!r.intersects(onScreen), qPrintable(c->objectName() + " " + c->metaObject()->className()));
        }

        // Each notice opens its own caller, not the last one.
        QCOMPARE(f.console->incoming().lastCallerNumber(), QStringLiteral("55555"));
        // Opening a card does not close its notice: 333 still holds a place in the counts that
        // follow.
        QTest::mouseClick(notices[2]->findChild<QLabel *>("AdLabel"), Qt::LeftButton);
        QTRY_COMPARE(cards, QStringList({ "333" }));
        QVERIFY(!f.window->isMonitorShown());

        // A closed notice's place goes to the newest waiting one.
        notices[0]->findChild<QToolButton *>("CloseBtn")->click();
        // With 55555 closed, four calls are left: 4444, 333 and 22 are shown and 1 is counted on
        // the line.
        QTRY_COMPARE(visibleNotices().size(), 3);
        QTRY_COMPARE(visibleNotices()[2]->message(), QStringLiteral("22"));
        QCOMPARE(visibleNotices()[0]->message(), QStringLiteral("4444"));
        QCOMPARE(summary()->text(), QStringLiteral("另有 1 个来电"));
        QTest::mouseClick(visibleNotices()[2]->findChild<QLabel *>("AdLabel"), Qt::LeftButton);
        QTRY_COMPARE(cards, QStringList({ "333", "22" }));
        // The next call stands in the corner again.
        f.console->dispatcher().Chuli(QStringLiteral("EA180606EB"));
        QCOMPARE(visibleNotices()[0]->message(), QStringLiteral("6"));
        QCOMPARE(summary()->text(), QStringLiteral("另有 2 个来电"));
        // Closing a notice can bring a waiting one into view, so all of them are closed, not just
        // the visible three. With no call left to count, the line has to go.
        for (THintForm *n : f.window->findChildren<THintForm *>())
            n->close();
        QTRY_VERIFY(!summary());
    }

    // On a 1024 x 768 screen (less the desktop's title bar) every extension
    // and trunk cell and every caller-log column is in sight.
    void boardFitsSmallScreen()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        // Long values for the caller log, so that the column widths are measured against a full
        // row. The insert is not announced, so the log is reloaded by hand.
        QVERIFY(f.tmp.db().exec("insert into laidian(ldlx, calling, callendo, talktime) values(?,?,?,?)",
                                { "未接来电", "008613912345678", "30", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)) }));
        f.window->reloadCallerLog();
        // Qt does not make a window with a layout smaller than its minimum, so a larger hint would
        // already defeat the resize below.
        QVERIFY(f.window->minimumSizeHint().width() <= 1024);
        // The window comes up maximised, and a geometry set in that state would not be taken as
        // its size.
        f.window->setWindowState(Qt::WindowNoState);
        f.window->setGeometry(0, 0, 1024, 740);
        QTRY_COMPARE(f.window->size(), QSize(1024, 740));
        for (QTableView *grid : { static_cast<QTableView *>(f.window->extensionGrid()),
                                  static_cast<QTableView *>(f.window->trunkGrid()),
                                  f.window->callerLogPanel()->view() }) {
            // A header no longer than the viewport means that no column is hidden behind a
            // horizontal scroll bar.
            QVERIFY2(grid->horizontalHeader()->length() <= grid->viewport()->width(), qPrintable(grid->objectName()));
        }
        QTableView *log = f.window->callerLogPanel()->view();
        for (int c = 0; c < log->model()->columnCount(); ++c)
            QVERIFY(log->columnWidth(c) >= log->fontMetrics().horizontalAdvance(log->model()->index(0, c).data().toString()));
        for (StatusGrid *grid : { f.window->extensionGrid(), f.window->trunkGrid() }) {
            QVERIFY(grid->verticalHeader()->length() <= grid->viewport()->height());
            QFont smallest = grid->font();
            smallest.setPixelSize(StatusGrid::SmallestTextPx);
            // The last number of each grid is its widest text: 256 extensions end at 8256 and the
            // trunks at 外线30. It has to fit a column at least in the smallest text size the grid
            // may shrink to.
            const QString widest = grid == f.window->extensionGrid() ? "8256" : "外线30";
            QVERIFY(grid->columnWidth(0) >= QFontMetrics(smallest).horizontalAdvance(widest));
        }
    }

    void layoutKeptInSettings()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        f.window->setWindowState(Qt::WindowNoState);
        // Larger than the minimum, so that Qt takes the size as given and the later comparison can
        // be exact.
        const QRect placed(QPoint(40, 50), f.window->minimumSizeHint() + QSize(60, 40));
        f.window->setGeometry(placed);
        QTRY_COMPARE(f.window->geometry(), placed);
        auto *main = f.window->findChild<QSplitter *>("splMain");
        auto *left = f.window->findChild<QSplitter *>("splLeft");
        // The new sizes add up to the old total, since a splitter scales any others to fit its
        // length.
        const int width = main->sizes().value(0) + main->sizes().value(1);
        main->setSizes({ width - 150, 150 });
        // Read back instead of using the numbers just set: the splitter may shift them to respect
        // its children's minimum sizes.
        const QList<int> mainSizes = main->sizes();
        const int height = left->sizes().value(0) + left->sizes().value(1);
        left->setSizes({ height / 3, height - height / 3 });
        const QList<int> leftSizes = left->sizes();
        // The layout is written to the settings when the window is left, so this has to come
        // before the settings are read.
        f.press(QStringLiteral("退出"));
        QVERIFY(!Settings().mainWindowGeometry().isEmpty());
        QCOMPARE(Settings().splitterSizes("splMain"), mainSizes);

        // A broken value leaves that splitter as laid out.
        QVERIFY(WriteIni(Settings().file(), QStringLiteral("窗口布局"), QStringLiteral("splBoard"), "x,1"));
        QVERIFY(Settings().splitterSizes("splBoard").isEmpty());

        // The same order as in the fixture's destructor: the old window must be gone before the
        // console it was built on is replaced. The settings file and the database stay, so the new
        // window sees what the old one stored.
        f.window.reset();
        f.console = std::make_unique<Console>(f.tmp.db());
        f.window = std::make_unique<TfrmMain>(f.console->mainWindowLinks());
        f.window->show();
        // A stored geometry wins over the maximised state in which a window without one comes up.
        QVERIFY(!(f.window->windowState() & Qt::WindowMaximized));
        QTRY_COMPARE(f.window->geometry(), placed);
        QCOMPARE(f.window->findChild<QSplitter *>("splMain")->sizes(), mainSizes);
        QCOMPARE(f.window->findChild<QSplitter *>("splLeft")->sizes(), leftSizes);
    }

    void missingWindowsLeaveButtonsDisabled()
    {
        MainFixture f;
        // No factories are set in this test. The buttons that need one are disabled, and the three
        // below work without.
        for (const char *caption : { "参数设置", "费率设置", "话单查询", "话务统计", "叫醒设置", "客户资料" })
            QVERIFY2(!f.window->toolbarAction(QString::fromUtf8(caption))->isEnabled(), caption);
        for (const char *caption : { "话务监控", "用户登录", "退出" })
            QVERIFY2(f.window->toolbarAction(QString::fromUtf8(caption))->isEnabled(), caption);
    }

    void exitSendsExitThenClose()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        const qsizetype startup = f.received.size();
        f.press(QStringLiteral("退出"));
        QVERIFY(f.waitFor(hex("EE230B75A1000CEB")));
        // An exact comparison, so it covers the order of the two commands and also that nothing
        // else is sent.
        QCOMPARE(f.received.mid(startup), hex("EE64EB" "EE230B75A1000CEB"));
        QVERIFY(!f.window->isVisible());
    }

    // With a call up "退出" asks first, No preselected; No keeps the window
    // and sends nothing, Yes leaves as always.
    void exitAsksWhileACallIsUp()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        QVERIFY(f.window->exitQuestion().isEmpty());
        // Trunk 1 rings with caller 1, which already counts as a call, answered or not.
        f.console->dispatcher().Chuli(QStringLiteral("EA180101EB"));
        QCOMPARE(f.window->exitQuestion(), QStringLiteral("有 1 个通话正在进行。\n确定要退出吗？"));
        const qsizetype startup = f.received.size();
        // Takes over as presenter from the fixture's recorder, so the questions from here on land
        // in msgs and f.boxes sees none of them.
        MsgRecorder msgs;
        f.press(QStringLiteral("退出"));
        QVERIFY(msgs.shown.contains(QStringLiteral("noyes:有 1 个通话正在进行。\n确定要退出吗？")));
        QVERIFY(msgs.captions.contains(QStringLiteral("确认退出")));
        QVERIFY(f.window->isVisible());
        QTest::qWait(50);
        QCOMPARE(f.received.size(), startup);
        msgs.answer = [](const QString &) { return MsgResult::Yes; };
        f.press(QStringLiteral("退出"));
        QVERIFY(f.waitFor(hex("EE230B75A1000CEB")));
        // received grows only inside waitFor(), so this also covers the first press: anything sent
        // after the No would stand in front of EE64EB here.
        QCOMPARE(f.received.mid(startup), hex("EE64EB" "EE230B75A1000CEB"));
        QVERIFY(!f.window->isVisible());
        QCOMPARE(msgs.shown.filter(QStringLiteral("noyes:有 1 个通话")).size(), 2);
    }

    void loginExitProgramClosesWindow()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        const qsizetype startup = f.received.size();
        bool sawLogin = false;
        QTimer answer;
        // The press below does not return while the login dialog is open, so the answer has to
        // come from a timer that runs in the dialog's own event loop. It polls because the dialog
        // is not up yet when the timer starts.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *login = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget())) {
                sawLogin = true;
                login->done(TfrmLogin::ExitProgram);
            }
        });
        answer.start(10);
        f.press(QStringLiteral("用户登录"));
        answer.stop();
        // Without this the test could pass although no login dialog ever appeared.
        QVERIFY(sawLogin);
        QVERIFY(!f.window->isVisible());
        // Closed by the close box path: the close command, no exit command.
        QVERIFY(f.waitFor(hex("EE230B75A1000CEB")));
        QCOMPARE(f.received.mid(startup), hex("EE230B75A1000CEB"));
    }

    void parameterPrompt_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes fetches") << true;
        QTest::newRow("no sends nothing") << false;
    }
    void parameterPrompt()
    {
        QFETCH(bool, yes);
        MainFixture f;
        bool boardMovedDuringPrompt = false;
        // Set before the window is shown, because the question can come at any time after that.
        // The peer is tested for null for the same reason: the connection may not have been
        // accepted yet.
        f.boxes.answer = [&](const QString &) {
            // While the question waits, the exchange reports an off-hook on
            // port 5; it must reach the board before the answer is given.
            if (f.peer) {
                f.peer->write(hex("EA1005EB"));
                // Runs the event loop inside the message box's answer. Port 5 is cell (4, 0), as
                // the grid is filled downwards, 16 to a column.
                boardMovedDuringPrompt = QTest::qWaitFor(
                    [&] { return f.window->extensionGrid()->cellText(4, 0) == QStringLiteral(" 8005"); }, 5000);
            }
            return yes ? MsgResult::Yes : MsgResult::No;
        };
        QVERIFY(f.showAndConnect());
        QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.shown.isEmpty(), 10000);
        QCOMPARE(f.boxes.shown, QStringList({ "yesno:获 取 交 换 机 参 数!" }));
        QCOMPARE(f.boxes.captions, QStringList({ "确认获取" }));
        QVERIFY(boardMovedDuringPrompt);

        // The exit command marks the end of what the prompt could have sent.
        f.press(QStringLiteral("退出"));
        QVERIFY(f.waitFor(hex("EE64EB")));
        // indexOf() gives -1 when the command is not there, so the comparison covers both rows.
        // Everything up to the exit command has been read by now, so its absence in the "no" row
        // is certain and needs no waiting time.
        const qsizetype fetch = f.received.indexOf(hex("EE230BA234560CEB"));
        QCOMPARE(fetch >= 0, yes);
        if (yes)
            QVERIFY(fetch < f.received.indexOf(hex("EE64EB")));
        // Port 5 is still off the hook, yet leaving asked nothing: an extension that is merely off
        // the hook does not count as a call in progress.
        QCOMPARE(f.boxes.shown.size(), 1);
    }

    void boardViewsFollowModel()
    {
        MainFixture f;
        Board &board = f.console->board();
        // The window is not shown, so the start-up has not loaded the lists. Without them the
        // board has no numbers such as 8017 to put in the cells.
        QVERIFY(f.console->loadExtensionLists());
        StatusGrid *ext = f.window->extensionGrid();
        StatusGrid *trunks = f.window->trunkGrid();
        QVERIFY(!ext->currentItem());

        board.setExtensionBusy(17);
        board.setExtensionBusy(256);
        // Ports run down the columns, 16 to each: 17 is row 0 of column 1, and 256 is row 15 of
        // column 15, since 15 * 16 + 15 + 1 = 256.
        QCOMPARE(ext->cellText(0, 1), QStringLiteral(" 8017"));
        QCOMPARE(ext->cellText(15, 15), QStringLiteral(" 8256"));
        board.clearExtensionCell(17);
        QCOMPARE(ext->cellText(0, 1), QString());

        board.setTrunkInUse(2);
        board.setTrunkInUse(30);
        // Trunks also run downwards, but only two to a column: 2 is (1, 0), and 30 is (1, 14),
        // since 14 * 2 + 1 + 1 = 30. Cell (0, 15) would be trunk 31 and stays empty.
        QCOMPARE(trunks->cellText(1, 0), QStringLiteral(" 外线2"));
        QCOMPARE(trunks->cellText(1, 14), QStringLiteral(" 外线30"));
        QCOMPARE(trunks->cellText(0, 15), QString());

        QPushButton *first = f.window->activityPanel()->button(1);
        QCOMPARE(first->objectName(), QStringLiteral("rzbtbtn1"));
        QVERIFY(first->icon().isNull());
        board.Xiantu(QStringLiteral("(5)8005-提机"));
        QVERIFY(!first->icon().isNull());
        // The second argument picks the entry of extension 8005, so the same button changes its
        // text and no second one is taken. The carriage return becomes a line feed on the button.
        board.XiantuJ(QStringLiteral("(3.)8005-出外线\rCALL:"), QStringLiteral("8005-"));
        QCOMPARE(first->text(), QStringLiteral("(3.)8005-出外线\nCALL:"));
        board.Guatu(QStringLiteral("8005-"));
        QCOMPARE(first->text(), QString());
        QVERIFY(first->icon().isNull());

        QCOMPARE(f.window->lamp()->colour(), QColor(255, 0, 0));
        board.setLamp(LampColor::Lime);
        QCOMPARE(f.window->lamp()->colour(), QColor(0, 255, 0));
    }

    void gridsFollowConsole()
    {
        MainFixture f;
        QVERIFY(f.console->loadExtensionLists());
        f.window->reloadCurrentRecords();
        f.window->reloadCallerLog();
        QCOMPARE(f.window->callerLogPanel()->footerText(), QStringLiteral("记录数：0"));

        // An answered incoming call is logged and the caller log shows it
        // (the grids reload a moment after a change).
        f.console->dispatcher().Chuli(QStringLiteral("EA18030103080AEB"));
        f.console->dispatcher().Chuli(QStringLiteral("EA190305EB"));
        QTRY_COMPARE(f.window->callerLogPanel()->footerText(), QStringLiteral("记录数：1"));
        QCOMPARE(f.window->callerLogPanel()->view()->model()->index(0, 1).data().toString(), QStringLiteral("1380"));

        // Written past the console, so the signal that a stored record would bring is sent by
        // hand.
        QVERIFY(f.tmp.db().exec("insert into huadan(calling, endtime) values(?,?)", { "8001", QDateTime::currentDateTime() }));
        emit f.console->recordsChanged();
        QTRY_COMPARE(f.window->recordsPanel()->footerText(), QStringLiteral("记录数：1"));

        emit f.console->statusMessage(QStringLiteral("话单保存失败"));
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("话单保存失败"));
    }

    // A burst of records and answered calls reloads each grid a few times,
    // not once per row; the last rows are shown.
    void burstReloadsGridsAFewTimes()
    {
        MainFixture f;
        QVERIFY(f.console->loadExtensionLists());
        f.window->reloadCurrentRecords();
        f.window->reloadCallerLog();
        // The spies are made after the two reloads by hand, so they count only what the burst
        // causes.
        QSignalSpy recordLoads(f.window->recordsPanel()->model(), &SqlGridModel::loaded);
        QSignalSpy logLoads(f.window->callerLogPanel()->model(), &SqlGridModel::loaded);
        QByteArray burst;
        // Each record ends at its own minute: the same record twice is stored once.
        for (int i = 0; i < 300; ++i)
            burst += QByteArray::fromHex(QStringLiteral("EA620C00010301%1%2")
                                             .arg(10 + i / 60, 2, 10, QLatin1Char('0'))
                                             .arg(i % 60, 2, 10, QLatin1Char('0'))
                                             .toLatin1()
                                         + "86A55512E0000000EB");
        for (int i = 0; i < 100; ++i)
            burst += QByteArray::fromHex("EA18030103080AEBEA190305EB");
        // All 500 messages go in with one call, so no event loop runs between them and the reloads
        // can be gathered into one.
        f.console->link().receive(burst);
        QTRY_COMPARE(f.window->recordsPanel()->footerText(), QStringLiteral("记录数：50"));
        QTRY_COMPARE(f.window->callerLogPanel()->footerText(), QStringLiteral("记录数：50"));
        // All 300 records are stored, although the footer stops at 50: the limit lies in what the
        // grid loads, not in what is saved.
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), 300);
        QCOMPARE(recordLoads.count(), 1);
        QCOMPARE(logLoads.count(), 1);
    }

    void incomingCallShowsNotice()
    {
        MainFixture f;
        QString customerOpenedWith;
        MainWindowFactories factories;
        factories.customerWindow = [&](const QString &caller) {
            customerOpenedWith = caller;
            // A factory may return no window, and the click must still get through with the
            // caller's number.
            return nullptr;
        };
        f.window->setFactories(factories);
        QVERIFY(f.tmp.db().exec("insert into info(\"name\", dh, kouwei, bz3) values(?,?,?,?)",
                                { "王大伟\r\n先生", "13800", "不吃辣\r\n少盐", "常客" }));
        f.console->incoming().setScreenPop(QStringLiteral("开"));
        // Trunk 3, digits 1 3 8 0 0. This is the number stored with the customer, so the notice
        // can add the name and notes to it.
        f.console->dispatcher().Chuli(QStringLiteral("EA18030103080A0AEB"));

        auto *notice = f.window->findChild<THintForm *>();
        QVERIFY(notice);
        // The fields are joined by line feeds, and line breaks inside a field stay as stored. In
        // GBK a Chinese character takes two bytes, so the text up to and including 少盐 is exactly
        // 37 bytes, and the line feed and 常客 make up the other 5.
        const QString full = QStringLiteral("13800\n王大伟\r\n先生\n13800\n不吃辣\r\n少盐\n常客");
        auto *message = notice->findChild<QLabel *>("MsgLabel");
        QCOMPARE(message->toolTip(), full);
        // 42 bytes in GBK: the label keeps the first 37 and adds "...".
        QCOMPARE(message->text(), QStringLiteral("13800\n王大伟\r\n先生\n13800\n不吃辣\r\n少盐..."));

        auto *link = notice->findChild<QLabel *>("AdLabel");
        QCOMPARE(link->text(), QStringLiteral("来电提示系统［详细资料]"));
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE(customerOpenedWith, QStringLiteral("13800"));
    }
};

// Widgets need a full QApplication, so the guiless main of the link tests would not do here.
QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
