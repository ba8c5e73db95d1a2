#include "programming/ui/ivrtab.h"

#include "programming/parametersettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>

namespace pbx {

IvrTab::IvrTab(QAbstractItemModel* digitMap, QWidget* parent)
    : ParameterTab(parent)
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto* side = new QGroupBox(QStringLiteral("语音导航"), this);
    auto* form = new QFormLayout(side);
    form->addRow(QStringLiteral("导航模式"), namedCombo(QStringLiteral("cbb4"), { "0", "1" }, true, side));
    auto* player = new QLabel(QStringLiteral("播 放 器"), side);
    player->setObjectName(QStringLiteral("RzLabel46"));
    form->addRow(player);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(namedGrid(QStringLiteral("cxGridDBTableView6"), digitMap, this), 3);
    layout->addWidget(side, 1);
}

void IvrTab::loadSettings(const ParameterSettings& s)
{
    findChild<QComboBox*>(QStringLiteral("cbb4"))->setCurrentText(s.ivrMode);
}

} // namespace pbx
