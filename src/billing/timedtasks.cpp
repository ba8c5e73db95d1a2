/*
 * Does the periodic work of one timer tick: takes a level change from Grade.txt and a wake-up call
 * from Clock.txt, refreshes the billable seconds of outgoing trunks and rings the wake-up calls
 * that are due. Wake-up calls pass through the xiangling table, where xiang stays 否 until the call
 * is finished or missed and chang counts its rings. Level changes and rings leave through m_send,
 * and both wait while linkReady() is false. Rings that fall due meanwhile are noted in m_heldRings
 * and taken up on a later tick.
 */
#include "billing/timedtasks.h"

#include "billing/charge.h"
#include "billing/dropfiles.h"
#include "billing/levelcommand.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "core/programfolder.h"
#include "core/textutil.h"
#include "db/database.h"
#include "monitor/board.h"

#include <algorithm>
#include <climits>

namespace pbx {

TimedTasks::TimedTasks(Board &board, Database &db, Sender sender, BillingSource billing, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_db(db)
    , m_send(std::move(sender))
    , m_billing(std::move(billing))
{
}

// A drop file that cannot be read, rewritten or understood does not end the
// tick: left in place, it would otherwise stop the billing marks and the
// wake-up calls for as long as it stays there.
void TimedTasks::tmr1Timer()
{
    levelDropFile();
    // Runs before wakeUpCalls(), so a call entered for the current minute is already in the table
    // when this tick looks for due ones.
    wakeUpDropFile();
    billableSeconds();
    wakeUpCalls();
}

// Positions count from 1, so 0 means not found; if two ports carry the same number, the lowest
// position wins.
int TimedTasks::extensionPosition(const Board &board, const QString &extension)
{
    for (int p = 1; p <= Board::PortCount; ++p)
        if (board.extensionNumber(p) == extension)
            return p;
    return 0;
}

// Two upper-case hex digits, zero-filled: position 10 gives 0A and 26 gives 1A.
QString TimedTasks::wlh(int position)
{
    return QStringLiteral("%1").arg(position, 2, 16, QLatin1Char('0')).toUpper();
}

// The row starts as 否 with no rings counted, the state wakeUpCalls() selects.
bool TimedTasks::addWakeUp(Database &db, int position, const QString &sj, const QString &extension)
{
    return db.exec(QStringLiteral("insert into xiangling(wlh,sj,xiang,fjh,chang) values(?,?,?,?,?)"),
                   { wlh(position), sj, QStringLiteral("否"), extension, 0 });
}

// Each caller passes its own lastLogged, so a bad line left in place is logged once and not on
// every tick.
void TimedTasks::logBadDropFile(QString &lastLogged, const QString &file, const QString &line, const QString &why)
{
    if (lastLogged == line)
        return;
    lastLogged = line;
    WriteErrorLog(QStringLiteral("%1 \"%2\": %3").arg(file, line, why));
}

const QString TimedTasks::MissedText = QStringLiteral("错过");

void TimedTasks::levelDropFile()
{
    // Marked done only for a command that goes out now.
    if (!linkReady())
        return;
    const QString path = ProgramFolder::file(QStringLiteral("Grade.txt"));
    const std::optional<QString> line = readDropLine(path);
    // With no line to read, the last bad one is forgotten, so the same text dropped again later is
    // logged again.
    if (!line) {
        m_badGrade.clear();
        return;
    }
    if (dropLineDone(*line))
        return;
    // Outside input: a line that is not four digits and a level digit would
    // become a shifted, wrong command at the exchange.
    const auto request = parseLevelLine(*line);
    if (!request) {
        logBadDropFile(m_badGrade, QStringLiteral("Grade.txt"), *line,
                       QStringLiteral("needs a four-digit extension and a level digit 0-9"));
        return;
    }
    m_badGrade.clear();
    m_send(levelCommand(request->extension, request->level));
    // Both values are bound as numbers: extension 0801 matches usernumber 801.
    m_db.exec(QStringLiteral("update yonghu set \"level\"=? where usernumber=?"),
              { QString(request->level).toInt(), request->extension.toInt() });
    if (!rewriteDropFile(path, line->left(5) + QStringLiteral("OK")))
        WriteErrorLog(QStringLiteral("Grade.txt could not be rewritten"));
}

void TimedTasks::wakeUpDropFile()
{
    const QString path = ProgramFolder::file(QStringLiteral("Clock.txt"));
    const std::optional<QString> line = readDropLine(path);
    if (!line) {
        m_badClock.clear();
        return;
    }
    if (dropLineDone(*line))
        return;
    const int position = extensionPosition(m_board, line->left(4));
    if (!wakeUpPosition(position))
        return; // read again on the next tick, once the extension is known
    const auto request = parseWakeUpLine(*line);
    if (!request) {
        logBadDropFile(m_badClock, QStringLiteral("Clock.txt"), *line,
                       QStringLiteral("needs a time of day HH:mm:ss as its last eight characters"));
        return;
    }
    m_badClock.clear();
    // The seconds are dropped: 07:30:45 is stored as 07:30, the form wakeUpCalls() compares with
    // the clock.
    addWakeUp(m_db, position, request->time.toString(QStringLiteral("HH:mm")), request->extension);
    if (!rewriteDropFile(path, *line + QStringLiteral("OK")))
        WriteErrorLog(QStringLiteral("Clock.txt could not be rewritten"));
}

void TimedTasks::billableSeconds()
{
    const BillingValues billing = m_billing ? m_billing() : BillingValues();
    const QDateTime now = Clock::now();
    const QString outgoing = QStringLiteral("出外线");
    const QString charging = QStringLiteral("开始计费");
    for (int k = 1; k <= Board::ButtonCount; ++k) {
        QString caption = m_board.buttonCaption(k);
        if (caption.isEmpty() || !caption.contains(outgoing))
            continue;
        // A caption holding "(12.)" leads to slot 12; toInt() gives 0 when there is no number.
        TTRK *slot = m_board.slot(TextBetween(caption, QStringLiteral("("), QStringLiteral(".)")).toInt());
        if (!slot)
            continue;
        const qint64 seconds
            = trunkBillableSeconds(now, slot->startTime, slot->reversal, billing.delay, billing.reversalMode);
        // Clamped because the 64-bit count could overflow the slot's int.
        slot->billableSeconds = int(std::clamp<qint64>(seconds, INT_MIN, INT_MAX));
        // The mark is added once, giving 出外线开始计费; 出外线 stays in the caption, so later ticks still
        // find the button and refresh its seconds.
        if (seconds > 0 && !caption.contains(charging))
            m_board.setButtonCaption(k, caption.replace(outgoing, outgoing + charging));
    }
}

void TimedTasks::wakeUpCalls()
{
    const QDateTime now = Clock::now();
    const QString minute = now.toString(QStringLiteral("HH:mm"));
    // A row for 07:30 is found on every tick from 07:30:00 to 07:30:59, so it can ring several
    // times within its minute.
    auto q = m_db.query(QStringLiteral("select id, wlh, chang from xiangling where sj=? and xiang=? order by id"),
                        { minute, QStringLiteral("否") });
    if (!q)
        return;
    struct Due {
        qlonglong id;
        QString wlh;
        int chang;
    };
    std::vector<Due> due;
    while (q->next())
        due.push_back({ q->value(0).toLongLong(), q->value(1).toString(), q->value(2).toInt() });
    // The select is closed before ring() updates the same table.
    q.reset();

    if (!linkReady()) {
        // A ring given now would be held and go out whenever the link
        // returns, maybe hours late: remember when each was due instead.
        const QDateTime dueAt(now.date(), QTime::fromString(minute, QStringLiteral("HH:mm")));
        // At 07:30:42 the time noted is 07:30:00, so lateness counts from the start of the minute.
        for (const Due &d : due)
            m_heldRings.emplace(d.id, dueAt);
        return;
    }

    // Each row is updated by its own key: a room's other wake-up calls keep
    // their own count and state.
    for (const Due &d : due) {
        // Dropped from the held rings first, or the loop below would ring the same call twice in
        // this tick.
        m_heldRings.erase(d.id);
        ring(d.id, d.wlh, d.chang);
    }

    // Reached only with the link up. Held calls are past their minute, so the select above no
    // longer finds them; each is read afresh and rung once per tick from here.
    for (auto it = m_heldRings.begin(); it != m_heldRings.end();) {
        const qlonglong id = it->first;
        auto row = m_db.query(QStringLiteral("select wlh, chang, xiang, fjh, sj from xiangling where id=?"), { id });
        if (!row || !row->next() || row->value(2).toString() != QStringLiteral("否")) {
            it = m_heldRings.erase(it); // deleted or settled meanwhile
            continue;
        }
        if (it->second.secsTo(now) > MissedAfterMinutes * 60) {
            WriteErrorLog(QStringLiteral("wake-up call of %1 at %2 missed: the link to the exchange was down")
                              .arg(row->value(3).toString(), row->value(4).toString()));
            m_db.exec(QStringLiteral("update xiangling set xiang=? where id=?"), { MissedText, id });
            it = m_heldRings.erase(it);
            continue;
        }
        const QString wlh = row->value(0).toString();
        const int chang = row->value(1).toInt();
        row.reset();
        // The count is used up: the entry goes, and ring() below sends nothing more and only
        // settles the row.
        if (chang > 12)
            it = m_heldRings.erase(it);
        else
            ++it;
        ring(id, wlh, chang);
    }
}

// Counts 0 to 12 each send a ring and add one, thirteen in all; the next call finds 13 and sets 是,
// which takes the row out of the select. For wlh 1A the command is EE2D1AEB.
void TimedTasks::ring(qlonglong id, const QString &wlh, int chang)
{
    if (chang <= 12) {
        m_send(QStringLiteral("EE2D") + wlh + QStringLiteral("EB"));
        m_db.exec(QStringLiteral("update xiangling set chang=chang+1 where id=?"), { id });
    } else {
        m_db.exec(QStringLiteral("update xiangling set xiang=? where id=?"), { QStringLiteral("是"), id });
    }
}

} // namespace pbx
