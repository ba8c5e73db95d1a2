#pragma once

#include <QObject>
#include <QTimer>

namespace pbx {

// Turns a run of change notices into a few refreshes: the first notice
// starts a single-shot timer, the notices until it runs out ride along, and
// its end asks for one refresh. A burst of records thus reloads a grid at
// most once per interval, and a lone record still shows within it.
class CoalescedRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultMs = 250;

    explicit CoalescedRefresh(int msecs = DefaultMs, QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(msecs);
        connect(&m_timer, &QTimer::timeout, this, &CoalescedRefresh::refresh);
    }

    bool pending() const { return m_timer.isActive(); }

public slots:
    // Something changed: a refresh follows within the interval.
    void changed()
    {
        if (!m_timer.isActive())
            m_timer.start();
    }

signals:
    void refresh();

private:
    QTimer m_timer;
};

} // namespace pbx
