#include "programming/ui/commstab.h"

#include "programming/parametersettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
QStringList comPorts()
{
    QStringList out;
    for (int i = 1; i <= 16; ++i)
        out << QStringLiteral("Com%1").arg(i);
    return out;
}
} // namespace

CommunicationsTab::CommunicationsTab(QAbstractItemModel* extensionIp, QWidget* parent)
    : ParameterTab(parent)
{
    setObjectName(QStringLiteral("TabSheet7"));
    auto* link = new QGroupBox(QStringLiteral("连接交换机"), this);
    auto* linkForm = new QFormLayout(link);
    linkForm->addRow(
        QStringLiteral("串口"), namedCombo(QStringLiteral("RzComboBox8"), comPorts(), true, link));
    auto* address = new QLineEdit(link);
    address->setObjectName(QStringLiteral("RzMaskEdit1"));
    linkForm->addRow(QStringLiteral("网口地址"), address);

    auto* forwarding = new QGroupBox(QStringLiteral("转发话单"), this);
    auto* forwardForm = new QFormLayout(forwarding);
    auto* off = new QRadioButton(QStringLiteral("不转发"), forwarding);
    off->setObjectName(QStringLiteral("rb1"));
    auto* on = new QRadioButton(QStringLiteral("转发到串口"), forwarding);
    on->setObjectName(QStringLiteral("rb2"));
    forwardForm->addRow(off);
    forwardForm->addRow(on, namedCombo(QStringLiteral("cbb8"), comPorts(), true, forwarding));

    auto* pop = new QCheckBox(QStringLiteral("来电弹屏"), this);
    pop->setObjectName(QStringLiteral("rzchckbx1"));

    auto* side = new QVBoxLayout;
    side->addWidget(link);
    side->addWidget(forwarding);
    side->addWidget(pop);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(namedGrid(QStringLiteral("cxGridDBTableView7"), extensionIp, this), 2);
    layout->addLayout(side, 1);
}

void CommunicationsTab::loadSettings(const ParameterSettings& s)
{
    findChild<QComboBox*>(QStringLiteral("RzComboBox8"))->setCurrentText(s.serialPortText);
    findChild<QLineEdit*>(QStringLiteral("RzMaskEdit1"))->setText(s.networkAddress);
    findChild<QCheckBox*>(QStringLiteral("rzchckbx1"))->setChecked(s.screenPop);
    findChild<QComboBox*>(QStringLiteral("cbb8"))->setCurrentText(s.forwardingPortText);
    findChild<QRadioButton*>(s.forwarding ? QStringLiteral("rb2") : QStringLiteral("rb1"))->setChecked(true);
}

} // namespace pbx
