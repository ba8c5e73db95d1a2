#pragma once

#include "programming/dutyreports.h"
#include "programming/unconfirmed.h"

#include <QList>
#include <QString>
#include <QTime>

#include <functional>

namespace pbx {

class AckWait;

// The actions of the 时间设置 tab, without widgets: each checks its values
// (refusing with a message, nothing sent or written), sends its command,
// writes its settings keys and starts the acknowledgement wait where the
// exchange answers. A settings file that cannot be written is reported and
// no wait starts; the command has gone out already.
class TimeSchedule {
public:
    using Sender = std::function<void(const QString& hex)>;
    // The running billing engine's delay (configured and current value).
    using DelayApplier = std::function<void(int seconds)>;

    static const QString DelayRefusedText;
    static const QString FlashRefusedText;
    // The flash time shown on the tab while the exchange has not confirmed it.
    static const UnconfirmedValues::Key FlashTimeKey;
    static const QString WeekdayRefusedText;
    static const QString TimeRefusedText;
    static const QString StoreFailedText;

    TimeSchedule(AckWait& ack, Sender send, DelayApplier applyDelay);

    // Enter in delay box 0..3 (市话, 郊区, 国内, 国际): the box's text is
    // stored, the 市话 value is sent and becomes the billing delay.
    void setDelays(int box, const QString& boxText, const QString& localText);
    // The computer's clock (not the pickers).
    void sendDate();
    void sendTime();
    void setFlashTime(const QString& text);
    // Segment 1 or 2; mode is the duty list's text.
    void setSegment(int segment, const QTime& start, const QTime& end, const QString& mode);
    void cancelSegment(int segment);
    // Group 1 or 2; weekday is the list's text "1".."7".
    void setDaySwitch(int group, const QString& weekday, const QString& mode);
    void cancelDaySwitch(int group);
    // 取消所有自动值班模式: both day-switch groups, keys back to their defaults.
    void cancelAll();

private:
    void send(const QString& command, const QList<ScheduleKey>& keys, bool waitForAck);

    AckWait& m_ack;
    Sender m_send;
    DelayApplier m_applyDelay;
};

} // namespace pbx
