/*
 * Lets the operator set parameters for all extensions in one go. fields collects the widgets into
 * a BatchFields, planBatch turns that into a plan or a refusal, and applyBatch carries the plan
 * out. apply keeps these steps in order, with the question about numbers and the link check
 * between planning and sending, so that each early return leaves before applyBatch has run.
 */
#include "programming/ui/frmbatchset.h"

#include "core/messages.h"
#include "programming/ackwait.h"
#include "programming/ui/parametertab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pbx {

namespace {
QCheckBox* check(const QString& name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}
} // namespace

const QString TfrmBatchSet::SentText = QStringLiteral("has been sent to the switch!");

// Builds the form with object names that fields later looks up, so a widget renamed here must be
// renamed there too. db is held by reference and board by pointer; both must outlive the dialog.
TfrmBatchSet::TfrmBatchSet(
    Database& db, Sender send, Board* board, std::function<void()> reloadGrid, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_send(std::move(send))
    , m_board(board)
    , m_reloadGrid(std::move(reloadGrid))
{
    setObjectName(QStringLiteral("frmBatchSet"));
    setWindowTitle(QStringLiteral("批量设置界面"));

    auto* values = new QGroupBox(QStringLiteral("所有分机"), this);
    auto* form = new QFormLayout(values);
    form->addRow(QStringLiteral("押  金"),
        namedCombo(QStringLiteral("cbb2"), { QStringLiteral("取消") }, true, values));
    form->addRow(
        QStringLiteral("群  组"), namedCombo(QStringLiteral("RzComboBox6"), numberRange(0, 9), true, values));
    // The unit label shares the row with the box, so the box text that fields reads does not
    // include it.
    auto* talkRow = new QHBoxLayout;
    talkRow->addWidget(namedCombo(QStringLiteral("cbb1"), { QStringLiteral("取消") }, true, values), 1);
    talkRow->addWidget(new QLabel(QStringLiteral("分钟"), values));
    form->addRow(QStringLiteral("通话限时"), talkRow);
    form->addRow(QStringLiteral("出局方式"),
        namedCombo(
            QStringLiteral("RzComboBox1"), { QStringLiteral("直拨"), QStringLiteral("拨0") }, true, values));
    form->addRow(
        QStringLiteral("等级A"), namedCombo(QStringLiteral("RzComboBox2"), numberRange(0, 10), true, values));
    form->addRow(
        QStringLiteral("等级B"), namedCombo(QStringLiteral("RzComboBox3"), numberRange(0, 10), true, values));
    form->addRow(QStringLiteral("监听权"),
        namedCombo(
            QStringLiteral("RzComboBox4"), { QStringLiteral("开"), QStringLiteral("关") }, true, values));
    form->addRow(QStringLiteral("缩位权"),
        namedCombo(QStringLiteral("RzComboBox5"), { QStringLiteral("关") }, true, values));

    auto* options = new QGroupBox(QStringLiteral("清除与恢复"), this);
    auto* optionList = new QVBoxLayout(options);
    optionList->addWidget(check(QStringLiteral("RzCheckBox9"), QStringLiteral("清空分机号码"), options));
    optionList->addWidget(check(QStringLiteral("RzCheckBox8"), QStringLiteral("取消二次转移"), options));
    optionList->addWidget(check(QStringLiteral("RzCheckBox5"), QStringLiteral("取消专用话机权"), options));
    optionList->addWidget(
        check(QStringLiteral("RzCheckBox7"), QStringLiteral("取消分机只能使用某外线"), options));
    optionList->addWidget(check(QStringLiteral("RzCheckBox4"), QStringLiteral("恢复分机号码"), options));
    optionList->addStretch();

    auto* set = new QPushButton(QStringLiteral("设定"), this);
    set->setObjectName(QStringLiteral("RzBitBtn1"));
    // Push buttons in a dialog are auto-default, and Enter in a field would press one of them.
    // Turning this off on both keeps Enter from starting the batch or closing the window.
    set->setAutoDefault(false);
    connect(set, &QPushButton::clicked, this, &TfrmBatchSet::apply);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("RzBitBtn2"));
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* columns = new QHBoxLayout;
    columns->addWidget(values);
    columns->addWidget(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(set);
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
}

// Reads the widgets as they stand and checks nothing: texts are passed on untrimmed, and judging
// them is left to planBatch.
BatchFields TfrmBatchSet::fields() const
{
    // Both helpers use the result of findChild directly, so each name below must belong to a
    // widget of that type created in the constructor.
    const auto text
        = [this](const char* name) { return findChild<QComboBox*>(QLatin1String(name))->currentText(); };
    const auto ticked
        = [this](const char* name) { return findChild<QCheckBox*>(QLatin1String(name))->isChecked(); };
    BatchFields f;
    f.deposit = text("cbb2");
    f.group = text("RzComboBox6");
    f.talkLimit = text("cbb1");
    f.outgoingMode = text("RzComboBox1");
    f.classA = text("RzComboBox2");
    f.classB = text("RzComboBox3");
    f.monitoring = text("RzComboBox4");
    f.abbreviated = text("RzComboBox5");
    f.clearNumbers = ticked("RzCheckBox9");
    f.cancelSecondTransfer = ticked("RzCheckBox8");
    f.cancelDedicatedPhone = ticked("RzCheckBox5");
    f.cancelDedicatedTrunk = ticked("RzCheckBox7");
    f.restoreNumbers = ticked("RzCheckBox4");
    return f;
}

void TfrmBatchSet::apply()
{
    const BatchFields f = fields();
    const BatchPlan plan = planBatch(f, m_db);
    // A non-empty refusal ends the run with its text, before any question is asked.
    if (!plan.refusal.isEmpty()) {
        MsgWarning(plan.refusal);
        return;
    }
    // Only a plan that touches extension numbers needs consent; other settings go ahead without a
    // question.
    if (plan.touchesNumbers) {
        QString question;
        // Both boxes may be ticked together, so this case is tested first; otherwise the question
        // would speak of clearing only and leave out the restore to 8001 through 8256, which is
        // 256 numbers.
        if (f.clearNumbers && f.restoreNumbers)
            question = QStringLiteral("将清空所有分机号码,再恢复为8001到8256,是否继续?");
        else if (f.clearNumbers)
            question = QStringLiteral("将清空所有分机的分机号码,是否继续?");
        else
            question = QStringLiteral("将把所有分机号码恢复为8001到8256,是否继续?");
        // Any answer other than Yes stops here, with nothing sent or written.
        if (MsgNoYes(question) != MsgResult::Yes)
            return;
    }
    // Asked after the question, because the link may drop while the message box is open. With no
    // callback set, the batch goes ahead.
    if (m_linkReady && !m_linkReady()) {
        MsgWarning(AckWait::LinkDownText);
        return;
    }
    applyBatch(plan, m_db, m_send, m_board);
    // applyBatch gets the database and the board but not the grid, so the grid's owner is told to
    // read the rows again.
    if (m_reloadGrid)
        m_reloadGrid();
    MsgInfo(SentText);
}

} // namespace pbx
