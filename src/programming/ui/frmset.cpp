/*
 * Builds the dialog that collects one set of trunk parameters and applies it to all trunks in a
 * single pass. The constructor creates the widgets under fixed object names, fields() reads them
 * back by those names, and apply() hands the result to planTrunkBatch. Only a plan without a
 * refusal, given while the link is ready, reaches applyBatch. After that the grid is reloaded and
 * the two ring extensions go into the settings.
 */
#include "programming/ui/frmset.h"

#include "core/messages.h"
#include "programming/ackwait.h"
#include "core/settings.h"
#include "monitor/board.h"
#include "programming/ui/parametertab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pbx {

namespace {
QLineEdit* namedEdit(const QString& name, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    // The limit also cuts text that is already in the field: a stored "12345" would show as
    // "1234".
    edit->setMaxLength(4);
    return edit;
}
} // namespace

const QString TfrmSet::SentText = QStringLiteral("数据已经送到交换机");

TfrmSet::TfrmSet(
    Database& db, Sender send, const Board& board, std::function<void()> reloadGrid, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_send(std::move(send))
    , m_board(board)
    , m_reloadGrid(std::move(reloadGrid))
{
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("外线参数批量设置"));

    // The list starts with an empty entry so that a group can be left unchosen; digit g therefore
    // sits at index g + 1.
    QStringList groups { QString() };
    for (int g = 0; g <= 9; ++g)
        groups << QString::number(g);
    auto* trunks = new QGroupBox(this);
    auto* form = new QFormLayout(trunks);
    form->addRow(QStringLiteral("所有外线"),
        namedCombo(QStringLiteral("cbb2"), { QStringLiteral("开"), QStringLiteral("关"), QString() }, false,
            trunks));
    form->addRow(QStringLiteral("呼入方式"),
        namedCombo(QStringLiteral("RzComboBox1"),
            { QStringLiteral("电脑值班"), QStringLiteral("人工值班"), QString() }, false, trunks));
    form->addRow(QStringLiteral("群组"), namedCombo(QStringLiteral("cbb1"), groups, false, trunks));
    auto* ip = namedCombo(QStringLiteral("RzComboBox2"), { QStringLiteral("清除") }, true, trunks);
    // A combo box has a line edit only when it is editable, so this line depends on the true
    // passed to namedCombo above.
    ip->lineEdit()->setMaxLength(6);
    form->addRow(QStringLiteral("IP加拨"), ip);
    auto* cancelLines = new QCheckBox(QStringLiteral("取消专线分机"), trunks);
    cancelLines->setObjectName(QStringLiteral("RzCheckBox1"));
    form->addRow(QString(), cancelLines);

    Settings settings;
    // The texts are kept as read here, so that fields() can pass on both the opening value and the
    // current one.
    m_openedRing[0] = settings.ringExtension(1);
    m_openedRing[1] = settings.ringExtension(2);
    auto* ring = new QGroupBox(QStringLiteral("电脑值班模式下响铃分机:"), this);
    auto* ringForm = new QFormLayout(ring);
    ringForm->addRow(QStringLiteral("1"), namedEdit(QStringLiteral("RzEdit10"), m_openedRing[0], ring));
    ringForm->addRow(QStringLiteral("2"), namedEdit(QStringLiteral("RzEdit11"), m_openedRing[1], ring));

    auto* set = new QPushButton(QStringLiteral("设定"), this);
    set->setObjectName(QStringLiteral("RzBitBtn1"));
    // Push buttons in a dialog are auto-default, so without this Enter in a ring field could press
    // the button and send the batch.
    set->setAutoDefault(false);
    connect(set, &QPushButton::clicked, this, &TfrmSet::apply);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("RzBitBtn2"));
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(set);
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(trunks);
    layout->addWidget(ring);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Finds each widget by its object name and uses the pointer unchecked, so a name changed in the
// constructor must be changed here too. Texts are returned as typed, untrimmed.
TrunkBatchFields TfrmSet::fields() const
{
    const auto text
        = [this](const char* name) { return findChild<QComboBox*>(QLatin1String(name))->currentText(); };
    const auto edit = [this](const char* name) { return findChild<QLineEdit*>(QLatin1String(name))->text(); };
    TrunkBatchFields f;
    f.cancelLines = findChild<QCheckBox*>(QStringLiteral("RzCheckBox1"))->isChecked();
    f.ipPrefix = text("RzComboBox2");
    f.allTrunks = text("cbb2");
    f.incomingMode = text("RzComboBox1");
    f.group = text("cbb1");
    f.ringExtension1 = edit("RzEdit10");
    f.ringExtension2 = edit("RzEdit11");
    f.openedRingExtension1 = m_openedRing[0];
    f.openedRingExtension2 = m_openedRing[1];
    return f;
}

void TfrmSet::apply()
{
    const TrunkBatchFields f = fields();
    // The plan gets its extension lookup as a function, which searches ports 1 to PortCount
    // inclusive for an exact match on the number.
    const BatchPlan plan = planTrunkBatch(f, m_db, [this](const QString& number) {
        for (int port = 1; port <= Board::PortCount; ++port)
            if (m_board.extensionNumber(port) == number)
                return true;
        return false;
    });
    // Refused input is reported before the link is looked at, so a wrong field is named even while
    // the link is down.
    if (!plan.refusal.isEmpty()) {
        MsgWarning(plan.refusal);
        return;
    }
    if (m_linkReady && !m_linkReady()) {
        MsgWarning(AckWait::LinkDownText);
        return;
    }
    applyBatch(plan, m_db, m_send, nullptr);
    MsgInfo(SentText);
    if (m_reloadGrid)
        m_reloadGrid();
    // Stored last, so a refusal or a link that is not ready leaves the saved extensions as they
    // were. Spaces are dropped here: " 801 " is saved as "801".
    Settings settings;
    settings.setRingExtension(1, f.ringExtension1.trimmed());
    settings.setRingExtension(2, f.ringExtension2.trimmed());
}

} // namespace pbx
