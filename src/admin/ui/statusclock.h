#pragma once

#include <QStatusBar>

class QLabel;

namespace pbx {

// A status bar whose right end shows the date and time, updated every second.
class StatusClock : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusClock(QWidget *parent = nullptr);

private:
    void tick();
    QLabel *m_clock;
};

} // namespace pbx
