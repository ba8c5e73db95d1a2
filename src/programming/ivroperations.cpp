/*
 * Each IVR operation builds its command first, registers it with the AckWait, and only then sends
 * it and, where there is one, stores the new value, so a refused wait leaves exchange and storage
 * as they were. Storing does not wait for the exchange's answer. PromptRecording stands apart: one
 * tick source drives both the progress signals and the prompt playback, and whether that source is
 * active is its running state.
 */
#include "programming/ivroperations.h"

#include "core/messages.h"
#include "core/settings.h"
#include "db/database.h"
#include "programming/ackwait.h"
#include "programming/inputbox.h"
#include "programming/servicecommands.h"

namespace pbx {

const UnconfirmedValues::Key IvrOperations::ModeKey
    = UnconfirmedValues::setting(QStringLiteral("daohang"), QStringLiteral("moshi"));
const QString IvrOperations::NoSuchExtensionText = QStringLiteral("对不起,没有此分机号");

IvrOperations::IvrOperations(Database& db, AckWait& ack, Sender send,
    std::function<bool(const QString&)> hasNumber, std::function<void()> reloadMap)
    : m_db(db)
    , m_ack(ack)
    , m_send(std::move(send))
    , m_hasNumber(std::move(hasNumber))
    , m_reloadMap(std::move(reloadMap))
{
}

void IvrOperations::setDigitExtension(int digit, int slot)
{
    // The slot becomes part of a column name below, which cannot be a bound value, so this range
    // check is what keeps it to fj1..fj8.
    if (digit < 1 || digit > 9 || slot < 1 || slot > 8)
        return;
    const auto typed = InputBox(QStringLiteral("导航分机"), QStringLiteral("数字%1的导航分机为").arg(digit));
    if (!typed || typed->isEmpty())
        return;
    const QString number = *typed;
    const QString command = menuExtensionCommand(digit, number);
    if (!m_hasNumber(number) || command.isEmpty()) {
        MsgWarning(NoSuchExtensionText);
        return;
    }
    if (!m_ack.expect(command))
        return;
    m_send(command);
    // Slot 2 of digit 3 with 801 typed sets fj2 to 801 in the row whose shuzi is 3.
    m_db.exec(
        QStringLiteral("update dhfj set fj%1=? where shuzi=?").arg(slot), { number, QString::number(digit) });
    if (m_reloadMap)
        m_reloadMap();
}

void IvrOperations::clearDigit(int digit)
{
    const QString command = clearMenuDigitCommand(digit);
    if (command.isEmpty())
        return;
    if (!m_ack.expect(command))
        return;
    m_send(command);
    m_db.exec(
        QStringLiteral("update dhfj set fj1='0',fj2='0',fj3='0',fj4='0',fj5='0',fj6='0',fj7='0',fj8='0' "
                       "where shuzi=?"),
        { QString::number(digit) });
    if (m_reloadMap)
        m_reloadMap();
}

void IvrOperations::setNavigationMode(const QString& modeText)
{
    const QString command = navigationModeCommand(modeText);
    if (!m_ack.expect(command, { ModeKey }))
        return;
    m_send(command);
    Settings().setIvrMode(modeText);
}

void IvrOperations::restorePrompts()
{
    const QString command = restorePromptsCommand();
    if (!m_ack.expect(command))
        return;
    m_send(command);
}

PromptRecording::PromptRecording(
    Sender send, std::function<void()> play, std::unique_ptr<TickSource> ticks, QObject* parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_play(std::move(play))
    , m_ticks(ticks ? std::move(ticks) : std::make_unique<TimerTickSource>(1000))
{
    m_ticks->onTick = [this] { tick(); };
}

// Defined here because unique_ptr needs the complete TickSource to delete it, and the header only
// declares that class.
PromptRecording::~PromptRecording() = default;

bool PromptRecording::isRunning() const
{
    return m_ticks->isActive();
}

bool PromptRecording::start(int prompt)
{
    const QString command = recordPromptCommand(prompt);
    if (isRunning() || command.isEmpty())
        return false;
    emit started(Steps);
    // The count starts at 1, not 0, so 29 ticks bring it to Steps.
    m_count = 1;
    m_ticks->start();
    m_send(command);
    return true;
}

void PromptRecording::tick()
{
    if (!isRunning())
        return;
    emit advanced();
    ++m_count;
    if (m_play)
        m_play();
    if (m_count >= Steps) {
        // Stopped before finished goes out, so a directly connected slot already sees isRunning()
        // false and may call start again.
        m_ticks->stop();
        emit finished();
    }
}

} // namespace pbx
