/*
 * Sends a change's commands, holds its statements back until the wait for the last command ends,
 * and runs them if the exchange acknowledged. run() parks the change and its callback, and
 * finish() takes both out again; a parked callback is what makes the object busy.
 */
#include "programming/confirmedchange.h"

#include "db/database.h"
#include "link/pbxlink.h"

#include <utility>

namespace pbx {

ConfirmedChange::ConfirmedChange(Database& db, Dispatcher& dispatcher, PbxLink& link, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_link(link)
    , m_ack(dispatcher, &link)
{
    m_ack.setAnnounces(false);
    connect(&m_ack, &AckWait::finished, this, &ConfirmedChange::finish);
}

QString ConfirmedChange::text(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Stored:
        return AckWait::SuccessText;
    case Outcome::LinkDown:
        return AckWait::LinkDownText;
    case Outcome::Busy:
        return QStringLiteral("上一项设置还在等待交换机应答,请稍后再试");
    case Outcome::NotAcknowledged:
        return AckWait::TimeoutText + QStringLiteral("(参数没有保存)");
    case Outcome::StoreFailed:
        return ExtensionSetters::StoreFailedText;
    }
    return QString();
}

void ConfirmedChange::run(const SetterChange& change, Done done)
{
    if (busy()) {
        done(Outcome::Busy);
        return;
    }
    // Checked here, before the wait: AckWait would tell the desk instead.
    if (!m_link.isReady()) {
        done(Outcome::LinkDown);
        return;
    }
    // Armed before anything is sent, so the start of the last command cannot slip by.
    if (change.commands.isEmpty() || !m_ack.expect(change.commands.last())) {
        done(Outcome::LinkDown);
        return;
    }
    m_change = change;
    m_done = std::move(done);
    for (const QString& command : change.commands)
        m_link.SendHex(command);
}

void ConfirmedChange::finish(bool acknowledged)
{
    if (!m_done)
        return;
    // Taken out before it is called, so busy() is already false and the callback may run the next
    // change.
    Done done = std::exchange(m_done, {});
    const SetterChange change = std::exchange(m_change, {});
    if (!acknowledged) {
        done(Outcome::NotAcknowledged);
        return;
    }
    bool stored = true;
    // exec stands left of &&, so a failed statement does not keep the later ones from running; one
    // failure is enough for StoreFailed.
    for (const SetterChange::Statement& s : change.statements)
        stored = m_db.exec(s.sql, s.params) && stored;
    if (stored && change.stored)
        change.stored();
    done(stored ? Outcome::Stored : Outcome::StoreFailed);
}

} // namespace pbx
