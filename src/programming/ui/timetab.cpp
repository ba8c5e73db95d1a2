/*
 * Builds the time settings page and turns its buttons and the Enter key into calls on
 * TimeSchedule, passing the controls' contents as they stand at that moment. Texts go over
 * unconverted, so the tab does not judge ranges itself. Most object names are computed from a loop
 * number in the constructor, and loadSettings computes the same names again to fill the controls;
 * the two numberings must stay in step. Filling the controls sends nothing, because only clicks
 * and Enter are connected.
 */
#include "programming/ui/timetab.h"

#include "programming/parametersettings.h"
#include "programming/timesettings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pbx {

namespace {
// These captions are both the text handed to the schedule and the text loadSettings looks for in
// the combos, so settings that hold another wording select nothing new.
const QStringList DutyModes { QStringLiteral("电脑值班"), QStringLiteral("人工值班") };

// A box for a whole number up to `top`. A decimal point is let through, so
// that "7.5" reaches the setter as typed and is refused there with its
// message, instead of the point being dropped and 75 stored.
QLineEdit* numberEdit(const QString& name, int top, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Only the number of digits is taken from `top`, not its value: 99 allows two digits and 99999
    // allows five.
    const int digits = int(QString::number(top).size());
    // Every part of the pattern is optional, so an empty box is acceptable too, and Enter there
    // still emits returnPressed. With two digits "7.5" and " 45 " pass, while "123" cannot be
    // typed.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*[0-9]{0,%1}(\\.[0-9]{0,3})?\\s*").arg(digits)), edit));
    edit->setMaximumWidth(120);
    return edit;
}

QTimeEdit* timeEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
}

QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

TimeSettingsTab::TimeSettingsTab(TimeSchedule& schedule, QWidget* parent)
    : ParameterTab(parent)
    , m_schedule(schedule)
{
    setObjectName(QStringLiteral("TabSheet2"));

    auto* delays = new QGroupBox(QStringLiteral("计费延时"), this);
    auto* delayForm = new QFormLayout(delays);
    const char* const delayNames[]
        = { "市话延时间:(0--90秒)", "郊区延时间:(0--90秒)", "国内延时间:(0--90秒)", "国际延时间:(0--90秒)" };
    QLineEdit* delayEdits[4];
    for (int i = 0; i < 4; ++i) {
        // Gives the names RzNumericEdit1 to RzNumericEdit4 for i from 0 to 3; loadSettings uses
        // the same i + 1 to put delays[i] back.
        delayEdits[i] = numberEdit(QStringLiteral("RzNumericEdit%1").arg(i + 1), 99, delays);
        delayForm->addRow(QString::fromUtf8(delayNames[i]), delayEdits[i]);
    }
    delayForm->addRow(new QLabel(QStringLiteral("在输入框中按回车键设置"), delays));
    for (int i = 0; i < 4; ++i) {
        // Enter in a box sends its index and text, and with them the text of the first box
        // whichever box was used; for i = 0 both texts are the same. The lambda copies the whole
        // array of four pointers, so it does not depend on the local array after the constructor
        // returns.
        connect(delayEdits[i], &QLineEdit::returnPressed, this,
            [this, i, delayEdits] { m_schedule.setDelays(i, delayEdits[i]->text(), delayEdits[0]->text()); });
    }

    auto* clock = new QGroupBox(QStringLiteral("交换机时间"), this);
    auto* clockGrid = new QGridLayout(clock);
    auto* date = new QDateEdit(clock);
    date->setObjectName(QStringLiteral("rzdtmpckr1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // For display only: sendDate and sendTime are called without a value, so what this box and the
    // time box show is not what the buttons pass on.
    date->setReadOnly(true);
    date->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* time = timeEdit(QStringLiteral("rzdtmpckr2"), clock);
    time->setReadOnly(true);
    time->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* sendDate = button(QStringLiteral("发送日期"), QStringLiteral("btnSendDate"), clock);
    auto* sendTime = button(QStringLiteral("发送时间"), QStringLiteral("btnSendTime"), clock);
    // Five digits are let in, so the box does not hold the value to the 700-2000 of its label;
    // setFlashTime gets the text as typed.
    auto* flash = numberEdit(QStringLiteral("edt2"), 99999, clock);
    auto* setFlash = button(QStringLiteral("设置"), QStringLiteral("btnSetFlash"), clock);
    clockGrid->addWidget(new QLabel(QStringLiteral("日期"), clock), 0, 0);
    clockGrid->addWidget(date, 0, 1);
    clockGrid->addWidget(sendDate, 0, 2);
    clockGrid->addWidget(new QLabel(QStringLiteral("时间"), clock), 1, 0);
    clockGrid->addWidget(time, 1, 1);
    clockGrid->addWidget(sendTime, 1, 2);
    clockGrid->addWidget(new QLabel(QStringLiteral("闪断时间(700-2000)"), clock), 2, 0);
    clockGrid->addWidget(flash, 2, 1);
    clockGrid->addWidget(setFlash, 2, 2);
    connect(sendDate, &QPushButton::clicked, this, [this] { m_schedule.sendDate(); });
    connect(sendTime, &QPushButton::clicked, this, [this] { m_schedule.sendTime(); });
    connect(setFlash, &QPushButton::clicked, this, [this, flash] { m_schedule.setFlashTime(flash->text()); });

    auto* duty = new QGroupBox(QStringLiteral("自动值班模式"), this);
    auto* dutyGrid = new QGridLayout(duty);
    dutyGrid->addWidget(new QLabel(QStringLiteral("起"), duty), 0, 1);
    dutyGrid->addWidget(new QLabel(QStringLiteral("止"), duty), 0, 2);
    dutyGrid->addWidget(new QLabel(QStringLiteral("值班方式"), duty), 0, 3);
    // Segments count from 1, which is also their grid row below the headings in row 0.
    for (int segment = 1; segment <= 2; ++segment) {
        const QString n = segment == 1 ? QStringLiteral("第一段") : QStringLiteral("第二段");
        // The name numbers run on across the segments: segment 1 has 3 and 4, segment 2 has 5 and
        // 6, each start before its end. loadSettings relies on this order when it walks dutyTimes.
        auto* start = timeEdit(QStringLiteral("rzdtmpckrrzx%1").arg(2 * segment + 1), duty);
        auto* end = timeEdit(QStringLiteral("rzdtmpckrrzx%1").arg(2 * segment + 2), duty);
        auto* mode = namedCombo(QStringLiteral("RzComboBox%1").arg(segment), DutyModes, false, duty);
        auto* set = button(QStringLiteral("设置") + n, QStringLiteral("btnSetSegment%1").arg(segment), duty);
        auto* cancel
            = button(QStringLiteral("取消") + n, QStringLiteral("btnCancelSegment%1").arg(segment), duty);
        dutyGrid->addWidget(new QLabel(n, duty), segment, 0);
        dutyGrid->addWidget(start, segment, 1);
        dutyGrid->addWidget(end, segment, 2);
        dutyGrid->addWidget(mode, segment, 3);
        dutyGrid->addWidget(set, segment, 4);
        dutyGrid->addWidget(cancel, segment, 5);
        // The loop's variables are copied, so each button keeps its own segment and controls after
        // the loop has moved on.
        connect(set, &QPushButton::clicked, this, [this, segment, start, end, mode] {
            m_schedule.setSegment(segment, start->time(), end->time(), mode->currentText());
        });
        connect(cancel, &QPushButton::clicked, this, [this, segment] { m_schedule.cancelSegment(segment); });
    }

    const QStringList weekdays { "1", "2", "3", "4", "5", "6", "7" };
    dutyGrid->addWidget(new QLabel(QStringLiteral("星期"), duty), 3, 1);
    dutyGrid->addWidget(new QLabel(QStringLiteral("值班方式"), duty), 3, 3);
    // Groups also count from 1 and land in rows 4 and 5, under the second line of headings in row
    // 3. Their day combos are RzComboBox3 and RzComboBox4, because the segments' mode combos
    // already use 1 and 2.
    for (int group = 1; group <= 2; ++group) {
        const QString n = group == 1 ? QStringLiteral("第一组") : QStringLiteral("第二组");
        const int row = 3 + group;
        auto* day = namedCombo(QStringLiteral("RzComboBox%1").arg(2 + group), weekdays, false, duty);
        auto* mode = namedCombo(QStringLiteral("cbb%1").arg(group), DutyModes, false, duty);
        auto* set
            = button(n + QStringLiteral("日转换"), QStringLiteral("btnSetDaySwitch%1").arg(group), duty);
        auto* cancel = button(QStringLiteral("取消") + n + QStringLiteral("日转换"),
            QStringLiteral("btnCancelDaySwitch%1").arg(group), duty);
        dutyGrid->addWidget(new QLabel(n, duty), row, 0);
        dutyGrid->addWidget(day, row, 1);
        dutyGrid->addWidget(mode, row, 3);
        dutyGrid->addWidget(set, row, 4);
        dutyGrid->addWidget(cancel, row, 5);
        connect(set, &QPushButton::clicked, this, [this, group, day, mode] {
            m_schedule.setDaySwitch(group, day->currentText(), mode->currentText());
        });
        connect(cancel, &QPushButton::clicked, this, [this, group] { m_schedule.cancelDaySwitch(group); });
    }
    auto* cancelAll
        = button(QStringLiteral("取消所有自动值班模式"), QStringLiteral("btnCancelAllDuty"), duty);
    // Row 6 follows the last group row, and the button spans the two columns of the set and cancel
    // buttons.
    dutyGrid->addWidget(cancelAll, 6, 4, 1, 2);
    connect(cancelAll, &QPushButton::clicked, this, [this] { m_schedule.cancelAll(); });

    auto* back = button(QStringLiteral("返回"), QStringLiteral("RzBitBtnBack"), this);
    // The tab does not close the window itself; it passes the click on as a signal for its owner
    // to act on.
    connect(back, &QPushButton::clicked, this, &TimeSettingsTab::leaveRequested);

    auto* top = new QHBoxLayout;
    top->addWidget(delays);
    top->addWidget(clock);
    top->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(duty);
    middle->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TimeSettingsTab::loadSettings(const ParameterSettings& s)
{
    findChild<QLineEdit*>(QStringLiteral("edt2"))->setText(s.flashTime);
    // setText does not emit returnPressed, so showing the stored delays does not send them again.
    for (int i = 0; i < 4; ++i)
        findChild<QLineEdit*>(QStringLiteral("RzNumericEdit%1").arg(i + 1))->setText(s.delays[i]);
    // i from 0 to 3 means start and end of segment 1, then start and end of segment 2, in pickers
    // 3 to 6.
    for (int i = 0; i < 4; ++i) {
        // A time that cannot be read leaves the picker at midnight.
        auto* edit = findChild<QTimeEdit*>(QStringLiteral("rzdtmpckrrzx%1").arg(3 + i));
        // QTimeEdit ignores an invalid time, so without the explicit midnight a picker would keep
        // the time of an earlier load.
        edit->setTime(s.dutyTimes[i].isValid() ? s.dutyTimes[i] : QTime(0, 0));
    }
    for (int i = 0; i < 2; ++i) {
        // These combos are not editable, so setCurrentText only selects a matching entry. A text
        // that is not in the list, an empty one included, leaves the selection as it was.
        findChild<QComboBox*>(QStringLiteral("RzComboBox%1").arg(1 + i))->setCurrentText(s.dutyModes[i]);
        findChild<QComboBox*>(QStringLiteral("RzComboBox%1").arg(3 + i))->setCurrentText(s.daySwitchDays[i]);
        findChild<QComboBox*>(QStringLiteral("cbb%1").arg(1 + i))->setCurrentText(s.daySwitchModes[i]);
    }
}

} // namespace pbx
