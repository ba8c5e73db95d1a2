#pragma once

#include "programming/ui/parametertab.h"

namespace pbx {

class TimeSchedule;

// Tab 时间设置: billing delays, flash time, date and time, the automatic
// duty schedule. The buttons hand the controls' values to TimeSchedule.
class TimeSettingsTab : public ParameterTab {
    Q_OBJECT
public:
    explicit TimeSettingsTab(TimeSchedule& schedule, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;

signals:
    // "返回": the operator leaves the parameter window.
    void leaveRequested();

private:
    TimeSchedule& m_schedule;
};

} // namespace pbx
