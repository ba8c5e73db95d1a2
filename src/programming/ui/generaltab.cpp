#include "programming/ui/generaltab.h"

#include "programming/parametersettings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

GeneralTab::GeneralTab(QAbstractItemModel* acd, QAbstractItemModel* roaming, QWidget* parent)
    : ParameterTab(parent)
{
    setObjectName(QStringLiteral("TabSheet6"));
    auto* acdBox = new QGroupBox(QStringLiteral("外线振铃分机"), this);
    (new QVBoxLayout(acdBox))->addWidget(namedGrid(QStringLiteral("cxGridDBTableView4"), acd, acdBox));
    auto* roamingBox = new QGroupBox(QStringLiteral("帐号漫游"), this);
    (new QVBoxLayout(roamingBox))
        ->addWidget(namedGrid(QStringLiteral("cxGridDBTableView5"), roaming, roamingBox));
    auto* fax = new QGroupBox(QStringLiteral("传真识别"), this);
    auto* form = new QFormLayout(fax);
    auto* faxEdit = new QLineEdit(fax);
    faxEdit->setObjectName(QStringLiteral("RzEdit7"));
    form->addRow(QStringLiteral("分机号"), faxEdit);

    auto* side = new QVBoxLayout;
    side->addWidget(roamingBox, 1);
    side->addWidget(fax);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(acdBox, 2);
    layout->addLayout(side, 1);
}

void GeneralTab::loadSettings(const ParameterSettings& s)
{
    findChild<QLineEdit*>(QStringLiteral("RzEdit7"))->setText(s.faxExtension);
}

} // namespace pbx
