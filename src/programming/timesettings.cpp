/*
 * Checks clock, delay, flash-time and duty-schedule input, sends the matching command and keeps
 * the settings file in step. Schedule actions build a command and a list of keys and hand both to
 * the private send(), which asks AckWait, transmits and then writes the keys. The delays and the
 * flash time have paths of their own, since they store through Settings setters. Sending comes
 * before the result of storing is acted on, so a failed write is reported but cannot take the
 * command back.
 */
#include "programming/timesettings.h"

#include "core/clock.h"
#include "core/messages.h"
#include "core/settings.h"
#include "link/commands.h"
#include "programming/ackwait.h"
#include "programming/commands.h"

namespace pbx {

namespace {
// Both a stored value and the text that mode is compared with; any other mode text counts as not
// computer duty.
const QString Computer = QStringLiteral("电脑值班");
const QString Timed = QStringLiteral("定时");
const QString Days = QStringLiteral("日转换");
// Stored as both the start and the end of a cancelled segment.
const QString NoTime = QStringLiteral("00:00:01");

// n is not checked: anything but 1 gives the second group's text.
QString groupPrefix(int n)
{
    return n == 1 ? QStringLiteral("第一段") : QStringLiteral("第二段");
}

// Gives no value for text that is not a number as well as for one out of range. The result is an
// int, so " 07 " is later stored as "7".
std::optional<int> integerIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}
} // namespace

const QString TimeSchedule::DelayRefusedText = QStringLiteral("对不起,延时只能是0到99之间的整数");
const QString TimeSchedule::FlashRefusedText = QStringLiteral("对不起,只能是700-2000之间");
const QString TimeSchedule::WeekdayRefusedText = QStringLiteral("对不起,星期只能是1到7之间");
const QString TimeSchedule::TimeRefusedText = QStringLiteral("对不起,时间不正确");
const UnconfirmedValues::Key TimeSchedule::FlashTimeKey
    = UnconfirmedValues::setting(QStringLiteral("闪断时间"), QStringLiteral("时间"));
const QString TimeSchedule::StoreFailedText = QStringLiteral("设置文件写入失败,参数没有保存");

TimeSchedule::TimeSchedule(AckWait& ack, Sender send, DelayApplier applyDelay)
    : m_ack(ack)
    , m_send(std::move(send))
    , m_applyDelay(std::move(applyDelay))
{
}

void TimeSchedule::send(const QString& command, const QList<ScheduleKey>& keys, bool waitForAck)
{
    // expect() registers the command for its answer, while ready() only asks whether sending is
    // possible now. If either refuses, nothing is sent and no key is written.
    if (waitForAck ? !m_ack.expect(command) : !m_ack.ready())
        return;
    m_send(command);
    if (!applyScheduleKeys(keys)) {
        // The wait was registered before the write, so it has to be dropped by hand here.
        m_ack.cancel();
        MsgError(StoreFailedText);
    }
}

void TimeSchedule::setDelays(int box, const QString& boxText, const QString& localText)
{
    if (box < 0 || box > 3)
        return;
    // Both values are checked before anything is written or sent; the box's
    // key (市话, 郊区, 国内, 国际) keeps what was typed, as a plain integer.
    const std::optional<int> own = integerIn(boxText, 0, 99);
    const std::optional<int> local = integerIn(localText, 0, 99);
    if (!own || !local) {
        MsgWarning(DelayRefusedText);
        return;
    }
    if (!m_ack.ready())
        return;
    // The edited box is stored, but the local delay is what gets sent and applied: box 2 with "8"
    // and a local text of "5" stores 8 as the 国内 delay and sends 5.
    Settings settings;
    const QString value = QString::number(*own);
    const bool stored = box == 0 ? settings.setDelayLocal(value)
        : box == 1               ? settings.setDelaySuburb(value)
        : box == 2               ? settings.setDelayNational(value)
                                 : settings.setDelayInternational(value);
    m_send(billingDelayCommand(*local));
    if (m_applyDelay)
        m_applyDelay(*local);
    // Reported only now because the command and the billing delay take effect even when the write
    // failed; the success message needs both.
    if (!stored) {
        MsgError(StoreFailedText);
        return;
    }
    MsgInfo(QStringLiteral("设置成功"));
}

void TimeSchedule::sendDate()
{
    send(dateCommand(Clock::now().date()), {}, true);
}

void TimeSchedule::sendTime()
{
    send(timeCommand(Clock::now().time()), {}, true);
}

void TimeSchedule::setFlashTime(const QString& text)
{
    const std::optional<int> value = integerIn(text, 700, 2000);
    if (!value) {
        MsgWarning(FlashRefusedText);
        return;
    }
    // Does not use send() because the key must be passed along to mark the shown flash time as
    // unconfirmed.
    if (!m_ack.expect(flashTimeCommand(*value), { FlashTimeKey }))
        return;
    m_send(flashTimeCommand(*value));
    if (!Settings().setFlashTime(QString::number(*value))) {
        m_ack.cancel();
        MsgError(StoreFailedText);
    }
}

void TimeSchedule::setSegment(int segment, const QTime& start, const QTime& end, const QString& mode)
{
    const bool computer = mode == Computer;
    const QString command = dutySegmentCommand(segment, start, end, computer);
    if (command.isEmpty()) {
        MsgWarning(TimeRefusedText);
        return;
    }
    const QString prefix = groupPrefix(segment);
    const QString hms = QStringLiteral("HH:mm:ss");
    // The command carries only computer duty or not, while the key keeps the mode text as given. A
    // start of 08:00 is stored as "08:00:00".
    send(command,
        { { Timed, prefix + QStringLiteral("起"), start.toString(hms) },
            { Timed, prefix + QStringLiteral("止"), end.toString(hms) },
            { Timed, prefix + QStringLiteral("三"), mode } },
        true);
}

void TimeSchedule::cancelSegment(int segment)
{
    const QString command = cancelDutySegmentCommand(segment);
    if (command.isEmpty())
        return;
    const QString prefix = groupPrefix(segment);
    send(command,
        { { Timed, prefix + QStringLiteral("起"), NoTime }, { Timed, prefix + QStringLiteral("止"), NoTime },
            { Timed, prefix + QStringLiteral("三"), Computer } },
        true);
}

void TimeSchedule::setDaySwitch(int group, const QString& weekday, const QString& mode)
{
    const std::optional<int> day = integerIn(weekday, 1, 7);
    // A bad weekday and a group the builder refuses both end in an empty command and the same
    // message. Past that test day holds a value, so reading it below is valid.
    const QString command = day ? daySwitchCommand(group, *day, mode == Computer) : QString();
    if (command.isEmpty()) {
        MsgWarning(WeekdayRefusedText);
        return;
    }
    const QString prefix = groupPrefix(group);
    // In this section the 起 key holds the weekday and the 止 key the mode, unlike the segments,
    // where they are start and end times.
    send(command,
        { { Days, prefix + QStringLiteral("起"), QString::number(*day) },
            { Days, prefix + QStringLiteral("止"), mode } },
        true);
}

void TimeSchedule::cancelDaySwitch(int group)
{
    const QString command = cancelDaySwitchCommand(group);
    if (command.isEmpty())
        return;
    const QString prefix = groupPrefix(group);
    send(command,
        { { Days, prefix + QStringLiteral("起"), QStringLiteral("1") },
            { Days, prefix + QStringLiteral("止"), Computer } },
        true);
}

void TimeSchedule::cancelAll()
{
    QList<ScheduleKey> keys;
    // One command covers both groups, so both get the values that cancelDaySwitch() writes for
    // one. The segment keys under 定时 are left as they are.
    for (int group = 1; group <= 2; ++group)
        keys << ScheduleKey { Days, groupPrefix(group) + QStringLiteral("起"), QStringLiteral("1") }
             << ScheduleKey { Days, groupPrefix(group) + QStringLiteral("止"), Computer };
    send(cancelAllDutyCommand(), keys, true);
}

} // namespace pbx
