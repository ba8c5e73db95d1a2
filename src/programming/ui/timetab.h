#pragma once

#include "programming/ui/parametertab.h"

namespace pbx {

// Tab 时间设置: billing delays, flash time, date and time, the automatic
// duty schedule. The controls show the settings; their setters come with the
// time and duty schedule.
class TimeSettingsTab : public ParameterTab {
    Q_OBJECT
public:
    explicit TimeSettingsTab(QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;

signals:
    // "返回": the operator leaves the parameter window.
    void leaveRequested();
};

} // namespace pbx
