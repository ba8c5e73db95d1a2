/*
 * Plays scenarios and generated traffic on the event loop, using single-shot timers and a send
 * callback. A scenario step first sits out its delay, then either sends its message or waits for a
 * console command, and the index moves on until finish() reports the outcome. The traffic player
 * holds one event in advance and times it against a clock started once.
 */
#include "players.h"

namespace pbx::sim {

ScenarioPlayer::ScenarioPlayer(QList<ScenarioStep> steps, SendFn send, QObject *parent)
    : QObject(parent), m_steps(std::move(steps)), m_send(std::move(send))
{
    m_timer.setSingleShot(true);
    m_timeout.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const ScenarioStep &step = m_steps[m_index];
        // A step with waitFor does not send its hex, and a negative timeout lets it wait without
        // limit.
        if (!step.waitFor.isEmpty()) {
            m_waiting = true;
            if (step.timeoutMs >= 0)
                m_timeout.start(step.timeoutMs);
            tryWaitFor();
            return;
        }
        if (!step.hex.isEmpty())
            m_send(step.hex);
        ++m_index;
        runNext();
    });
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_waiting)
            finish(false);
    });
}

void ScenarioPlayer::start()
{
    if (m_running)
        return;
    m_running = true;
    m_index = 0;
    runNext();
}

void ScenarioPlayer::runNext()
{
    if (m_index >= m_steps.size()) {
        finish(true);
        return;
    }
    m_timer.start(m_steps[m_index].delayMs);
}

void ScenarioPlayer::commandReceived(const QString &hex)
{
    m_received << hex;
    if (m_waiting)
        tryWaitFor();
}

void ScenarioPlayer::tryWaitFor()
{
    // Commands seen since the last match count, so a command the console sent
    // before the step began is not missed.
    const QString &prefix = m_steps[m_index].waitFor;
    for (int i = m_receivedCursor; i < m_received.size(); ++i) {
        if (m_received[i].startsWith(prefix)) {
            // Moving past the match keeps one command from satisfying two steps; the commands
            // skipped before it are not searched again.
            m_receivedCursor = i + 1;
            m_waiting = false;
            m_timeout.stop();
            ++m_index;
            runNext();
            return;
        }
    }
}

void ScenarioPlayer::finish(bool ok)
{
    m_running = false;
    m_waiting = false;
    m_timer.stop();
    m_timeout.stop();
    emit finished(ok);
}

TrafficPlayer::TrafficPlayer(std::unique_ptr<TrafficGenerator> generator, SendFn send, QObject *parent)
    : QObject(parent), m_generator(std::move(generator)), m_send(std::move(send))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TrafficPlayer::fire);
}

TrafficPlayer::~TrafficPlayer() = default;

void TrafficPlayer::start()
{
    // The clock stays valid after the first start, so a second call does nothing.
    if (m_clock.isValid() || !m_generator->hasNext())
        return;
    m_clock.start();
    m_next = m_generator->next();
    m_timer.start(int(qMax<qint64>(0, m_next.atMs)));
}

void TrafficPlayer::fire()
{
    // Send everything that is due, then sleep until the next event.
    while (!m_next.hex.isEmpty() && m_next.atMs <= m_clock.elapsed()) {
        m_send(m_next.hex);
        m_next = m_generator->hasNext() ? m_generator->next() : TrafficEvent{};
    }
    // An empty hex means no event is left, and the timer stays off. Event times count from the
    // start, so delays do not add up: after a late wake-up at 1040 ms, an event due at 1500 ms is
    // 460 ms away.
    if (!m_next.hex.isEmpty())
        m_timer.start(int(qMax<qint64>(0, m_next.atMs - m_clock.elapsed())));
}

} // namespace pbx::sim
