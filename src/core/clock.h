#pragma once

#include <QDateTime>

#include <functional>

namespace pbx {

// The one source of "now" for everything that depends on the time of day
// (error-log file names, date commands, billing, wake-up calls), so tests can
// fix a Sunday 23:59:59 or a wake-up minute.
class Clock
{
public:
    static QDateTime now();
    // An empty function restores the system clock.
    static void setOverride(std::function<QDateTime()> source);
};

} // namespace pbx
