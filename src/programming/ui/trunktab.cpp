#include "programming/ui/trunktab.h"

#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

TrunkParameterTab::TrunkParameterTab(QAbstractItemModel* trunks, QWidget* parent)
    : ParameterTab(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(namedGrid(QStringLiteral("cxGridDBTableView2"), trunks, this));
}

void TrunkParameterTab::loadSettings(const ParameterSettings&) { }

} // namespace pbx
