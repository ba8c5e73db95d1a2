#pragma once

#include "programming/unconfirmed.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace pbx {

class Dispatcher;
class PbxLink;

// What drives the acknowledgement wait: a 200 ms timer in the program, a
// hand-cranked one in tests.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Called on every tick while active.
    std::function<void()> onTick;
};

class TimerTickSource : public TickSource {
public:
    explicit TimerTickSource(int intervalMs);
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// The wait for the exchange's acknowledgement (EA23) of a set-parameter
// command (tmr1 of the parameter window). Started, it clears the
// dispatcher's acknowledgement flag and counts ticks: the first tick that
// finds the flag set shows "参数设置成功,谢谢合作"; after 16 ticks without it
// the time-out message is shown. Starting again while running starts over.
//
// On the serial line a command may wait behind others before it goes out;
// the wait therefore starts when the link starts writing the command, so the
// exchange's 16 ticks count from then, and an answer that comes while the
// command is still draining from the port counts.
//
// A change whose wait times out stays written, but its values are marked
// unconfirmed (see UnconfirmedValues) until a report or a confirmed change
// replaces them; the time-out message says so.
class AckWait : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 200;
    static constexpr int MaxTicks = 16;
    static const QString SuccessText;
    static const QString TimeoutText;
    // A change refused because the link to the exchange is down.
    static const QString LinkDownText;

    // ticks: null for the 200 ms timer. link: null when commands are not
    // sent through a PbxLink (the wait then starts at once).
    AckWait(Dispatcher& dispatcher, PbxLink* link, std::unique_ptr<TickSource> ticks = nullptr,
        QObject* parent = nullptr);
    ~AckWait() override;

    // Marks and clears unconfirmed values in this registry (none: no marks).
    void setUnconfirmed(UnconfirmedValues* values) { m_unconfirmed = values; }
    // Off: the outcome is only signalled (finished), no message is shown;
    // for a wait that no operator at the desk started.
    void setAnnounces(bool on) { m_announces = on; }

    // True when a command given now goes out at once. When the link is down
    // the operator is told (LinkDownText) and false comes back: the caller
    // then sends nothing and writes nothing.
    bool ready() const;
    // Checks ready(), then arms the wait for this command (hex text as given
    // to sendNow); call it right before sending. The wait starts when the
    // link starts writing the command. values: what the change shows, marked
    // unconfirmed if the wait times out, cleared if it is acknowledged.
    bool expect(const QString& commandHex, const QList<UnconfirmedValues::Key>& values = {});
    // Starts (or restarts) the wait now.
    void start();
    // Forgets an armed command and stops a running wait without a message.
    void cancel();

    bool isRunning() const { return m_ticks->isActive(); }
    bool isArmed() const { return !m_expected.isEmpty(); }
    int counter() const { return m_counter; }

    // One tick of tmr1.
    void tick();

signals:
    // The wait ended: acknowledged, or timed out.
    void finished(bool acknowledged);

private:
    void onCommandStarted(const QByteArray& bytes);
    void settle(bool acknowledged);

    Dispatcher& m_dispatcher;
    PbxLink* m_link;
    std::unique_ptr<TickSource> m_ticks;
    QByteArray m_expected;
    int m_counter = 0;
    UnconfirmedValues* m_unconfirmed = nullptr;
    bool m_announces = true;
    QList<UnconfirmedValues::Key> m_values; // of every change the running wait covers
};

} // namespace pbx
