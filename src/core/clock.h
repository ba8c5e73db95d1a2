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
    // Without TZ the C library looks at /etc/localtime again (a stat call) on
    // every conversion to local time, several times for every record the
    // console handles. With TZ naming that file it is read once: a change of
    // the machine's time zone is then seen at the next start. A TZ already
    // given is kept. Call before the first local time is worked out.
    static void readTimeZoneOnce(const QString &zoneFile = QStringLiteral("/etc/localtime"));
};

} // namespace pbx
