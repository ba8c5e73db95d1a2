#pragma once

#include "programming/ui/parametertab.h"

class QAbstractItemModel;

namespace pbx {

// Tab 综合参数: the ACD list (qry4), account roaming (qry5), the fax
// extension and, later, the exchange-wide operations.
class GeneralTab : public ParameterTab {
    Q_OBJECT
public:
    GeneralTab(QAbstractItemModel* acd, QAbstractItemModel* roaming, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;
};

} // namespace pbx
