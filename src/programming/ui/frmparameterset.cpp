/*
 * Builds the parameter window and ties its seven tabs to the objects that carry out their
 * commands. The constructor makes each of those objects before the tab that uses it, over one
 * shared set of queries, one acknowledgement wait and the link. The first show opens the queries
 * and hands the stored settings to the tabs. Later a tab change, a batch window or a notice from
 * another desk reopens single queries. Closing hides the window and emits left(), while
 * sendToBack() emits the same signal and hides nothing.
 */
#include "programming/ui/frmparameterset.h"

#include "core/clock.h"
#include "core/settings.h"
#include "core/ui/modalforms.h"
#include "db/changenotifier.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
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
#include <QApplication>
#include <QDateEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pbx {

namespace {
// Serves both as the tab's caption and as the key by which pageChanged() recognises that tab, so
// both uses must share this constant.
const QString CommunicationsCaption = QStringLiteral("通讯");
} // namespace

TfrmParameterSet::TfrmParameterSet(ParameterWindowLinks core, QWidget* parent)
    : QWidget(parent)
    , m_core(std::move(core))
    , m_queries(m_core.database)
{
    PbxLink& link = m_core.link;
    Board& board = m_core.board;
    Database& database = m_core.database;
    UnconfirmedValues& unconfirmed = m_core.unconfirmed;
    setObjectName(QStringLiteral("frmParameterSet"));
    setWindowTitle(QStringLiteral("参数设置"));
    installWidgetInputBox();

    m_ack = std::make_unique<AckWait>(m_core.dispatcher, &link);
    m_ack->setUnconfirmed(&unconfirmed);
    m_queries.qry1().setUnconfirmed(&unconfirmed, QStringLiteral("yonghu"));
    m_queries.qry2().setUnconfirmed(&unconfirmed, QStringLiteral("trk"));
    m_setters = std::make_unique<ExtensionSetters>(
        database, m_queries.qry1(), *m_ack,
        [&link](const QString& hex) { link.sendNow(hex); }, &board);
    // The billing type of the trunk tab switches the running billing at once.
    m_trunkSetters = std::make_unique<TrunkSetters>(
        database, m_queries.qry2(), *m_ack,
        [&link](const QString& hex) { link.sendNow(hex); }, board,
        m_core.setReversalMode);

    // A delay set on the time tab changes the running billing at once.
    m_timeSchedule = std::make_unique<TimeSchedule>(
        *m_ack, [&link](const QString& hex) { link.sendNow(hex); },
        m_core.setBillingDelay);
    m_general = std::make_unique<GeneralOperations>(
        database, m_queries, *m_ack,
        [&link](const QString& hex) { link.sendNow(hex); }, board);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_extensionTab = new ExtensionParameterTab(m_queries.qry1(), *m_setters, [this] { openBatchWindow(); });
    m_timeTab = new TimeSettingsTab(*m_timeSchedule);
    m_generalTab = new GeneralTab(*m_general, m_queries, link);
    connect(m_generalTab, &GeneralTab::monitorRequested, this, &TfrmParameterSet::sendToBack);
    m_trunkTab = new TrunkParameterTab(m_queries.qry2(), *m_trunkSetters, [this] { openTrunkBatchWindow(); });
    const auto send = [&link](const QString& hex) { link.sendNow(hex); };
    // The second callback reads m_prefixTab when it runs, not here: the tab is created further
    // down and the pointer is still null at this point.
    m_prefixOps = std::make_unique<PrefixOperations>(
        database, *m_ack, send, [this] { m_queries.reopen(3); },
        [this] { m_prefixTab->setPrefixLengthLines(prefixLengthLines(Settings())); });
    m_ivrOps = std::make_unique<IvrOperations>(
        database, *m_ack, send,
        [&board](const QString& number) {
            // Ports are searched in order and the numbers compared as text, so 0801 does not match
            // 801.
            for (int port = 1; port <= 256; ++port)
                if (board.extensionNumber(port) == number)
                    return true;
            return false;
        },
        [this] { m_queries.reopen(6); });
    m_player = std::make_unique<MediaVoicePlayer>();
    m_recording = std::make_unique<PromptRecording>(send, [this] { m_player->play(); });
    m_prefixTab = new PrefixTab(&m_queries.qry(3), *m_prefixOps);
    connect(m_timeTab, &TimeSettingsTab::leaveRequested, this, &TfrmParameterSet::leave);
    // The position in this list ties together the caption below, the page index and the tab that
    // pageChanged() activates. Index 4, for example, is the prefix tab with the caption 字头管理. A
    // new tab needs the same place in both lists.
    m_tabs = { m_extensionTab, m_timeTab, m_trunkTab,
        new IvrTab(&m_queries.qry(6), *m_ivrOps, *m_player, *m_recording), m_prefixTab, m_generalTab,
        new CommunicationsTab(&m_queries.qry(7), database, &board, m_core.incoming,
            [this] { m_queries.openCommunications(); }) };
    const QStringList captions { QStringLiteral("分机参数"), QStringLiteral("时间设置"),
        QStringLiteral("外线参数"), QStringLiteral("IVR语音导航"), QStringLiteral("字头管理"),
        QStringLiteral("综合参数"), CommunicationsCaption };
    for (int i = 0; i < m_tabs.size(); ++i)
        m_pages->addTab(m_tabs[i], captions[i]);
    // Connected after the pages are added, because adding the first page already emits
    // currentChanged and pageChanged() would run during construction.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmParameterSet::pageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // Settings values whose command the exchange has not confirmed.
    watchUnconfirmed(findChild<QWidget*>(QStringLiteral("edt2")), unconfirmed, TimeSchedule::FlashTimeKey);
    watchUnconfirmed(findChild<QWidget*>(QStringLiteral("RzEdit7")), unconfirmed, GeneralOperations::FaxExtensionKey);
    watchUnconfirmed(findChild<QWidget*>(QStringLiteral("cbb4")), unconfirmed, IvrOperations::ModeKey);

    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this,
        [this](ChangeNotifier::Changes what) { otherDeskChanged(int(what)); });
}

// Turns the bits of what into query numbers: Extensions and Trunks together reopen query 1 and
// then 2. Query 7 is left out, as pageChanged() opens it when its tab is entered. Before the first
// show formShow() has not opened the queries yet.
void TfrmParameterSet::otherDeskChanged(int what)
{
    if (!m_shown)
        return;
    // A cell being edited keeps its editor; the grids follow once it is done.
    const QWidget* focus = QApplication::focusWidget();
    // Focus on a widget inside a viewport means a cell editor is open. The whole notice is then
    // tried again after the interval, for as long as an editor keeps the focus.
    for (const QTableView* view : findChildren<QTableView*>()) {
        if (focus && view->viewport()->isAncestorOf(focus)) {
            QTimer::singleShot(ChangeNotifier::DefaultIntervalMs, this, [this, what] { otherDeskChanged(what); });
            return;
        }
    }
    if (what & ChangeNotifier::Extensions)
        reopenKeepingPlace(1);
    if (what & ChangeNotifier::Trunks)
        reopenKeepingPlace(2);
    if (what & ChangeNotifier::Parameters)
        for (int n = 3; n <= 6; ++n)
            reopenKeepingPlace(n);
}

void TfrmParameterSet::reopenKeepingPlace(int n)
{
    QAbstractItemModel* model = n == 1 ? static_cast<QAbstractItemModel*>(&m_queries.qry1()) : &m_queries.qry(n);
    struct Place {
        QTableView* view;
        int row;
        int column;
        int scroll;
    };
    // Places are kept as plain numbers because a model index does not survive a model reset. They
    // mark a position, not a record: if a row was inserted above row 5, row 5 now shows another
    // record.
    QList<Place> places;
    for (QTableView* view : findChildren<QTableView*>())
        if (view->model() == model)
            places.append({ view, view->currentIndex().row(), view->currentIndex().column(),
                view->verticalScrollBar()->value() });
    m_queries.reopen(n);
    for (const Place& p : places) {
        if (p.row >= 0) {
            // A model that loads in portions may not have reached the old row yet. With 256 rows
            // loaded and row 300 wanted, fetching goes on until rowCount() is above 300 or nothing
            // is left.
            while (model->rowCount() <= p.row && model->canFetchMore(QModelIndex()))
                model->fetchMore(QModelIndex());
            p.view->setCurrentIndex(model->index(p.row, p.column));
        }
        // Set last, because setCurrentIndex() may scroll the view to the cell.
        p.view->verticalScrollBar()->setValue(p.scroll);
    }
}

// Defaulted here, where the types behind the unique_ptr members are complete. The tabs are child
// widgets, deleted by the QWidget base after these members, so a tab's destructor must not touch
// its setters or operations.
TfrmParameterSet::~TfrmParameterSet() = default;

void TfrmParameterSet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A closed window is only hidden and never shown again; the host panel
    // may show and hide it as the operator switches views, so the set-up
    // runs once.
    if (!m_shown) {
        m_shown = true;
        formShow();
    }
}

void TfrmParameterSet::formShow()
{
    m_pages->setCurrentIndex(0);
    m_queries.openAll();
    Settings settings;
    m_prefixTab->setPrefixLengthLines(prefixLengthLines(settings));
    m_core.applyLinkModeFromSettings();
    const ParameterSettings values = ParameterSettings::read(settings);
    for (ParameterTab* tab : m_tabs)
        tab->loadSettings(values);
    // One reading of the clock serves both fields. Two readings around midnight could pair the old
    // date with 00:00.
    const QDateTime now = Clock::now();
    if (auto* date = findChild<QDateEdit*>(QStringLiteral("rzdtmpckr1")))
        date->setDate(now.date());
    if (auto* time = findChild<QTimeEdit*>(QStringLiteral("rzdtmpckr2")))
        time->setTime(now.time());
}

void TfrmParameterSet::pageChanged(int index)
{
    // The query is opened before activated() runs. With index -1 tabText() is empty, and the range
    // check below keeps the list from being read.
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
    PbxLink& link = m_core.link;
    // The readiness check is attached before the form is handed over, so it already applies to the
    // first 设定; without it the form would take the link as ready.
    ShowModuleForm(QStringLiteral("TfrmBatchSet"), [this, &link] {
        auto* form = new TfrmBatchSet(
            m_core.database, [&link](const QString& hex) { link.sendNow(hex); },
            &m_core.board, [this] { reloadExtensions(); });
        form->setLinkReady([&link] { return link.isReady(); });
        return form;
    });
}

void TfrmParameterSet::reloadTrunks()
{
    m_queries.reopen(2);
}

void TfrmParameterSet::openTrunkBatchWindow()
{
    PbxLink& link = m_core.link;
    ShowModuleForm(QStringLiteral("TfrmSet"), [this, &link] {
        auto* form = new TfrmSet(
            m_core.database, [&link](const QString& hex) { link.sendNow(hex); },
            m_core.board, [this] { reloadTrunks(); });
        form->setLinkReady([&link] { return link.isReady(); });
        return form;
    });
}

void TfrmParameterSet::leave()
{
    close();
}

void TfrmParameterSet::sendToBack()
{
    emit left();
}

void TfrmParameterSet::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // m_leaving stops a nested close: if a receiver of left() closes this window again, the inner
    // event returns here and left() is emitted once.
    if (!event->isAccepted() || m_leaving)
        return;
    m_leaving = true;
    // Hidden before the signal, so receivers find the window already out of view.
    hide();
    emit left();
    m_leaving = false;
}

} // namespace pbx
