#pragma once

#include "billing/callrecords.h"
#include "billing/recordstore.h"
#include "billing/timedtasks.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
#include "monitor/callprogress.h"
#include "monitor/consoleevents.h"
#include "monitor/incomingcalls.h"
#include "monitor/mainwindowlinks.h"
#include "programming/extensionreports.h"
#include "programming/parameterwindowlinks.h"
#include "programming/trunkreports.h"
#include "programming/servicereports.h"
#include "programming/unconfirmed.h"
#include "web/webrequest.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace pbx {

class Database;
class WebServer;

// Everything the main window owns for its whole life, without the widgets:
// the link, the dispatcher with every handler, the board and the values read
// from the settings when the window shows. The main window and the headless
// runner both drive one of these; it is the one place that wires billing,
// programming and the board together.
class Console : public ConsoleEvents
{
    Q_OBJECT
public:
    explicit Console(Database &db, QObject *parent = nullptr);
    ~Console() override;

    Board &board() { return m_board; }
    Dispatcher &dispatcher() { return m_dispatcher; }
    PbxLink &link() { return m_link; }
    IncomingCalls &incoming() { return m_incoming; }
    Database &database() { return m_db; }
    CallRecords &records() { return m_records; }
    // Where the record path writes: one transaction per received block.
    RecordStore &store() { return m_store; }
    TimedTasks &timedTasks() { return m_tasks; }
    // Values sent to the exchange whose confirmation never came, for the run.
    UnconfirmedValues &unconfirmed() { return m_unconfirmed; }

    // What the main window does when it shows: read the billing values, open
    // the link, read the screen-pop switch, load the extension lists, reset
    // the trunk call slots and send the start-up commands. False when the
    // lists could not be loaded; the start-up commands are not sent then.
    bool start();

    // The link mode again from the settings file (the parameter window does
    // this when it opens): after start(), when it differs from the link's,
    // the link is opened anew in that mode; the same mode leaves it alone.
    void applyLinkModeFromSettings();

    // Loads the extension number and password lists in yonghu's row order.
    // False (and nothing loaded past row 256) when there are more rows.
    bool loadExtensionLists();

    // The operator's answers and exits.
    void fetchParameters();
    void sendExitCommand();
    // Sent whenever the main window closes: the close command, then the link
    // is closed.
    void shutdown();

    // Billing values held for the run (replaced by the parameter window).
    int billingDelay() const { return m_billingDelay; }
    int configuredDelay() const { return m_configuredDelay; }
    bool reversalMode() const { return m_reversalMode; }
    void setBillingDelay(int seconds);
    void setReversalMode(bool on) { m_reversalMode = on; }

    // The one-second timer of the timed tasks; running from start() on.
    QTimer &tmr1() { return m_tmr1; }
    void tmr1Timer() { m_tasks.tmr1Timer(); }

    // What the windows get of this core, filled here so that they need
    // nothing from this folder.
    MainWindowLinks mainWindowLinks();
    ParameterWindowLinks parameterWindowLinks();
    WebLinks webLinks();

    // The web pages and API, started by start() when [网页] 启用 is 开;
    // null otherwise or when it could not listen (the reason went to the
    // status line and the error log).
    WebServer *webServer() { return m_web.get(); }

private:
    void startWebServer();
    void sendStartupCommands();
    void onLinkState(LinkState state);

    Database &m_db;
    Board m_board;
    Dispatcher m_dispatcher;
    PbxLink m_link;
    RecordStore m_store; // before the handlers that write to it
    CallProgress m_progress;
    IncomingCalls m_incoming;
    CallRecords m_records;
    TimedTasks m_tasks;
    ExtensionReports m_extensionReports;
    TrunkReports m_trunkReports;
    ServiceReports m_serviceReports;
    UnconfirmedValues m_unconfirmed;
    QTimer m_tmr1;
    std::unique_ptr<WebServer> m_web;
    int m_billingDelay = 10;
    int m_configuredDelay = 10;
    bool m_reversalMode = false;
    bool m_shutDown = false;
    bool m_started = false;   // start() ran: the status text follows the link
    bool m_greetOnConnect = false; // lists loaded: start-up commands on every connect
    bool m_up = false;     // the link is connected
    bool m_everUp = false; // it has been connected before
};

} // namespace pbx
