#pragma once

#include <QObject>
#include <QString>

namespace pbx {

// What the console core tells the main window and the headless runner about
// itself: the link's status text and losses, stored and waiting records and
// the database connection. The core emits these; the windows only listen,
// so they need nothing of the core above this folder.
class ConsoleEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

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
};

} // namespace pbx
