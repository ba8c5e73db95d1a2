/*
 * Builds the settings page for the serial link, the network link, record forwarding, screen pop
 * and the extension IP grid. The set buttons hand what their fields hold to functions in comms,
 * which report whether the value was taken, and the page then picks the message to show.
 * loadSettings fills the same fields and finds them by object name, so the names given in the
 * constructor tie the two together. A double-click in the grid goes to setIpTail, which asks for a
 * value, checks it, stores it and then has the owner reload the grid.
 */
#include "programming/ui/commstab.h"

#include "core/messages.h"
#include "programming/commsettings.h"
#include "programming/inputbox.h"
#include "programming/parametersettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
const QString BadPortText = QStringLiteral("对不起,没有可用的串口号");
const QString BadDeviceText = QStringLiteral("对不起,不是可用的串口设备");

// The refusal for a serial choice: a typed path that is no serial device, or
// no free port number.
QString refusalFor(const QString& choice)
{
    // The comms setters only report failure, so the reason is worked out again from the text.
    // "modem1" gets the device message, as does a path that is no serial device, while "com3"
    // passes both tests and gets the port message.
    const QString typed = choice.trimmed();
    if (typed.startsWith(QLatin1Char('/')) && !comms::isSerialDevice(typed))
        return BadDeviceText;
    // Text with neither a leading slash nor a COM prefix in either case names no port; empty text
    // ends here too.
    if (!typed.startsWith(QLatin1Char('/')) && !typed.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return BadDeviceText;
    return BadPortText;
}
} // namespace

// The model, database, board and incoming calls are kept by pointer or reference and used from
// later clicks, so they must outlive the tab. reloadGrid may be empty.
CommunicationsTab::CommunicationsTab(QAbstractItemModel* extensionIp, Database& db, Board* board,
    IncomingCalls& incoming, std::function<void()> reloadGrid, QWidget* parent)
    : ParameterTab(parent)
    , m_model(extensionIp)
    , m_db(db)
    , m_board(board)
    , m_incoming(incoming)
    , m_reloadGrid(std::move(reloadGrid))
{
    setObjectName(QStringLiteral("TabSheet7"));
    // One list, read once during construction, serves both port boxes; a port that appears later
    // is not offered until the tab is built again.
    const QStringList ports = comms::portChoices();

    auto* serial = new QGroupBox(QStringLiteral("串口连接"), this);
    auto* serialPort = namedCombo(QStringLiteral("RzComboBox8"), ports, true, serial);
    auto* setSerial = namedButton(QStringLiteral("btnSetSerial"), QStringLiteral("设定"), serial);
    connect(setSerial, &QPushButton::clicked, this, [serialPort] {
        if (comms::setSerialLink(serialPort->currentText()))
            MsgInfo(QStringLiteral("设置成功,请重新启动软件."));
        else
            MsgWarning(refusalFor(serialPort->currentText()));
    });
    auto* sBox = new QHBoxLayout(serial);
    sBox->addWidget(new QLabel(QStringLiteral("串口连接："), serial));
    sBox->addWidget(serialPort, 1);
    sBox->addWidget(setSerial);

    auto* network = new QGroupBox(QStringLiteral("网络连接"), this);
    auto* configure = namedButton(QStringLiteral("btnConfigIp"), QStringLiteral("配置IP"), network);
    connect(configure, &QPushButton::clicked, this, [] {
        // Passed to the call by address so that the error message can name the program that did
        // not start.
        QString program;
        if (!comms::startNetModuleTool(&program))
            MsgError(QStringLiteral("无法启动网络模块配置程序:") + program);
    });
    auto* address = new QLineEdit(network);
    address->setObjectName(QStringLiteral("RzMaskEdit1"));
    auto* setNetwork = namedButton(QStringLiteral("btnSetNetwork"), QStringLiteral("设定"), network);
    connect(setNetwork, &QPushButton::clicked, this, [address] {
        if (comms::setNetworkLink(address->text()))
            MsgInfo(QStringLiteral("设置成功"));
        else
            MsgWarning(QStringLiteral("对不起,不是正确的IP地址或主机名"));
    });
    auto* nGrid = new QGridLayout(network);
    nGrid->addWidget(new QLabel(QStringLiteral("1. 请开始配置网络IP地址："), network), 0, 0);
    nGrid->addWidget(configure, 0, 1, 1, 2);
    nGrid->addWidget(
        new QLabel(QStringLiteral("2. 请确认模块IP地址与本系统IP地址是否一致："), network), 1, 0, 1, 3);
    nGrid->addWidget(new QLabel(QStringLiteral("系统IP："), network), 2, 0, Qt::AlignRight);
    nGrid->addWidget(address, 2, 1);
    nGrid->addWidget(setNetwork, 2, 2);
    nGrid->addWidget(new QLabel(QStringLiteral("3. 配置成功后，请重启软件生效！"), network), 3, 0, 1, 3);

    auto* forwarding = new QGroupBox(QStringLiteral("转发话单"), this);
    auto* off = new QRadioButton(QStringLiteral("话单不转发"), forwarding);
    off->setObjectName(QStringLiteral("rb1"));
    // Both radio buttons have the group box as parent, which makes them exclusive, so the handler
    // below needs to read only rb2 to know the choice.
    off->setChecked(true);
    auto* on = new QRadioButton(QStringLiteral("转发给"), forwarding);
    on->setObjectName(QStringLiteral("rb2"));
    auto* forwardPort = namedCombo(QStringLiteral("cbb8"), ports, true, forwarding);
    auto* setForwarding = namedButton(QStringLiteral("btnSetForwarding"), QStringLiteral("设定"), forwarding);
    connect(setForwarding, &QPushButton::clicked, this, [on, forwardPort] {
        if (comms::setForwarding(on->isChecked(), forwardPort->currentText()))
            MsgInfo(QStringLiteral("设置成功,请重新启动程序"));
        else
            MsgWarning(refusalFor(forwardPort->currentText()));
    });
    auto* fGrid = new QGridLayout(forwarding);
    fGrid->addWidget(off, 0, 0);
    fGrid->addWidget(on, 1, 0);
    fGrid->addWidget(forwardPort, 1, 1);
    fGrid->addWidget(setForwarding, 1, 2);

    auto* pop = new QCheckBox(QStringLiteral("来电弹屏"), this);
    pop->setObjectName(QStringLiteral("rzchckbx1"));
    // clicked follows the user's action and is not emitted by setChecked, so loadSettings can tick
    // the box without running setScreenPop.
    connect(
        pop, &QCheckBox::clicked, this, [this](bool checked) { comms::setScreenPop(checked, m_incoming); });

    auto* ipBox = new QGroupBox(QStringLiteral("分机IP"), this);
    m_view = namedGrid(QStringLiteral("cxGridDBTableView7"), extensionIp, ipBox);
    // Only the row is passed on, so a double-click in any column sets the IP tail.
    connect(m_view, &QTableView::doubleClicked, this,
        [this](const QModelIndex& index) { setIpTail(index.row()); });
    (new QVBoxLayout(ipBox))->addWidget(m_view);

    auto* side = new QVBoxLayout;
    side->addWidget(serial);
    side->addWidget(network);
    side->addWidget(forwarding);
    side->addWidget(pop);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ipBox, 1);
    layout->addLayout(side, 1);
}

void CommunicationsTab::loadSettings(const ParameterSettings& s)
{
    findChild<QComboBox*>(QStringLiteral("RzComboBox8"))->setCurrentText(s.serialPortText);
    findChild<QLineEdit*>(QStringLiteral("RzMaskEdit1"))->setText(s.networkAddress);
    findChild<QCheckBox*>(QStringLiteral("rzchckbx1"))->setChecked(s.screenPop);
    findChild<QComboBox*>(QStringLiteral("cbb8"))->setCurrentText(s.forwardingPortText);
    // Checks the button that applies rather than unchecking the other: in an exclusive pair
    // setChecked(false) on the checked button has no effect.
    findChild<QRadioButton*>(s.forwarding ? QStringLiteral("rb2") : QStringLiteral("rb1"))->setChecked(true);
}

void CommunicationsTab::setIpTail(int row)
{
    // The method is public, so a row from outside the grid has to be turned away before the model
    // is asked for it.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int port = m_model->index(row, 0).data().toInt();
    const auto typed = InputBox(QStringLiteral("分机关联IP设置"),
        QStringLiteral("请输入该分机的IP，例如192.168.0.1，只输入１就可以."));
    // Cancelling gives no value and a blank answer counts the same: both leave without a message,
    // whereas text that ipTail rejects gets a warning.
    if (!typed || typed->trimmed().isEmpty())
        return;
    const auto tail = comms::ipTail(*typed);
    if (!tail) {
        MsgWarning(QStringLiteral("对不起，不是正确的ＩＰ尾号"));
        return;
    }
    // A failed write returns before the reload and the success message, so the grid keeps the rows
    // it had.
    if (!comms::storeIpTail(m_db, m_board, port, *tail)) {
        MsgError(QStringLiteral("数据库写入失败,参数没有保存"));
        return;
    }
    if (m_reloadGrid)
        m_reloadGrid();
    MsgInfo(QStringLiteral("设置成功"));
}

} // namespace pbx
