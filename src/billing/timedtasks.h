#pragma once

#include <QObject>
#include <QString>

#include <functional>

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
    QString m_badGrade;
    QString m_badClock;
};

} // namespace pbx
