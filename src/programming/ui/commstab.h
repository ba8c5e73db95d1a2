#pragma once

#include "programming/ui/parametertab.h"

class QAbstractItemModel;

namespace pbx {

// Tab 通讯: serial port, network address, the extension IP grid (qry7,
// reloaded on every activation by the frame), record forwarding, screen pop.
class CommunicationsTab : public ParameterTab {
    Q_OBJECT
public:
    CommunicationsTab(QAbstractItemModel* extensionIp, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;
};

} // namespace pbx
