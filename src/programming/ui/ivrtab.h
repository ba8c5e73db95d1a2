#pragma once

#include "programming/ui/parametertab.h"

class QAbstractItemModel;

namespace pbx {

// Tab IVR语音导航: the IVR digit map grid (qry6), the navigation mode and the
// voice prompt player, whose working comes with the IVR issue.
class IvrTab : public ParameterTab {
    Q_OBJECT
public:
    IvrTab(QAbstractItemModel* digitMap, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;
};

} // namespace pbx
