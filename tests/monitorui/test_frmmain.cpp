#include "db/tempdb.h"
#include "loopbackexchange.h"
#include "msgrecorder.h"

#include "admin/session.h"
#include "admin/ui/frmlogin.h"
#include "core/ini.h"
#include "core/settings.h"
#include "monitor/console.h"
#include "monitor/ui/boardviews.h"
#include "monitor/ui/callerlogpanel.h"
#include "monitor/ui/frmmain.h"
#include "monitor/ui/hintform.h"
#include "monitor/ui/recordspanel.h"

#include <QAction>
#include <QApplication>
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
    MainFixture()
    {
        server.listen(QHostAddress::LocalHost);
        Settings settings;
        pointLinkAtLoopback(server.serverPort());
        console = std::make_unique<Console>(tmp.db());
        window = std::make_unique<TfrmMain>(*console);
    }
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
        peer = server.nextPendingConnection();
        return waitFor(hex("EE230B75100CEB"));
    }
    bool waitFor(const QByteArray &bytes)
    {
        return QTest::qWaitFor(
            [&] {
                received += peer->readAll();
                return received.contains(bytes);
            },
            5000);
    }
    void press(const QString &caption)
    {
        QAction *a = window->toolbarAction(caption);
        QVERIFY2(a, qPrintable(caption));
        a->trigger();
    }

    TempDb tmp;
    MsgRecorder boxes;
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray received;
    std::unique_ptr<Console> console;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT
private slots:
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
        if (!vendor.isEmpty())
            QVERIFY(WriteIni(Settings().file(), QStringLiteral("厂家"), QStringLiteral("名称"), vendor));
        QVERIFY(f.tmp.db().exec("insert into huadan(calling, calledno, endtime) values(?,?,?)",
                                { "8001", "13800001111", QDateTime(QDate(2024, 5, 1), QTime(9, 0)) }));
        QVERIFY(f.showAndConnect());

        QCOMPARE(f.window->windowTitle(), caption);
        QVERIFY(f.window->windowState() & Qt::WindowMaximized);
        QCOMPARE(f.window->findChild<QLabel *>("rzfldsts1")->text(), QStringLiteral("通讯模式［网络联接］127.0.0.1"));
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
        factories.wakeUpWindow = [&] { opened << QStringLiteral("叫醒设置"); };
        factories.customerWindow = [&](const QString &caller) { opened << QStringLiteral("客户资料:") + caller; };
        f.window->setFactories(factories);
        for (const char *caption : { "话务监控", "参数设置", "费率设置", "话单查询", "叫醒设置", "用户登录", "客户资料", "退出" })
            QVERIFY2(f.window->toolbarAction(QString::fromUtf8(caption))->isEnabled(), caption);
        QVERIFY(!f.window->toolbarAction(QStringLiteral("帮助"))->isVisible());

        // The restricted operator: four buttons do nothing.
        LoginState::current().set(QStringLiteral("操作员"), QStringLiteral("操作员"), {});
        for (const char *caption : { "参数设置", "费率设置", "客户资料", "话单查询", "叫醒设置" })
            f.press(QString::fromUtf8(caption));
        QCOMPARE(opened, QStringList({ "话单查询", "叫醒设置" }));
        QVERIFY(f.window->isMonitorShown());
        QCOMPARE(f.window->hostPanel()->count(), 0);

        // Another operator logs in: the same buttons work, each press makes
        // one more window inside the host panel.
        opened.clear();
        LoginState::current().set(QStringLiteral("张经理"), QStringLiteral("张经理"), {});
        f.press(QStringLiteral("参数设置"));
        f.press(QStringLiteral("费率设置"));
        f.press(QStringLiteral("参数设置"));
        QCOMPARE(opened, QStringList({ "参数设置", "费率设置", "参数设置" }));
        QVERIFY(!f.window->isMonitorShown());
        QCOMPARE(f.window->hostPanel()->count(), 3);
        QWidget *hosted = f.window->hostPanel()->currentWidget();
        QVERIFY(!hosted->isWindow());
        QCOMPARE(hosted->parentWidget(), f.window->hostPanel());

        // Back as the restricted operator the monitor cannot be brought back...
        LoginState::current().set(QStringLiteral("操作员"), QStringLiteral("操作员"), {});
        f.press(QStringLiteral("话务监控"));
        QVERIFY(!f.window->isMonitorShown());
        // ...until someone else logs in.
        LoginState::current().set(QStringLiteral("张经理"), QStringLiteral("张经理"), {});
        f.press(QStringLiteral("话务监控"));
        QVERIFY(f.window->isMonitorShown());

        // "客户资料" starts without the last caller's number.
        opened.clear();
        f.console->dispatcher().Chuli(QStringLiteral("EA18030103080AEB"));
        QCOMPARE(f.console->incoming().lastCallerNumber(), QStringLiteral("1380"));
        f.press(QStringLiteral("客户资料"));
        QCOMPARE(opened, QStringList({ "客户资料:" }));
        QVERIFY(f.console->incoming().lastCallerNumber().isEmpty());

        // The call-record window is a window of its own, owned by the main window.
        f.press(QStringLiteral("话单查询"));
        auto records = f.window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        const bool separateWindow = std::any_of(records.begin(), records.end(), [](QWidget *w) {
            return w->isWindow() && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose);
        });
        QVERIFY(separateWindow);
    }

    void missingWindowsLeaveButtonsDisabled()
    {
        MainFixture f;
        for (const char *caption : { "参数设置", "费率设置", "话单查询", "叫醒设置", "客户资料" })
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
        QCOMPARE(f.received.mid(startup), hex("EE64EB" "EE230B75A1000CEB"));
        QVERIFY(!f.window->isVisible());
    }

    void loginExitProgramClosesWindow()
    {
        MainFixture f;
        QVERIFY(f.showAndConnect());
        const qsizetype startup = f.received.size();
        bool sawLogin = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *login = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget())) {
                sawLogin = true;
                login->done(TfrmLogin::ExitProgram);
            }
        });
        answer.start(10);
        f.press(QStringLiteral("用户登录"));
        answer.stop();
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
        f.boxes.answer = [&](const QString &) {
            // While the question waits, the exchange reports an off-hook on
            // port 5; it must reach the board before the answer is given.
            if (f.peer) {
                f.peer->write(hex("EA1005EB"));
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
        const qsizetype fetch = f.received.indexOf(hex("EE230BA234560CEB"));
        QCOMPARE(fetch >= 0, yes);
        if (yes)
            QVERIFY(fetch < f.received.indexOf(hex("EE64EB")));
        QCOMPARE(f.boxes.shown.size(), 1);
    }

    void boardViewsFollowModel()
    {
        MainFixture f;
        Board &board = f.console->board();
        QVERIFY(f.console->loadExtensionLists());
        StatusGrid *ext = f.window->extensionGrid();
        StatusGrid *trunks = f.window->trunkGrid();
        QVERIFY(!ext->currentItem());

        board.setExtensionBusy(17);
        board.setExtensionBusy(256);
        QCOMPARE(ext->cellText(0, 1), QStringLiteral(" 8017"));
        QCOMPARE(ext->cellText(15, 15), QStringLiteral(" 8256"));
        board.clearExtensionCell(17);
        QCOMPARE(ext->cellText(0, 1), QString());

        board.setTrunkInUse(2);
        board.setTrunkInUse(30);
        QCOMPARE(trunks->cellText(1, 0), QStringLiteral(" 外线2"));
        QCOMPARE(trunks->cellText(1, 14), QStringLiteral(" 外线30"));
        QCOMPARE(trunks->cellText(0, 15), QString());

        QPushButton *first = f.window->activityPanel()->button(1);
        QCOMPARE(first->objectName(), QStringLiteral("rzbtbtn1"));
        QVERIFY(first->icon().isNull());
        board.Xiantu(QStringLiteral("(5)8005-提机"));
        QVERIFY(!first->icon().isNull());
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

        // An answered incoming call is logged and the caller log shows it.
        f.console->dispatcher().Chuli(QStringLiteral("EA18030103080AEB"));
        f.console->dispatcher().Chuli(QStringLiteral("EA190305EB"));
        QCOMPARE(f.window->callerLogPanel()->footerText(), QStringLiteral("记录数：1"));
        QCOMPARE(f.window->callerLogPanel()->view()->model()->index(0, 1).data().toString(), QStringLiteral("1380"));

        QVERIFY(f.tmp.db().exec("insert into huadan(calling, endtime) values(?,?)", { "8001", QDateTime::currentDateTime() }));
        emit f.console->recordsChanged();
        QCOMPARE(f.window->recordsPanel()->footerText(), QStringLiteral("记录数：1"));

        emit f.console->statusMessage(QStringLiteral("话单保存失败"));
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("话单保存失败"));
    }

    void incomingCallShowsNotice()
    {
        MainFixture f;
        QString customerOpenedWith;
        MainWindowFactories factories;
        factories.customerWindow = [&](const QString &caller) { customerOpenedWith = caller; };
        f.window->setFactories(factories);
        QVERIFY(f.tmp.db().exec("insert into info(\"name\", dh, kouwei, bz3) values(?,?,?,?)",
                                { "王大伟\r\n先生", "13800", "不吃辣\r\n少盐", "常客" }));
        f.console->incoming().setScreenPop(QStringLiteral("开"));
        f.console->dispatcher().Chuli(QStringLiteral("EA18030103080A0AEB"));

        auto *notice = f.window->findChild<THintForm *>();
        QVERIFY(notice);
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

QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
