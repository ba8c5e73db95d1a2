#pragma once

#include "scenario.h"
#include "traffic.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace pbx::sim {

using SendFn = std::function<void(const QString &hex)>;

// Plays scenario steps in order on the event loop.
class ScenarioPlayer : public QObject
{
    Q_OBJECT
public:
    ScenarioPlayer(QList<ScenarioStep> steps, SendFn send, QObject *parent = nullptr);

    void start();
    bool isRunning() const { return m_running; }
    // Every command from the console, for "waitfor" steps.
    void commandReceived(const QString &hex);

signals:
    // ok is false when a waitfor step timed out.
    void finished(bool ok);

private:
    void runNext();
    void tryWaitFor();
    void finish(bool ok);

    QList<ScenarioStep> m_steps;
    SendFn m_send;
    int m_index = 0;
    bool m_running = false;
    bool m_waiting = false;
    QStringList m_received;
    int m_receivedCursor = 0;
    QTimer m_timer;
    QTimer m_timeout;
};

// Sends generated traffic at the times the generator gives.
class TrafficPlayer : public QObject
{
    Q_OBJECT
public:
    TrafficPlayer(std::unique_ptr<TrafficGenerator> generator, SendFn send, QObject *parent = nullptr);
    ~TrafficPlayer() override;

    void start();

private:
    void fire();

    std::unique_ptr<TrafficGenerator> m_generator;
    SendFn m_send;
    TrafficEvent m_next;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace pbx::sim
