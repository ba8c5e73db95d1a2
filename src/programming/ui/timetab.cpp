#include "programming/ui/timetab.h"

#include "programming/parametersettings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pbx {

namespace {
const QStringList DutyModes { QStringLiteral("电脑值班"), QStringLiteral("人工值班") };

QLineEdit* numberEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setValidator(new QIntValidator(0, 99999, edit));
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
} // namespace

TimeSettingsTab::TimeSettingsTab(QWidget* parent)
    : ParameterTab(parent)
{
    setObjectName(QStringLiteral("TabSheet2"));

    auto* delays = new QGroupBox(QStringLiteral("计费延时(秒)"), this);
    auto* delayForm = new QFormLayout(delays);
    const char* const delayNames[] = { "市话", "郊区", "国内", "国际" };
    for (int i = 0; i < 4; ++i)
        delayForm->addRow(QString::fromUtf8(delayNames[i]),
            numberEdit(QStringLiteral("RzNumericEdit%1").arg(i + 1), delays));

    auto* clock = new QGroupBox(QStringLiteral("交换机时间"), this);
    auto* clockForm = new QFormLayout(clock);
    auto* date = new QDateEdit(clock);
    date->setObjectName(QStringLiteral("rzdtmpckr1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    clockForm->addRow(QStringLiteral("日期"), date);
    clockForm->addRow(QStringLiteral("时间"), timeEdit(QStringLiteral("rzdtmpckr2"), clock));
    clockForm->addRow(QStringLiteral("闪断时间(毫秒)"), numberEdit(QStringLiteral("edt2"), clock));

    auto* duty = new QGroupBox(QStringLiteral("自动值班"), this);
    auto* dutyGrid = new QGridLayout(duty);
    dutyGrid->addWidget(new QLabel(QStringLiteral("起"), duty), 0, 1);
    dutyGrid->addWidget(new QLabel(QStringLiteral("止"), duty), 0, 2);
    dutyGrid->addWidget(new QLabel(QStringLiteral("值班方式"), duty), 0, 3);
    for (int segment = 0; segment < 2; ++segment) {
        const int row = segment + 1;
        dutyGrid->addWidget(
            new QLabel(segment ? QStringLiteral("第二段") : QStringLiteral("第一段"), duty), row, 0);
        dutyGrid->addWidget(timeEdit(QStringLiteral("rzdtmpckrrzx%1").arg(3 + 2 * segment), duty), row, 1);
        dutyGrid->addWidget(timeEdit(QStringLiteral("rzdtmpckrrzx%1").arg(4 + 2 * segment), duty), row, 2);
        dutyGrid->addWidget(
            namedCombo(QStringLiteral("RzComboBox%1").arg(1 + segment), DutyModes, true, duty), row, 3);
    }

    auto* days = new QGroupBox(QStringLiteral("日转换"), this);
    auto* dayGrid = new QGridLayout(days);
    const QStringList weekdays { "1", "2", "3", "4", "5", "6", "7" };
    dayGrid->addWidget(new QLabel(QStringLiteral("星期"), days), 0, 1);
    dayGrid->addWidget(new QLabel(QStringLiteral("值班方式"), days), 0, 2);
    for (int group = 0; group < 2; ++group) {
        const int row = group + 1;
        dayGrid->addWidget(
            new QLabel(group ? QStringLiteral("第二组") : QStringLiteral("第一组"), days), row, 0);
        dayGrid->addWidget(
            namedCombo(QStringLiteral("RzComboBox%1").arg(3 + group), weekdays, true, days), row, 1);
        dayGrid->addWidget(namedCombo(QStringLiteral("cbb%1").arg(1 + group), DutyModes, true, days), row, 2);
    }

    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("RzBitBtnBack"));
    connect(back, &QPushButton::clicked, this, &TimeSettingsTab::leaveRequested);

    auto* top = new QHBoxLayout;
    top->addWidget(delays);
    top->addWidget(clock);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(duty);
    bottom->addWidget(days);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TimeSettingsTab::loadSettings(const ParameterSettings& s)
{
    findChild<QLineEdit*>(QStringLiteral("edt2"))->setText(s.flashTime);
    for (int i = 0; i < 4; ++i)
        findChild<QLineEdit*>(QStringLiteral("RzNumericEdit%1").arg(i + 1))->setText(s.delays[i]);
    for (int i = 0; i < 4; ++i) {
        // A time that cannot be read leaves the picker at midnight.
        auto* edit = findChild<QTimeEdit*>(QStringLiteral("rzdtmpckrrzx%1").arg(3 + i));
        edit->setTime(s.dutyTimes[i].isValid() ? s.dutyTimes[i] : QTime(0, 0));
    }
    for (int i = 0; i < 2; ++i) {
        findChild<QComboBox*>(QStringLiteral("RzComboBox%1").arg(1 + i))->setCurrentText(s.dutyModes[i]);
        findChild<QComboBox*>(QStringLiteral("RzComboBox%1").arg(3 + i))->setCurrentText(s.daySwitchDays[i]);
        findChild<QComboBox*>(QStringLiteral("cbb%1").arg(1 + i))->setCurrentText(s.daySwitchModes[i]);
    }
}

} // namespace pbx
