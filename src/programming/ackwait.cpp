/*
 * Waits for the exchange to acknowledge a command, going from armed to running to finished.
 * expect() keeps the command's bytes, the link's commandStarted signal is matched against them and
 * starts the ticks, and tick() polls the dispatcher's flag until it is set or 16 ticks have
 * passed. The values a change shows are gathered meanwhile, and marked or cleared in the registry
 * before finished is emitted. expect() has to come before the command is sent, or its start could
 * be missed.
 */
#include "programming/ackwait.h"

#include "core/messages.h"
#include "link/dispatcher.h"
#include "link/hexcodec.h"
#include "link/pbxlink.h"

#include <utility>

namespace pbx {

namespace {
// Lies above MaxTicks, so counting up from 0 does not reach it: the time-out at 16 comes first.
constexpr int Acknowledged = 99;
} // namespace

const QString AckWait::SuccessText = QStringLiteral("参数设置成功,谢谢合作");
const QString AckWait::TimeoutText = QStringLiteral("对不起,超时无应答,请检查交换机连接到电脑的数据线已中断");
const QString AckWait::LinkDownText = QStringLiteral("通讯未连接,参数没有发送");

namespace {
// Said after the time-out when the change was written: the operator must know
// that the console holds a value the exchange may not have.
const QString NotConfirmedNote = QStringLiteral("(新值已记录,但交换机未确认)");
} // namespace

TimerTickSource::TimerTickSource(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (onTick)
            onTick();
    });
}

AckWait::AckWait(Dispatcher& dispatcher, PbxLink* link, std::unique_ptr<TickSource> ticks, QObject* parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
    , m_link(link)
    , m_ticks(ticks ? std::move(ticks) : std::make_unique<TimerTickSource>(IntervalMs))
{
    m_ticks->onTick = [this] { tick(); };
    if (m_link) {
        connect(m_link, &PbxLink::commandStarted, this, &AckWait::onCommandStarted);
        // A line that drops takes the queued command with it: wait no longer
        // for it to go out, let the time-out say that nothing came back.
        connect(m_link, &PbxLink::stateChanged, this, [this](LinkState state) {
            // A wait that is already running keeps its count; only an armed one is started here.
            if (state != LinkState::Connected && isArmed()) {
                m_expected.clear();
                start();
            }
        });
    }
}

AckWait::~AckWait()
{
    m_ticks->onTick = nullptr;
}

bool AckWait::ready() const
{
    if (!m_link || m_link->isReady())
        return true;
    MsgWarning(LinkDownText);
    return false;
}

bool AckWait::expect(const QString& commandHex, const QList<UnconfirmedValues::Key>& values)
{
    if (!ready())
        return false;
    // A wait restarted by a second change covers both.
    if (!isRunning() && !isArmed())
        m_values.clear();
    m_values += values;
    if (!m_link) {
        m_expected.clear();
        start();
        return true;
    }
    // Text that gives no bytes could not be matched with a started command, so the wait then
    // starts at once.
    m_expected = HexCodec::commandBytes(commandHex).value_or(QByteArray());
    if (m_expected.isEmpty())
        start();
    return true;
}

void AckWait::onCommandStarted(const QByteArray& bytes)
{
    if (!m_expected.isEmpty() && bytes == m_expected) {
        m_expected.clear();
        start();
    }
}

void AckWait::start()
{
    // A flag left set by an earlier answer would end this wait at its first tick.
    m_dispatcher.clearAcknowledgement();
    m_counter = 0;
    m_ticks->start();
}

void AckWait::cancel()
{
    m_expected.clear();
    m_values.clear();
    m_ticks->stop();
}

void AckWait::settle(bool acknowledged)
{
    const QList<UnconfirmedValues::Key> values = std::exchange(m_values, {});
    if (!m_unconfirmed)
        return;
    if (acknowledged)
        m_unconfirmed->clear(values);
    else
        m_unconfirmed->mark(values);
}

void AckWait::tick()
{
    ++m_counter;
    // Looked at before the limit, so an answer found on the 16th tick, 3.2 seconds in at 200 ms,
    // still counts.
    if (m_dispatcher.acknowledged()) {
        m_counter = Acknowledged;
        m_ticks->stop();
    }
    if (m_counter == Acknowledged) {
        settle(true);
        if (m_announces)
            MsgInfo(SuccessText);
        emit finished(true);
    } else if (m_counter >= MaxTicks) {
        m_ticks->stop();
        // Read before settle(), which empties the list.
        const bool written = !m_values.isEmpty();
        settle(false);
        if (m_announces)
            MsgInfo(written ? TimeoutText + NotConfirmedNote : TimeoutText);
        emit finished(false);
    }
}

} // namespace pbx
