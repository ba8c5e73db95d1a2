/*
 * Builds the console's main window and ties the core's signals to it. The constructor creates the
 * toolbar, the monitor page, the status bar and the tray icon, then connects events to them; the
 * first showEvent() restores the dividers, starts the core and loads the lists, and closeEvent()
 * saves the layout and shuts the core down. A stack holds two pages, the monitor and the host
 * panel, and embedWindow() puts a window made by one of the factories on the second. Operator
 * rights are checked when a button is pressed, while a button whose factory is unset is disabled.
 */
#include "monitor/ui/frmmain.h"

#include "admin/session.h"
#include "admin/ui/frmlogin.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/ui/modalforms.h"
#include "db/changenotifier.h"
#include "monitor/board.h"
#include "monitor/consoleevents.h"
#include "monitor/incomingcalls.h"
#include "monitor/ui/boardviews.h"
#include "monitor/ui/callerlogpanel.h"
#include "monitor/ui/coalescedrefresh.h"
#include "monitor/ui/hintform.h"
#include "monitor/ui/hostpanel.h"
#include "monitor/ui/icons.h"
#include "monitor/ui/frmrejected.h"
#include "monitor/ui/recordspanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace pbx {

namespace {
// Both in milliseconds: the parameter question comes 1.5 seconds after construction, and a status
// bar message clears after 10 seconds.
constexpr int ParameterPromptMs = 1500;
constexpr int StatusMessageMs = 10000;
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Toolbar captions.
const QString Monitor = QStringLiteral("话务监控");
const QString Parameters = QStringLiteral("参数设置");
const QString Tariffs = QStringLiteral("费率设置");
const QString Records = QStringLiteral("话单查询");
const QString Statistics = QStringLiteral("话务统计");
const QString WakeUp = QStringLiteral("叫醒设置");
const QString Login = QStringLiteral("用户登录");
const QString Customers = QStringLiteral("客户资料");
const QString Exit = QStringLiteral("退出");
const QString Help = QStringLiteral("帮助");

// What the restricted operator is told when pressing a button kept from them.
const QString RefusedText = QStringLiteral("对不起，你的操作级别权限不够，请用管理员登录");

// Room left between notices and the bottom of the work area beyond the
// caller log's controls and the status bar.
constexpr int NoticeMargin = 4;

// Reads the login state anew at each call, so a change of operator counts from the next press of a
// button.
bool restricted()
{
    return LoginState::current().isRestricted();
}

// Wraps one page in a tab widget just to give it a captioned tab. The page becomes the tab
// widget's child; the tab widget itself has no parent yet, so the caller must place it in a
// splitter, which then owns it.
QTabWidget *tabs(const QString &name, QWidget *page, const QString &caption)
{
    auto *t = new QTabWidget;
    t->setObjectName(name);
    t->addTab(page, caption);
    return t;
}
} // namespace

TfrmMain::TfrmMain(MainWindowLinks core, QWidget *parent)
    : QMainWindow(parent)
    , m_core(std::move(core))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(programIcon());
    setWindowTitle(applicationTitle());
    // These calls must precede the connections below, which use the labels and the caller log they
    // create, and updateButtons(), which looks up the toolbar's actions.
    buildToolbar();
    buildMonitor();
    buildStatusBar();
    buildTrayIcon();
    updateButtons();

    connect(&m_core.events, &ConsoleEvents::linkStatusChanged, m_linkField, &QLabel::setText);
    // A burst of records reloads each grid a few times a second, not once
    // per record.
    auto *recordsRefresh = new CoalescedRefresh(CoalescedRefresh::DefaultMs, this);
    recordsRefresh->setObjectName(QStringLiteral("recordsRefresh"));
    // With records at 0, 100 and 200 ms the grid reloads once, at 250 ms.
    connect(&m_core.events, &ConsoleEvents::recordsChanged, recordsRefresh, &CoalescedRefresh::changed);
    connect(recordsRefresh, &CoalescedRefresh::refresh, this, &TfrmMain::reloadCurrentRecords);
    auto *callerLogRefresh = new CoalescedRefresh(CoalescedRefresh::DefaultMs, this);
    callerLogRefresh->setObjectName(QStringLiteral("callerLogRefresh"));
    connect(&m_core.incoming, &IncomingCalls::callerLogChanged, callerLogRefresh, &CoalescedRefresh::changed);
    // Goes to callLogged() rather than reload(), so a new call does not wipe out a search result.
    connect(callerLogRefresh, &CoalescedRefresh::refresh, m_callerLog, &CallerLogPanel::callLogged);
    // The records other desks on the same database server reject count in
    // the status bar too (the grids follow other desks themselves).
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        // Before the first show these notices are ignored; the count then comes from the direct
        // call at the end of the wiring.
        if (m_started && (what & ChangeNotifier::RejectedRecords))
            updateRejectedCount();
    });
    connect(&m_core.events, &ConsoleEvents::statusMessage, this,
            [this](const QString &text) { statusBar()->showMessage(text, StatusMessageMs); });
    connect(&m_core.events, &ConsoleEvents::recordsWaitingChanged, this, [this](int records) {
        m_waitingField->setText(ConsoleEvents::waitingText(records));
        m_waitingField->setVisible(records > 0);
    });
    // A lost connection stands in its own red field until it is back, whereas the return is only a
    // passing message. The field's width is capped, so the tooltip repeats the text in full.
    connect(&m_core.events, &ConsoleEvents::databaseConnectionChanged, this, [this](bool connected, const QString &text) {
        m_databaseField->setText(connected ? QString() : text);
        m_databaseField->setToolTip(connected ? QString() : text);
        m_databaseField->setVisible(!connected);
        if (connected)
            statusBar()->showMessage(text, StatusMessageMs);
    });
    auto *rejectedRefresh = new CoalescedRefresh(CoalescedRefresh::DefaultMs, this);
    connect(&m_core.events, &ConsoleEvents::recordRejected, rejectedRefresh, &CoalescedRefresh::changed);
    connect(rejectedRefresh, &CoalescedRefresh::refresh, this, &TfrmMain::updateRejectedCount);
    // Nothing has signalled yet, so this first count makes records rejected earlier show from the
    // start.
    updateRejectedCount();
    connect(&m_core.incoming, &IncomingCalls::noticeRequested, this, &TfrmMain::showNotice);

    // Asked once, a moment after the window came up.
    m_parameterPrompt = new QTimer(this);
    m_parameterPrompt->setObjectName(QStringLiteral("tmrParameterPrompt"));
    m_parameterPrompt->setSingleShot(true);
    connect(m_parameterPrompt, &QTimer::timeout, this, &TfrmMain::askParameterFetch);
    m_parameterPrompt->start(ParameterPromptMs);

    // Opens maximised the first time, then as the operator left it.
    if (!restoreGeometry(Settings().mainWindowGeometry()))
        setWindowState(Qt::WindowMaximized);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("RzToolbar1"));
    m_toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(32, 32));

    QStyle *s = style();
    // Passing this as the context ends the connection together with the window. The action is
    // found again later by its caption, not kept in a member.
    auto add = [this](const QString &caption, QStyle::StandardPixmap icon, std::function<void()> slot) {
        QAction *a = m_toolbar->addAction(style()->standardIcon(icon), caption);
        connect(a, &QAction::triggered, this, std::move(slot));
        return a;
    };
    add(Monitor, QStyle::SP_ComputerIcon, [this] { showMonitor(); });
    // The right is checked before the factory is called, so no window is created for an operator
    // who is refused. The tariff and statistics buttons follow the same order.
    add(Parameters, QStyle::SP_FileDialogDetailedView, [this] {
        if (!refuseRestricted())
            openHostedWindow(m_factories.parameterWindow);
    });
    add(Tariffs, QStyle::SP_FileDialogContentsView, [this] {
        if (!refuseRestricted())
            openHostedWindow(m_factories.tariffWindow);
    });
    // Neither this button nor the wake-up button checks the operator's level.
    add(Records, QStyle::SP_FileDialogListView, [this] { openRecordWindow(); });
    add(Statistics, QStyle::SP_FileDialogInfoView, [this] {
        if (!refuseRestricted())
            openHostedWindow(m_factories.statisticsWindow);
    });
    add(WakeUp, QStyle::SP_MediaVolume, [this] { openWakeUpWindow(); });
    add(Login, QStyle::SP_DialogYesButton, [this] { logIn(); });
    add(Customers, QStyle::SP_DirHomeIcon, [this] { openCustomerWindow(); });
    add(Exit, QStyle::SP_DialogCloseButton, [this] { exitProgram(); });
    QAction *help = m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogHelpButton), Help);
    help->setVisible(false);

    // The link lamp stands at the right end.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_lamp = new LinkLamp(m_core.board, m_toolbar);
    m_toolbar->addWidget(m_lamp);
}

// Compares captions, so the constants above serve as keys as well as labels. The actions behind
// the spacer and the lamp have no text and do not match. An unknown caption gives null, which
// updateButtons() does not test for: each caption it asks for must have been added in
// buildToolbar().
QAction *TfrmMain::toolbarAction(const QString &caption) const
{
    for (QAction *a : m_toolbar->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Nests three splitters: splMain holds splLeft and the caller log side by side, splLeft holds
// splBoard above the current records, and splBoard holds the board tabs beside the trunks.
// fitSplitters() counts on this order of panes and on the name splBoard, and the settings store
// the sizes under all three names.
void TfrmMain::buildMonitor()
{
    Board &board = m_core.board;
    m_extensionGrid = new StatusGrid(board, StatusGrid::Extensions);
    m_trunkGrid = new StatusGrid(board, StatusGrid::Trunks);
    m_activityPanel = new ActivityPanel(board);
    auto *activityScroll = new QScrollArea;
    activityScroll->setWidget(m_activityPanel);
    // Lets the panel grow with the tab and scroll only when the tab is too small. Its buttons need
    // 3 * 155 pixels of width, plus 2 gaps of 3 and margins of 4 on both sides: 479 in all.
    activityScroll->setWidgetResizable(true);

    m_boardTabs = new QTabWidget;
    m_boardTabs->setObjectName(QStringLiteral("pgcBoard"));
    m_boardTabs->addTab(m_extensionGrid, QStringLiteral("话务显示"));
    m_boardTabs->addTab(activityScroll, QStringLiteral("动态监控"));

    m_records = new CurrentRecordsPanel(m_core.database);
    m_callerLog = new CallerLogPanel(m_core.database);

    auto *boardRow = new QSplitter(Qt::Horizontal);
    boardRow->setObjectName(QStringLiteral("splBoard"));
    boardRow->addWidget(m_boardTabs);
    boardRow->addWidget(tabs(QStringLiteral("pgcTrunks"), m_trunkGrid, QStringLiteral("外线端口")));
    // Room to spare goes to the extension grid and the record grid; the
    // trunks and the caller log keep what they need.
    boardRow->setStretchFactor(0, 1);
    boardRow->setStretchFactor(1, 0);

    auto *left = new QSplitter(Qt::Vertical);
    left->setObjectName(QStringLiteral("splLeft"));
    left->addWidget(boardRow);
    left->addWidget(tabs(QStringLiteral("pgcRecords"), m_records, QStringLiteral("当前话单")));
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);

    auto *monitor = new QSplitter(Qt::Horizontal);
    monitor->setObjectName(QStringLiteral("splMain"));
    monitor->addWidget(left);
    monitor->addWidget(tabs(QStringLiteral("pgcCallers"), m_callerLog, QStringLiteral("来电显示")));
    monitor->setStretchFactor(0, 1);
    monitor->setStretchFactor(1, 0);
    for (QSplitter *s : { boardRow, left, monitor }) {
        // A pane stops at its minimum size instead of vanishing when its divider is dragged to the
        // edge.
        s->setChildrenCollapsible(false);
        // Qt emits splitterMoved when a handle is dragged, not from setSizes(), so the automatic
        // fit does not mistake its own work for the operator's choice. Moving any one divider ends
        // the fit for all of them.
        connect(s, &QSplitter::splitterMoved, this, [this] { m_layoutChosen = true; });
    }
    m_monitor = monitor;

    m_hostPanel = new HostPanel;
    // m_work is created just below; the lambda reads the member when the signal comes, not now.
    connect(m_hostPanel, &HostPanel::windowLeft, this, [this] { m_work->setCurrentWidget(m_monitor); });

    m_work = new QStackedWidget;
    m_work->setObjectName(QStringLiteral("pnlWork"));
    m_work->addWidget(m_monitor);
    m_work->addWidget(m_hostPanel);
    m_work->setCurrentWidget(m_monitor);
    setCentralWidget(m_work);
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("stbMain"));
    m_linkField = new QLabel(bar);
    m_linkField->setObjectName(QStringLiteral("rzfldsts1"));
    bar->addWidget(m_linkField, 1);
    // Call records kept in memory while the database cannot take them.
    m_waitingField = new QLabel(bar);
    m_waitingField->setObjectName(QStringLiteral("lblRecordsWaiting"));
    m_waitingField->setStyleSheet(QStringLiteral("color: red"));
    m_waitingField->hide();
    bar->addPermanentWidget(m_waitingField);
    // The database server is away: records wait, windows cannot read.
    m_databaseField = new QLabel(bar);
    m_databaseField->setObjectName(QStringLiteral("lblDatabase"));
    m_databaseField->setStyleSheet(QStringLiteral("color: red"));
    m_databaseField->setMaximumWidth(480);
    m_databaseField->hide();
    bar->addPermanentWidget(m_databaseField);
    m_rejectedField = new QLabel(bar);
    m_rejectedField->setObjectName(QStringLiteral("lblRejected"));
    m_rejectedField->setToolTip(QStringLiteral("交换机发来的被叫号码为空或含非数字的话单，未计费；点击查看"));
    m_rejectedField->hide();
    // The signal depends on updateRejectedCount() writing the text as an HTML link; a plain text
    // would leave the label without a reaction to clicks.
    connect(m_rejectedField, &QLabel::linkActivated, this, [this] {
        TfrmRejected window(this);
        window.exec();
    });
    bar->addPermanentWidget(m_rejectedField);
    m_clock = new QLabel(bar);
    m_clock->setObjectName(QStringLiteral("lblClock"));
    bar->addPermanentWidget(m_clock);
    m_clockTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &TfrmMain::updateClock);
    m_clockTimer->start(1000);
    // Without this call the field would stay blank until the timer's first tick a second later.
    updateClock();
}

void TfrmMain::updateRejectedCount()
{
    const int records = TfrmRejected::count();
    m_rejectedField->setText(QStringLiteral("<a href=\"rejected\">拒收话单 %1 条</a>").arg(records));
    m_rejectedField->setVisible(records > 0);
}

// m_tray stays null where there is no tray, which closeEvent() allows for.
void TfrmMain::buildTrayIcon()
{
    // A desktop without a tray runs the console all the same.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setObjectName(QStringLiteral("rztrycn1"));
    m_tray->setToolTip(QStringLiteral("电话交换机管理系统"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            showMaximized();
            activateWindow();
        }
    });
    m_tray->show();
}

// Replaces the whole set of factories, so one left empty in the new set disables its button even
// if it was set before.
void TfrmMain::setFactories(MainWindowFactories factories)
{
    m_factories = std::move(factories);
    updateButtons();
}

void TfrmMain::updateButtons()
{
    toolbarAction(Parameters)->setEnabled(bool(m_factories.parameterWindow));
    toolbarAction(Tariffs)->setEnabled(bool(m_factories.tariffWindow));
    toolbarAction(Records)->setEnabled(bool(m_factories.recordWindow));
    toolbarAction(Statistics)->setEnabled(bool(m_factories.statisticsWindow));
    toolbarAction(WakeUp)->setEnabled(bool(m_factories.wakeUpWindow));
    toolbarAction(Customers)->setEnabled(bool(m_factories.customerWindow));
}

bool TfrmMain::isMonitorShown() const
{
    return m_work->currentWidget() == m_monitor;
}

void TfrmMain::updateClock()
{
    m_clock->setText(Clock::now().toString(DateTimeFormat));
}

// Show events come again whenever a hidden window is shown, so m_started limits the start-up to
// the first. It is set before startUp() so that a show or resize event arriving during the start
// finds it already true. The dividers are restored here rather than in the constructor, as the
// splitters have no real sizes to share out until the window is laid out.
void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_started) {
        m_started = true;
        restoreLayout();
        startUp();
    }
}

// The core starts before the two lists are read. The window title set in the constructor gives way
// to the vendor name from the settings, and reloadCallerLog() also makes the caller log follow
// other desks from here on.
void TfrmMain::startUp()
{
    m_boardTabs->setCurrentIndex(0);
    m_core.start();
    setWindowTitle(Settings().vendorName());
    reloadCurrentRecords();
    reloadCallerLog();
}

void TfrmMain::askParameterFetch()
{
    // The box runs its own event loop: the exchange's messages keep being
    // received and dispatched while it waits for the answer.
    if (MsgYesNo(QStringLiteral("获 取 交 换 机 参 数!"), QStringLiteral("确认获取")) == MsgResult::Yes)
        m_core.fetchParameters();
}

void TfrmMain::reloadCurrentRecords()
{
    m_records->reload();
}

void TfrmMain::reloadCallerLog()
{
    m_callerLog->reload();
}

// embedWindow() connects to this slot by its name in a string, so a renamed slot would fail at run
// time and not when compiling.
void TfrmMain::showMonitorView()
{
    m_work->setCurrentWidget(m_monitor);
}

// True (after telling them) when the restricted operator is logged in.
bool TfrmMain::refuseRestricted()
{
    if (!restricted())
        return false;
    MsgWarning(RefusedText);
    return true;
}

void TfrmMain::showMonitor()
{
    // Tested first, so pressing the button on the monitor itself never brings up the refusal.
    if (isMonitorShown())
        return;
    // The restricted operator may leave a window they could open themselves,
    // but not one an administrator left open.
    if (!m_hostPanel->currentIsOpenToAll() && refuseRestricted())
        return;
    // Only the page changes: nothing here closes the hosted window.
    m_work->setCurrentWidget(m_monitor);
}

// Takes the window into the host panel and brings that page to the front; openToAll is what
// showMonitor() later asks about. The left() signal is looked up by name because the factories
// return plain widgets, and testing for it first avoids Qt's run-time warning for windows that
// have no such signal.
void TfrmMain::embedWindow(QWidget *window, bool openToAll, QWidget *returnTo)
{
    // A factory may return null; the page in front then stays.
    if (!window)
        return;
    // A hosted window that the operator can leave ("返回") without closing
    // says so with a left() signal: it stays behind and the monitor comes back.
    if (window->metaObject()->indexOfSignal("left()") >= 0)
        connect(window, SIGNAL(left()), this, SLOT(showMonitorView()));
    m_hostPanel->embed(window, openToAll, returnTo);
    m_work->setCurrentWidget(m_hostPanel);
}

// The factory receives the host panel as its argument. An unset factory is passed over, so the
// call is harmless even if the button was not disabled.
void TfrmMain::openHostedWindow(const std::function<QWidget *(QWidget *)> &factory)
{
    if (factory)
        embedWindow(factory(m_hostPanel));
}

void TfrmMain::openRecordWindow()
{
    // The true marks the window as open to all, so the restricted operator who opened it can also
    // return to the monitor.
    if (m_factories.recordWindow)
        embedWindow(m_factories.recordWindow(), true);
}

// Unlike the other windows this one is not embedded: the factory is just called, and the page in
// front stays.
void TfrmMain::openWakeUpWindow()
{
    if (m_factories.wakeUpWindow)
        m_factories.wakeUpWindow();
}

// Other outcomes need no action here, as nothing in the window caches the operator's level.
void TfrmMain::logIn()
{
    Database &db = m_core.database;
    const int outcome = ShowModuleForm(QStringLiteral("TfrmLogin"), [&db] { return new TfrmLogin(db); });
    if (outcome == TfrmLogin::ExitProgram)
        close();
}

void TfrmMain::openCustomerWindow()
{
    // The factory is tested first, so the refusal appears only when there is a window to refuse.
    if (!m_factories.customerWindow || refuseRestricted())
        return;
    m_core.incoming.clearLastCallerNumber();
    embedWindow(m_factories.customerWindow(m_core.incoming.lastCallerNumber()));
}

// A notice's link: the card of the caller that notice is about. Anyone may
// follow it, as anyone sees the notice.
void TfrmMain::openCustomerCard(const QString &phone)
{
    if (!m_factories.customerWindow)
        return;
    // The notice can be clicked while the window is minimised or hidden, and a card embedded then
    // would not be seen.
    if (isMinimized() || !isVisible())
        showMaximized();
    raise();
    activateWindow();
    embedWindow(m_factories.customerWindow(phone), true);
}

// Returns the full text to ask, or an empty string when leaving costs nothing. Two busy trunks and
// no waiting records give one line naming 2 calls and then the question; if records wait too,
// their line stands between them.
QString TfrmMain::exitQuestion() const
{
    int calls = 0;
    // Slots are numbered from 1 to SlotCount, and a null slot counts as not busy.
    for (int trunk = 1; trunk <= Board::SlotCount; ++trunk)
        if (const TTRK *slot = m_core.board.slot(trunk); slot && slot->busy())
            ++calls;
    const int waiting = m_core.waitingRecords();
    if (calls == 0 && waiting == 0)
        return QString();
    QString text;
    if (calls > 0)
        text += QStringLiteral("有 %1 个通话正在进行。\n").arg(calls);
    if (waiting > 0)
        text += QStringLiteral("有 %1 条话单尚未存入数据库，退出后将丢失。\n").arg(waiting);
    return text + QStringLiteral("确定要退出吗？");
}

void TfrmMain::exitProgram()
{
    // Leaving mid-call or with records unstored is asked, No preselected.
    const QString question = exitQuestion();
    if (!question.isEmpty() && MsgNoYes(question, QStringLiteral("确认退出")) != MsgResult::Yes)
        return;
    // Records that the question is settled, so a click on the close box arriving after this is not
    // asked again.
    m_asked = true;
    // Must come before close(): closeEvent() calls shutdown(), which closes the link this command
    // needs.
    m_core.sendExitCommand();
    close();
}

// A close event is spontaneous when it comes from the window system, as from the close box; one
// caused by close() in the code is not and passes without a question. On a refusal the method
// returns before anything is saved or shut down, so the console simply runs on.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The window's close box asks as "退出" does.
    if (event->spontaneous() && !m_asked) {
        const QString question = exitQuestion();
        if (!question.isEmpty() && MsgNoYes(question, QStringLiteral("确认退出")) != MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    saveLayout();
    // Otherwise closing within the first 1.5 seconds would let the parameter question appear after
    // the core has been shut down.
    m_parameterPrompt->stop();
    m_core.shutdown();
    // The tray icon is a separate object on the desktop and does not go away with the window's
    // closing alone.
    if (m_tray)
        m_tray->hide();
    event->accept();
}

void TfrmMain::showNotice(const QString &text, int milliseconds, int kind, const QString &linkText,
                          const QString &callerNumber)
{
    // The number is captured by value because the link may be clicked long after this call has
    // returned, when other callers may have rung; each notice thus keeps its own.
    THintForm::showNotice(
        this, text, milliseconds, kind, linkText, [this, callerNumber] { openCustomerCard(callerNumber); },
        noticeArea());
}

// The screen's work area with its bottom raised, so that notices leave the caller log's controls
// and the status bar free. With a bottom edge at 1039, controls of 120 and a bar of 24, it moves
// to 1039 - (120 + 24 + 4) = 891. Without a screen the result is an empty rectangle.
QRect TfrmMain::noticeArea() const
{
    const QScreen *s = screen();
    if (!s)
        return {};
    QRect area = s->availableGeometry();
    const int bar = statusBar()->isVisible() ? statusBar()->height() : statusBar()->sizeHint().height();
    area.setBottom(area.bottom() - (m_callerLog->controlsHeight() + bar + NoticeMargin));
    return area;
}

// findChildren() returns the nested splitters but not the one it is called on, so the outermost is
// appended.
QList<QSplitter *> TfrmMain::splitters() const
{
    return m_monitor->findChildren<QSplitter *>() << static_cast<QSplitter *>(m_monitor);
}

void TfrmMain::restoreLayout()
{
    const Settings settings;
    for (QSplitter *splitter : splitters()) {
        const QList<int> sizes = settings.splitterSizes(splitter->objectName());
        // Sizes are taken only if there is one for each pane, so missing or outdated settings are
        // skipped. A single splitter restored this way is enough to switch the automatic fit off.
        if (sizes.size() == splitter->count()) {
            splitter->setSizes(sizes);
            m_layoutChosen = true;
        }
    }
    fitSplitters();
}

// Until the operator has placed the dividers, the trunks and the caller log
// get what their columns need and the extension grid the rest.
void TfrmMain::fitSplitters()
{
    if (m_layoutChosen)
        return;
    // Gives the second pane the width it wants, less if the first would fall below its minimum,
    // but never less than its own minimum. With 1900 to share, a first minimum of 900 and a want
    // of 320, room is 1000 and the split 1580 and 320. With 1000, a first minimum of 800 and an
    // own minimum of 250, room is 200, so the own minimum wins: 750 and 250.
    auto share = [](QSplitter *splitter, QWidget *fixed, int want) {
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Before the first layout the sizes are zero and there is nothing to divide.
        if (total <= 0)
            return;
        const int room = total - splitter->widget(0)->minimumSizeHint().width();
        const int part = qMax(fixed->minimumSizeHint().width(), qMin(want, room));
        splitter->setSizes({ total - part, part });
    };
    auto *main = static_cast<QSplitter *>(m_monitor);
    auto *board = m_monitor->findChild<QSplitter *>(QStringLiteral("splBoard"));
    // Where the screen allows, the caller log is as wide as a caller notice,
    // so that the notices standing in its corner cover none of its
    // neighbours.
    share(main, main->widget(1), qMax(main->widget(1)->sizeHint().width(), THintForm::Width));
    // Comes second because the outer split above decides how much width this row has to share.
    share(board, board->widget(1), board->widget(1)->minimumSizeHint().width());
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Resize events can arrive before the first show, when the saved sizes have not been read yet.
    if (m_started)
        fitSplitters();
}

// The sizes are stored under each splitter's object name, where restoreLayout() looks for them, so
// renaming a splitter loses its saved sizes.
void TfrmMain::saveLayout()
{
    Settings settings;
    settings.setMainWindowGeometry(saveGeometry());
    for (QSplitter *splitter : splitters())
        settings.setSplitterSizes(splitter->objectName(), splitter->sizes());
}

} // namespace pbx
