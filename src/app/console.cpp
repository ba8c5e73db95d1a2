#include "app/console.h"

#include "core/clock.h"
#include "core/errorlog.h"
#include "core/ini.h"
#include "core/messages.h"
#include "core/settings.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "link/commands.h"
#include "programming/dutyreports.h"
#include "web/webserver.h"

namespace pbx {

Console::Console(Database &db, QObject *parent)
    : ConsoleEvents(parent)
    , m_db(db)
    , m_store(db)
    , m_progress(m_board)
    , m_incoming(m_board, db)
    , m_records(m_board, db, [this](const QString &hex) { m_link.SendHex(hex); }, Settings(), &m_store)
    , m_tasks(m_board, db, [this](const QString &hex) { m_link.SendHex(hex); },
              [this] { return TimedTasks::BillingValues { m_billingDelay, m_reversalMode }; })
    , m_extensionReports(db, m_board)
    , m_trunkReports(db, m_board)
    , m_serviceReports(db, [this](int port) { return m_board.extensionNumber(port); })
{
    // On a database server the tariffs and holidays other desks change
    // reach the pricing through the notifier (the tables' change counters).
    if (&db == &Database::shared())
        ChangeNotifier::shared();
    else
        new ChangeNotifier(db, this);
    m_progress.registerWith(m_dispatcher);
    m_incoming.registerWith(m_dispatcher);
    m_records.registerWith(m_dispatcher);
    m_extensionReports.registerWith(m_dispatcher);
    m_extensionReports.setUnconfirmed(&m_unconfirmed);
    m_trunkReports.setUnconfirmed(&m_unconfirmed);
    m_trunkReports.registerWith(m_dispatcher);
    registerDutyReports(m_dispatcher);
    m_serviceReports.registerWith(m_dispatcher);
    connect(&m_records, &CallRecords::recordsChanged, this, &Console::recordsChanged);
    connect(&m_records, &CallRecords::callerLogChanged, &m_incoming, &IncomingCalls::callerLogChanged);
    connect(&m_records, &CallRecords::lastCallerNumberChanged, &m_incoming, &IncomingCalls::setLastCallerNumber);
    connect(&m_records, &CallRecords::recordStoreFailed, this, &Console::statusMessage);
    // Timed commands (a level drop file, wake-up rings) wait for the link.
    m_tasks.setLinkReady([this] { return m_link.isReady(); });
    m_tmr1.setInterval(1000);
    connect(&m_tmr1, &QTimer::timeout, this, &Console::tmr1Timer);
    m_link.attach(m_dispatcher);
    // What one received block produces is stored in one transaction. The
    // answer to the exchange's poll lets it forget the records it sent
    // before: it goes out once they have committed.
    connect(&m_link, &PbxLink::blockStarted, &m_store, &RecordStore::beginBlock);
    connect(&m_link, &PbxLink::blockHandled, &m_store, &RecordStore::endBlock);
    m_dispatcher.setSender(
        [this](const QString &hex) { m_store.whenRecordsStored([this, hex] { m_link.SendHex(hex); }); });
    m_incoming.setRowWriter([this](const QString &sql, const QVariantList &params) {
        m_store.write(RecordStore::Kind::Other, sql, params);
    });
    // The exchange's reports go into the same transaction as the records,
    // and the settings keys a block's reports set are written once at its end.
    const auto reportRow = [this](const QString &sql, const QVariantList &params) {
        m_store.write(RecordStore::Kind::Other, sql, params);
    };
    m_extensionReports.setRowWriter(reportRow);
    m_trunkReports.setRowWriter(reportRow);
    m_serviceReports.setRowWriter(reportRow);
    connect(&m_link, &PbxLink::blockStarted, this, [] { BeginIniBatch(); });
    connect(&m_link, &PbxLink::blockHandled, this, [] { EndIniBatch(); });
    connect(&m_records, &CallRecords::recordRejected, this, &Console::recordRejected);
    connect(&m_store, &RecordStore::waitingChanged, this, &Console::recordsWaitingChanged);
    connect(&m_store, &RecordStore::queueFull, this, &Console::statusMessage);
    connect(&m_dispatcher, &Dispatcher::exchangeAlive, this, [this] { m_board.setLamp(LampColor::Lime); });
    connect(&m_link, &PbxLink::stateChanged, this, &Console::onLinkState);
    m_db.setConnectionObserver([this](bool connected, const QString &reason) {
        emit databaseConnectionChanged(connected, databaseText(connected, reason));
    });
}

void Console::onLinkState(LinkState state)
{
    // A link that drops turns the lamp red until the exchange is heard again.
    if (state != LinkState::Connected)
        m_board.setLamp(LampColor::Red);
    if (m_started)
        emit linkStatusChanged(linkStatusText(m_link.statusText(), state));
    if (state == LinkState::Connected) {
        // The exchange may have been restarted meanwhile, and what it was told
        // is unknown: greet it again on every connection, not only the first.
        if (m_greetOnConnect)
            sendStartupCommands();
        const bool restored = m_everUp && !m_up;
        m_up = m_everUp = true;
        if (restored)
            emit linkRestored();
    } else if (m_up) {
        m_up = false;
        if (!m_shutDown) { // closing on purpose is no loss
            // Calls may end unseen while the link is down: the calls in charge
            // are stored as far as they are known, the board starts empty.
            m_records.linkLost(m_link.lastHeard());
            m_board.linkLost(Clock::now());
            emit linkLost();
        }
    }
}

Console::~Console()
{
    m_web.reset();
    m_db.setConnectionObserver({});
    m_shutDown = true;
    m_link.close();
}

void Console::setBillingDelay(int seconds)
{
    m_billingDelay = seconds;
    m_configuredDelay = seconds;
}

bool Console::loadExtensionLists()
{
    QStringList numbers, passwords;
    bool ok = true;
    if (auto q = m_db.query(QStringLiteral("select usernumber, \"password\" from yonghu order by part"))) {
        while (q->next()) {
            if (numbers.size() == Board::PortCount) {
                ok = false;
                break;
            }
            numbers << q->value(0).toString();
            passwords << q->value(1).toString();
        }
    }
    m_board.setExtensionLists(numbers, passwords);
    m_board.resetSlots(Clock::now());
    if (!ok)
        MsgError(QStringLiteral("分机表超过256行，只装入了前256个分机。"));
    return ok;
}

bool Console::start()
{
    m_tmr1.start();
    Settings settings;
    // A 0 in the settings file means the default; a 0 set while running
    // (the parameter window's time tab) applies as entered.
    const int delay = settings.delayLocal().toInt();
    setBillingDelay(delay == 0 ? 10 : delay);
    m_reversalMode = settings.billingMode() == QStringLiteral("反极");
    m_link.open(settings);
    m_started = true;
    emit linkStatusChanged(linkStatusText(m_link.statusText(), m_link.state()));
    m_incoming.setScreenPop(settings.screenPop());
    if (!m_web && settings.webEnabled())
        startWebServer();
    if (!loadExtensionLists())
        return false;
    // The network link connects in the background, and again after every
    // drop: the exchange gets the start-up commands each time it is reached.
    m_greetOnConnect = true;
    if (m_link.state() == LinkState::Connected)
        sendStartupCommands();
    return true;
}

void Console::startWebServer()
{
    auto web = std::make_unique<WebServer>(webLinks());
    QString error;
    if (!web->start(Settings(), &error)) {
        WriteErrorLog(QStringLiteral("网页服务无法启动: ") + error);
        emit statusMessage(QStringLiteral("网页服务无法启动: ") + error);
        return;
    }
    m_web = std::move(web);
    emit statusMessage(QStringLiteral("网页服务已启动: ") + m_web->url());
}

void Console::applyLinkModeFromSettings()
{
    // Before start() the link is start-up's to open.
    const Settings settings;
    if (!m_started || linkModeFromSettings(settings) == m_link.mode())
        return;
    m_link.open(settings);
    emit linkStatusChanged(linkStatusText(m_link.statusText(), m_link.state()));
}

void Console::sendStartupCommands()
{
    for (const QString &command : startupCommands(Clock::now()))
        m_link.SendHex(command);
}

void Console::fetchParameters()
{
    m_link.SendHex(parameterFetchCommand());
}

void Console::sendExitCommand()
{
    m_link.SendHex(pbx::exitCommand());
}

void Console::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_link.SendHex(closeCommand());
    m_link.close();
}

MainWindowLinks Console::mainWindowLinks()
{
    return MainWindowLinks {
        *this,
        m_board,
        m_db,
        m_incoming,
        [this] { return start(); },
        [this] { fetchParameters(); },
        [this] { sendExitCommand(); },
        [this] { shutdown(); },
        [this] { return m_store.waitingRecords(); },
    };
}

ParameterWindowLinks Console::parameterWindowLinks()
{
    return ParameterWindowLinks {
        m_db,
        m_link,
        m_dispatcher,
        m_board,
        m_incoming,
        m_unconfirmed,
        [this](bool reversal) { setReversalMode(reversal); },
        [this](int seconds) { setBillingDelay(seconds); },
        [this] { applyLinkModeFromSettings(); },
    };
}

WebLinks Console::webLinks()
{
    return WebLinks { m_db, m_board, m_dispatcher, m_link };
}

} // namespace pbx
