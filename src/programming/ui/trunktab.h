#pragma once

#include "programming/ui/parametertab.h"

class QAbstractItemModel;

namespace pbx {

// Tab 外线参数: the trunk grid (qry2). Its setters and the trunk batch
// window come with the trunk parameters.
class TrunkParameterTab : public ParameterTab {
    Q_OBJECT
public:
    TrunkParameterTab(QAbstractItemModel* trunks, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;
};

} // namespace pbx
