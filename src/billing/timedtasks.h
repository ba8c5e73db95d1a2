#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace pbx {

class Board;
class Database;

// The main window's one-second tick (tmr1Timer): the level drop file
// "Grade.txt", the wake-up drop file "Clock.txt", the billable seconds of
// every outgoing trunk call, and the wake-up calls that are due. The four
// run in that order, each to completion.
class TimedTasks : public QObject
{
    Q_OBJECT
public:
    using Sender = std::function<void(const QString &hexText)>;
    struct BillingValues {
        int delay = 10;
        bool reversalMode = false;
    };
    using BillingSource = std::function<BillingValues()>;

    TimedTasks(Board &board, Database &db, Sender sender, BillingSource billing, QObject *parent = nullptr);

    void tmr1Timer();

    // Whether a command given now goes out at once. While it says no, a
    // level drop file waits (it is acted on, and marked done, once the
    // command can go out) and no wake-up ring is sent or counted: a ring
    // due meanwhile is sent when the link is back, unless that is more than
    // MissedAfterMinutes past its time; then it is marked missed
    // (MissedText) and logged. Unset: always.
    void setLinkReady(std::function<bool()> ready) { m_linkReady = std::move(ready); }
    static constexpr int MissedAfterMinutes = 15;
    static const QString MissedText;

    void levelDropFile();
    void wakeUpDropFile();
    void billableSeconds();
    void wakeUpCalls();

    // Wake-up list helpers shared with the wake-up window.
    // The extension's position (first match, 1..256), 0 when none.
    static int extensionPosition(const Board &board, const QString &extension);
    // Positions 1..254 can be rung; 255 and 256 cannot.
    static bool wakeUpPosition(int position) { return position >= 1 && position <= 254; }
    // The position as the exchange addresses it: two upper-case hex digits.
    static QString wlh(int position);
    // Stores a pending wake-up call.
    static bool addWakeUp(Database &db, int position, const QString &sj, const QString &extension);

private:
    // One error-log line per bad drop file content, not one a second.
    void logBadDropFile(QString &lastLogged, const QString &file, const QString &line, const QString &why);

    Board &m_board;
    Database &m_db;
    Sender m_send;
    BillingSource m_billing;
    bool linkReady() const { return !m_linkReady || m_linkReady(); }
    void ring(qlonglong id, const QString &wlh, int chang);

    QString m_badGrade;
    QString m_badClock;
    std::function<bool()> m_linkReady;
    // Wake-up calls that fell due while the link was down, by row key.
    std::map<qlonglong, QDateTime> m_heldRings;
};

} // namespace pbx
