/*
 * Keeps a label in the status bar's permanent area and rewrites it from Clock once a second,
 * through a timer owned by the bar.
 */
#include "admin/ui/statusclock.h"

#include "core/clock.h"

#include <QLabel>
#include <QTimer>

namespace pbx {

StatusClock::StatusClock(QWidget *parent)
    : QStatusBar(parent)
    , m_clock(new QLabel(this))
{
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);
    // The clock clear of the window's right edge.
    setContentsMargins(0, 0, 8, 0);
    m_clock->setObjectName(QStringLiteral("lblClock"));
    addPermanentWidget(m_clock);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &StatusClock::tick);
    timer->start(1000);
    // The timer first fires after a second; this call fills the label at once.
    tick();
}

void StatusClock::tick()
{
    m_clock->setText(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace pbx
