#pragma once

#include "billing/callrecords.h"
#include "billing/recordstore.h"
#include "billing/timedtasks.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
#include "monitor/callprogress.h"
#include "monitor/incomingcalls.h"
#include "programming/extensionreports.h"
#include "programming/trunkreports.h"
#include "programming/servicereports.h"
#include "programming/unconfirmed.h"

#include <QObject>
#include <QTimer>

namespace pbx {

class Database;

// Everything the main window owns for its whole life, without the widgets:
// the link, the dispatcher with every handler, the board and the values read
// from the settings when the window shows. The main window and the headless
// runner both drive one of these.
class Console : public QObject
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

    // The status-bar text for records waiting in memory (empty for none).
    static QString waitingText(int records);
    // The status-bar text of the database connection: lost with the
    // driver's reason, or restored.
    static QString databaseText(bool connected, const QString &reason);

signals:
    // The status-bar text of the link, again on every change of its state.
    void linkStatusChanged(const QString &text);
    // The link to the exchange went down after it had been up, and came up
    // again after such a loss. Calls in progress may have ended unseen
    // meanwhile; the start-up commands are sent again on every reconnect.
    void linkLost();
    void linkRestored();
    // A call record was stored: the current-records grid reloads.
    void recordsChanged();
    // A text for the status bar (a call record that could not be stored).
    void statusMessage(const QString &text);
    // Records waiting in memory because storing failed; 0 once stored.
    void recordsWaitingChanged(int records);
    // The database connection was lost (connected false) or restored; text
    // is databaseText().
    void databaseConnectionChanged(bool connected, const QString &text);
    // An exchange record that is no call was kept in rejected_records.
    void recordRejected();

private:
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
