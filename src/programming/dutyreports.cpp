/*
 * Reads the exchange's four duty schedule reports and stores them as settings keys. The readers in
 * dutyreport turn a message into a list of keys without touching the settings, and
 * applyScheduleKeys writes that list. An empty list means the report was refused, so the stored
 * schedule stays as it was.
 */
#include "programming/dutyreports.h"

#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/messagefields.h"

namespace pbx {

namespace {
const QString TimedSection = QStringLiteral("定时");
const QString DaySection = QStringLiteral("日转换");
const QString Computer = QStringLiteral("电脑值班");
const QString Manual = QStringLiteral("人工值班");

// Two decimal digits at chars [at, at+2) of text, within low..high.
std::optional<int> decimalPair(const QString& text, int at, int low, int high)
{
    // isDigit also accepts digits of other scripts, which lie above '9'; the comparisons leave
    // only ASCII 0-9.
    if (text.size() < at + 2 || !text.at(at).isDigit() || !text.at(at + 1).isDigit()
        || text.at(at).unicode() > '9' || text.at(at + 1).unicode() > '9')
        return std::nullopt;
    const int value = text.mid(at, 2).toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

QString modeText(const QString& field)
{
    return field == QLatin1String("00") ? Manual : Computer;
}
} // namespace

namespace dutyreport {

// All four numbers are checked before a key is built, so a segment is stored whole or not at all.
// Fields "0830173000" give "08:30:00", "17:30:00" and manual duty.
QList<ScheduleKey> segment(int segment, const QString& message)
{
    if (segment != 1 && segment != 2)
        return {};
    // Bytes 1..5: HH MM HH MM mode.
    const std::optional<QString> fields = payloadText(message, 1, 5);
    if (!fields)
        return {};
    const std::optional<int> startHour = decimalPair(*fields, 0, 0, 23);
    const std::optional<int> startMinute = decimalPair(*fields, 2, 0, 59);
    const std::optional<int> endHour = decimalPair(*fields, 4, 0, 23);
    const std::optional<int> endMinute = decimalPair(*fields, 6, 0, 59);
    if (!startHour || !startMinute || !endHour || !endMinute) {
        logBadMessage(message, QStringLiteral("duty segment times '%1' are not HHMM").arg(fields->left(8)));
        return {};
    }
    // Copies the characters already checked instead of formatting the numbers, which keeps the
    // leading zeros.
    const auto time = [&](int at) {
        return fields->mid(at, 2) + QLatin1Char(':') + fields->mid(at + 2, 2) + QLatin1String(":00");
    };
    const QString prefix = segment == 1 ? QStringLiteral("第一段") : QStringLiteral("第二段");
    return { { TimedSection, prefix + QStringLiteral("起"), time(0) },
        { TimedSection, prefix + QStringLiteral("止"), time(4) },
        { TimedSection, prefix + QStringLiteral("三"), modeText(fields->mid(8, 2)) } };
}

// Fields "0501" store weekday "5" and computer duty; going through the number drops the leading
// zero.
QList<ScheduleKey> daySwitch(int group, const QString& message)
{
    if (group != 1 && group != 2)
        return {};
    const std::optional<QString> fields = payloadText(message, 1, 2);
    if (!fields)
        return {};
    const std::optional<int> weekday = decimalPair(*fields, 0, 1, 7);
    if (!weekday) {
        logBadMessage(message, QStringLiteral("weekday '%1' is not 1..7").arg(fields->left(2)));
        return {};
    }
    const QString prefix = group == 1 ? QStringLiteral("第一段") : QStringLiteral("第二段");
    return { { DaySection, prefix + QStringLiteral("起"), QString::number(*weekday) },
        { DaySection, prefix + QStringLiteral("止"), modeText(fields->mid(2, 2)) } };
}

} // namespace dutyreport

bool applyScheduleKeys(const QList<ScheduleKey>& keys)
{
    if (keys.isEmpty())
        return true;
    Settings settings;
    bool ok = true;
    // `&=` does not short-circuit, so a key that fails to write does not keep the later ones from
    // being tried. A section other than the timed one goes to setDaySwitch.
    for (const ScheduleKey& k : keys)
        ok &= k.section == TimedSection ? settings.setTimedDuty(k.key, k.value)
                                        : settings.setDaySwitch(k.key, k.value);
    return ok;
}

// The first two codes differ only in the segment number and the last two only in the group number.
// The handlers capture nothing, so no object has to outlive the registration, and the result of
// the write is dropped here.
void registerDutyReports(Dispatcher& dispatcher)
{
    dispatcher.registerHandler(QStringLiteral("EA45"), QStringLiteral("ChuLiZhiBan1"),
        [](const QString& m) { applyScheduleKeys(dutyreport::segment(1, m)); });
    dispatcher.registerHandler(QStringLiteral("EA46"), QStringLiteral("ChuLiZhiBan2"),
        [](const QString& m) { applyScheduleKeys(dutyreport::segment(2, m)); });
    dispatcher.registerHandler(QStringLiteral("EA47"), QStringLiteral("ChuLiZhiBan3"),
        [](const QString& m) { applyScheduleKeys(dutyreport::daySwitch(1, m)); });
    dispatcher.registerHandler(QStringLiteral("EA48"), QStringLiteral("ChuLiZhiBan4"),
        [](const QString& m) { applyScheduleKeys(dutyreport::daySwitch(2, m)); });
}

} // namespace pbx
