#include "programming/ackwait.h"

#include "core/messages.h"
#include "link/dispatcher.h"
#include "link/hexcodec.h"
#include "link/pbxlink.h"

namespace pbx {

namespace {
constexpr int Acknowledged = 99;
} // namespace

const QString AckWait::SuccessText = QStringLiteral("参数设置成功,谢谢合作");
const QString AckWait::TimeoutText = QStringLiteral("对不起,超时无应答,请检查交换机连接到电脑的数据线已中断");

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
        connect(m_link, &PbxLink::commandWritten, this, &AckWait::onCommandWritten);
        // A line that drops takes the queued command with it: wait no longer
        // for it to go out, let the time-out say that nothing came back.
        connect(m_link, &PbxLink::stateChanged, this, [this](LinkState state) {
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

void AckWait::expect(const QString& commandHex)
{
    if (!m_link || m_link->state() != LinkState::Connected) {
        m_expected.clear();
        start();
        return;
    }
    m_expected = HexCodec::commandBytes(commandHex).value_or(QByteArray());
    if (m_expected.isEmpty())
        start();
}

void AckWait::onCommandWritten(const QByteArray& bytes)
{
    if (!m_expected.isEmpty() && bytes == m_expected) {
        m_expected.clear();
        start();
    }
}

void AckWait::start()
{
    m_dispatcher.clearAcknowledgement();
    m_counter = 0;
    m_ticks->start();
}

void AckWait::cancel()
{
    m_expected.clear();
    m_ticks->stop();
}

void AckWait::tick()
{
    ++m_counter;
    if (m_dispatcher.acknowledged()) {
        m_counter = Acknowledged;
        m_ticks->stop();
    }
    if (m_counter == Acknowledged) {
        MsgInfo(SuccessText);
        emit finished(true);
    } else if (m_counter >= MaxTicks) {
        m_ticks->stop();
        MsgInfo(TimeoutText);
        emit finished(false);
    }
}

} // namespace pbx
