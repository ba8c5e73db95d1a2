#pragma once

#include <QList>
#include <QString>

namespace pbx {

class Dispatcher;

// One key of the settings file that a duty report writes.
struct ScheduleKey {
    QString section; // "定时" or "日转换"
    QString key;
    QString value;
    bool operator==(const ScheduleKey& o) const
    {
        return section == o.section && key == o.key && value == o.value;
    }
};

// The exchange's duty schedule reports, read from the message alone. A
// report whose time is not a time of day (HHMM), or whose weekday is not
// 1..7, changes nothing and leaves one line in the error log: the keys feed
// the commands of the time tab, and a half-written value would later build a
// broken frame.
namespace dutyreport {
// EA45 / EA46: segment 1 / 2, chars 5-8 start HHMM, 9-12 end HHMM, 13-14
// the duty mode ("00" manual, anything else computer duty).
QList<ScheduleKey> segment(int segment, const QString& message);
// EA47 / EA48: group 1 / 2, chars 5-6 the weekday (two decimal digits,
// stored as the single digit the weekday list shows), 7-8 the duty mode.
QList<ScheduleKey> daySwitch(int group, const QString& message);
} // namespace dutyreport

// Writes the keys; false when the settings file could not be written.
bool applyScheduleKeys(const QList<ScheduleKey>& keys);

// ChuLiZhiBan1..ChuLiZhiBan4 (EA45..EA48), registered with the dispatcher.
void registerDutyReports(Dispatcher& dispatcher);

} // namespace pbx
