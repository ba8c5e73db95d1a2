/*
 * Assembles the parameter window: it creates the operation objects, gives each tab the ones it
 * needs and places the tabs in a page control. Commands from the operations go out through the
 * console's link, and a shared AckWait serves them. The first show runs formShow, which opens the
 * queries and loads the settings into the tabs; later page changes call activated on the chosen
 * tab. Leaving hides the window and emits left, so the host can react.
 */
#include "programming/ui/frmparameterset.h"

#include "core/clock.h"
#include "core/settings.h"
#include "core/ui/modalforms.h"
#include "monitor/console.h"
#include "programming/ivroperations.h"
#include "programming/parametersettings.h"
#include "programming/prefixoperations.h"
#include "programming/ui/commstab.h"
#include "programming/ui/extensiontab.h"
#include "programming/ui/frmbatchset.h"
#include "programming/ui/frmset.h"
#include "programming/ui/generaltab.h"
#include "programming/ui/ivrtab.h"
#include "programming/ui/prefixtab.h"
#include "programming/ui/timetab.h"
#include "programming/ui/trunktab.h"
#include "programming/ui/unconfirmedmark.h"
#include "programming/ui/widgetinputbox.h"
#include "programming/voiceplayer.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pbx {

namespace {
// Used both as the tab's caption and as the test in pageChanged, so the two cannot drift apart.
const QString CommunicationsCaption = QStringLiteral("通讯");
} // namespace

// The order matters: m_ack comes before the operations that take it by reference, and the
// operations come before their tabs. The lambdas refer to the console itself, which must outlive
// this window.
TfrmParameterSet::TfrmParameterSet(Console& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
    , m_queries(console.database())
{
    setObjectName(QStringLiteral("frmParameterSet"));
    setWindowTitle(QStringLiteral("参数设置"));
    installWidgetInputBox();

    // Created first among the helpers, since the setters and operations below dereference it in
    // their constructors.
    m_ack = std::make_unique<AckWait>(console.dispatcher(), &console.link());
    m_ack->setUnconfirmed(&console.unconfirmed());
    m_queries.qry1().setUnconfirmed(&console.unconfirmed(), QStringLiteral("yonghu"));
    m_queries.qry2().setUnconfirmed(&console.unconfirmed(), QStringLiteral("trk"));
    m_setters = std::make_unique<ExtensionSetters>(
        console.database(), m_queries.qry1(), *m_ack,
        [&console](const QString& hex) { console.link().sendNow(hex); }, &console.board());
    // The billing type of the trunk tab switches the running billing at once.
    m_trunkSetters = std::make_unique<TrunkSetters>(
        console.database(), m_queries.qry2(), *m_ack,
        [&console](const QString& hex) { console.link().sendNow(hex); }, console.board(),
        [&console](bool reversal) { console.setReversalMode(reversal); });

    // A delay set on the time tab changes the running billing at once.
    m_timeSchedule = std::make_unique<TimeSchedule>(
        *m_ack, [&console](const QString& hex) { console.link().sendNow(hex); },
        [&console](int seconds) { console.setBillingDelay(seconds); });
    m_general = std::make_unique<GeneralOperations>(
        console.database(), m_queries, *m_ack,
        [&console](const QString& hex) { console.link().sendNow(hex); }, console.board());

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_extensionTab = new ExtensionParameterTab(m_queries.qry1(), *m_setters, [this] { openBatchWindow(); });
    m_timeTab = new TimeSettingsTab(*m_timeSchedule);
    m_generalTab = new GeneralTab(*m_general, m_queries, console);
    connect(m_generalTab, &GeneralTab::monitorRequested, this, &TfrmParameterSet::sendToBack);
    m_trunkTab = new TrunkParameterTab(m_queries.qry2(), *m_trunkSetters, [this] { openTrunkBatchWindow(); });
    const auto send = [&console](const QString& hex) { console.link().sendNow(hex); };
    // The second lambda uses m_prefixTab, which is created only further down. That works because
    // it reads the member when called, so it must not be called before the tab exists.
    m_prefixOps = std::make_unique<PrefixOperations>(
        console.database(), *m_ack, send, [this] { m_queries.reopen(3); },
        [this] { m_prefixTab->setPrefixLengthLines(prefixLengthLines(Settings())); });
    m_ivrOps = std::make_unique<IvrOperations>(
        console.database(), *m_ack, send,
        [&console](const QString& number) {
            // Looks through ports 1 to 256 on the board at the time of the call, so a number
            // changed since the window opened is judged by its present value.
            for (int port = 1; port <= 256; ++port)
                if (console.board().extensionNumber(port) == number)
                    return true;
            return false;
        },
        [this] { m_queries.reopen(6); });
    // The player is made before the recording, whose callback plays through it, and before the IVR
    // tab, which takes both by reference.
    m_player = std::make_unique<MediaVoicePlayer>();
    m_recording = std::make_unique<PromptRecording>(send, [this] { m_player->play(); });
    m_prefixTab = new PrefixTab(&m_queries.qry(3), *m_prefixOps);
    connect(m_timeTab, &TimeSettingsTab::leaveRequested, this, &TfrmParameterSet::leave);
    // The order here must match captions below, as the two lists are paired by index; pageChanged
    // also uses the page index to find the tab in m_tabs.
    m_tabs = { m_extensionTab, m_timeTab, m_trunkTab,
        new IvrTab(&m_queries.qry(6), *m_ivrOps, *m_player, *m_recording), m_prefixTab, m_generalTab,
        new CommunicationsTab(&m_queries.qry(7), console.database(), &console.board(), console.incoming(),
            [this] { m_queries.openCommunications(); }) };
    const QStringList captions { QStringLiteral("分机参数"), QStringLiteral("时间设置"),
        QStringLiteral("外线参数"), QStringLiteral("IVR语音导航"), QStringLiteral("字头管理"),
        QStringLiteral("综合参数"), CommunicationsCaption };
    for (int i = 0; i < m_tabs.size(); ++i)
        m_pages->addTab(m_tabs[i], captions[i]);
    // Connected after the pages are added: the first addTab already makes a page current and emits
    // currentChanged, which would run pageChanged before formShow has opened the queries.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmParameterSet::pageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // Settings values whose command the exchange has not confirmed.
    UnconfirmedValues& unconfirmed = console.unconfirmed();
    // findChild searches only below this window, and the tabs are created without a parent, so
    // these lookups have to follow addTab.
    watchUnconfirmed(findChild<QWidget*>(QStringLiteral("edt2")), unconfirmed, TimeSchedule::FlashTimeKey);
    watchUnconfirmed(findChild<QWidget*>(QStringLiteral("RzEdit7")), unconfirmed, GeneralOperations::FaxExtensionKey);
    watchUnconfirmed(findChild<QWidget*>(QStringLiteral("cbb4")), unconfirmed, IvrOperations::ModeKey);
}

// Defaulted here, where the includes make the types held by the unique_ptr members complete. The
// members are destroyed before the QWidget base deletes the tabs, so a tab's destructor must not
// use the operations it refers to.
TfrmParameterSet::~TfrmParameterSet() = default;

void TfrmParameterSet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A closed window is only hidden and never shown again; the host panel
    // may show and hide it as the operator switches views, so the set-up
    // runs once.
    if (!m_shown) {
        // Set before the call, so a further show event raised during formShow cannot start it a
        // second time.
        m_shown = true;
        formShow();
    }
}

// Opens the queries first, then reads the settings once and hands the same values to each tab.
void TfrmParameterSet::formShow()
{
    m_pages->setCurrentIndex(0);
    m_queries.openAll();
    Settings settings;
    m_prefixTab->setPrefixLengthLines(prefixLengthLines(settings));
    m_console.applyLinkModeFromSettings();
    const ParameterSettings values = ParameterSettings::read(settings);
    for (ParameterTab* tab : m_tabs)
        tab->loadSettings(values);
    // Date and time come from one reading of the clock. Two readings around midnight could pair
    // the old date with 00:00, a day off.
    const QDateTime now = Clock::now();
    if (auto* date = findChild<QDateEdit*>(QStringLiteral("rzdtmpckr1")))
        date->setDate(now.date());
    if (auto* time = findChild<QTimeEdit*>(QStringLiteral("rzdtmpckr2")))
        time->setTime(now.time());
}

// The communications query is reopened before activated runs, so the tab meets fresh rows. An
// index of -1, sent when no page is current, has an empty caption and fails the range test, so
// nothing happens.
void TfrmParameterSet::pageChanged(int index)
{
    if (m_pages->tabText(index) == CommunicationsCaption)
        m_queries.openCommunications();
    if (index >= 0 && index < m_tabs.size())
        m_tabs[index]->activated();
}

void TfrmParameterSet::reloadExtensions()
{
    m_queries.reopen(1);
}

void TfrmParameterSet::openBatchWindow()
{
    Console& console = m_console;
    ShowModuleForm(QStringLiteral("TfrmBatchSet"), [this, &console] {
        auto* form = new TfrmBatchSet(
            console.database(), [&console](const QString& hex) { console.link().sendNow(hex); },
            &console.board(), [this] { reloadExtensions(); });
        // Readiness is asked of the link each time the batch is applied, not once when the window
        // opens.
        form->setLinkReady([&console] { return console.link().isReady(); });
        return form;
    });
}

void TfrmParameterSet::reloadTrunks()
{
    m_queries.reopen(2);
}

void TfrmParameterSet::openTrunkBatchWindow()
{
    Console& console = m_console;
    ShowModuleForm(QStringLiteral("TfrmSet"), [this, &console] {
        auto* form = new TfrmSet(
            console.database(), [&console](const QString& hex) { console.link().sendNow(hex); },
            console.board(), [this] { reloadTrunks(); });
        form->setLinkReady([&console] { return console.link().isReady(); });
        return form;
    });
}

// Goes through close so that closeEvent does the hiding and emits left in one place.
void TfrmParameterSet::leave()
{
    close();
}

// Emits left without closing or hiding, so the window keeps its state and whoever handles the
// signal decides what to show.
void TfrmParameterSet::sendToBack()
{
    emit left();
}

void TfrmParameterSet::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // m_leaving stops re-entry: if a handler of left closes this window again, the inner call
    // returns here and left is not emitted twice.
    if (!event->isAccepted() || m_leaving)
        return;
    m_leaving = true;
    // Hidden before the signal, so handlers of left already find the window out of view.
    hide();
    emit left();
    m_leaving = false;
}

} // namespace pbx
