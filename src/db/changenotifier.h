#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace pbx {

class Database;

// Desks that share a database server see each other's changes: the server
// announces every statement that changes one of the tables below (triggers
// made by the schema, see changeNoticeStatements) on the channel
// "pbx_changes", with the table, the kind of statement and the desk
// (Database::deskId) as payload: "huadan INSERT 1b4e...".
// A ChangeNotifier listens there on its connection, leaves out what this
// console did itself, and says what changed, for the windows to refresh
// their grids and for the record path to read its tariffs again.
//
// The driver hands notices over when the event loop reads the connection's
// socket (or after a statement ran on it). Notices are gathered: changed()
// goes out at once for a lone change, and at most once per interval during a
// burst, with everything that changed meanwhile. After a reconnect (notices
// sent while the connection was down are lost) it says everything changed.
// On the embedded file (one desk) it does nothing.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    enum Change {
        CallRecords = 0x1, // huadan, huadan_settled
        CallerLog = 0x2, // laidian
        Tariffs = 0x4, // telecode
        Holidays = 0x8, // jieri
        Customers = 0x10, // info
        WakeUpCalls = 0x20, // xiangling
        Extensions = 0x40, // yonghu
        Trunks = 0x80, // trk
        Parameters = 0x100, // xianyong, zxfj, zhmy, dhfj
        RejectedRecords = 0x200, // rejected_records
        // Stored call records changed or went, not only new ones came (a
        // settlement, a repricing); always with CallRecords.
        CallRecordsAltered = 0x400,
        Everything = 0x7ff,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)

    static constexpr int DefaultIntervalMs = 500;
    static constexpr const char* Channel = "pbx_changes";

    explicit ChangeNotifier(Database& db, QObject* parent = nullptr);
    ~ChangeNotifier() override;

    // The notifier of the shared connection, made on first use; the
    // windows connect to it.
    static ChangeNotifier& shared();

    // Whether the connection listens for notices now (a server connection).
    bool isListening() const { return m_listening; }
    // The shortest time between two changed() signals.
    void setInterval(int msecs) { m_intervalMs = msecs; }
    // While hold says true (an export reading a grid), changed() waits and
    // the changes gather; the tariff and holiday caches are told at once.
    void setHold(std::function<bool()> hold) { m_hold = std::move(hold); }

    // What a statement ("INSERT", "UPDATE", "DELETE", "TRUNCATE") on the
    // table means; nothing for a table not announced.
    static Changes changesOf(const QString& table, const QString& statement = QString());
    // The tables whose changes the server announces.
    static const QStringList& tables();

signals:
    void changed(pbx::ChangeNotifier::Changes what);

private:
    void subscribe();
    void received(const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload);
    void add(Changes what);
    void deliver();

    Database& m_db;
    int m_listener = 0;
    bool m_listening = false;
    bool m_subscribedBefore = false;
    int m_intervalMs = DefaultIntervalMs;
    Changes m_pending;
    QTimer m_timer;
    QElapsedTimer m_lastDelivery;
    std::function<bool()> m_hold;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ChangeNotifier::Changes)

// PostgreSQL only: the function that sends the notice and a statement-level
// trigger on each announced table.
QStringList changeNoticeStatements();
// The announcing triggers the database lacks (by name); empty on SQLite.
QStringList missingChangeNotices(Database& db);
// Makes the function and every trigger anew (in the caller's transaction).
bool createChangeNotices(Database& db);

} // namespace pbx
