/*
 * Gives the program's current time, from a replaceable function or the system clock.
 */
#include "clock.h"

#include <QFile>
#include <QFileInfo>

namespace pbx {

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime Clock::now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void Clock::readTimeZoneOnce(const QString &zoneFile)
{
    // The leading colon tells the C library to read the rest as a file name.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(zoneFile))
        qputenv("TZ", QByteArray(":") + QFile::encodeName(zoneFile));
}

void Clock::setOverride(std::function<QDateTime()> s)
{
    source() = std::move(s);
}

} // namespace pbx
