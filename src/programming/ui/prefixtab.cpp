/*
 * Lays out the prefix controls and passes what the operator entered to PrefixOperations when a
 * button is clicked. The constructor keeps no pointers to its controls: it gives them object
 * names, and loadSettings and setPrefixLengthLines find them again by those names. A name changed
 * in the constructor must therefore change in these two as well, or findChild gives null and the
 * next call on it crashes. Loading settings only moves selections and sends nothing, because the
 * operations hang on clicked signals.
 */
#include "programming/ui/prefixtab.h"

#include "programming/parametersettings.h"
#include "programming/prefixoperations.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

PrefixTab::PrefixTab(QAbstractItemModel* prefixes, PrefixOperations& operations, QWidget* parent)
    : ParameterTab(parent)
    , m_ops(operations)
{
    setObjectName(QStringLiteral("TabSheet5"));

    // Restricted prefixes.
    auto* restricted = new QGroupBox(QStringLiteral("限制特许号"), this);
    auto* prefix = new QLineEdit(QStringLiteral("0"), restricted);
    prefix->setObjectName(QStringLiteral("edt1"));
    prefix->setMaxLength(PrefixOperations::MaxPrefixLength);
    // The caption itself is what addRestrictedPrefix and clearLevel receive, so changing a text
    // here also changes their argument.
    auto* level = namedCombo(QStringLiteral("RzComboBox10"),
        { QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"), QStringLiteral("四级"),
            QStringLiteral("五级"), QStringLiteral("六级"), QStringLiteral("七级"), QStringLiteral("八级"),
            QStringLiteral("九级") },
        false, restricted);
    // namedCombo leaves nothing selected; starting on the first level means neither button passes
    // an empty level.
    level->setCurrentIndex(0);
    auto* add = namedButton(QStringLiteral("btnAddPrefix"), QStringLiteral("添加"), restricted);
    auto* clear = namedButton(QStringLiteral("btnClearLevel"), QStringLiteral("清除"), restricted);
    // The controls are read at the click, not now. The lambda copies the pointers, which stay good
    // because the controls belong to this tab's widget tree.
    connect(add, &QPushButton::clicked, this,
        [this, prefix, level] { m_ops.addRestrictedPrefix(prefix->text(), level->currentText()); });
    connect(clear, &QPushButton::clicked, this, [this, level] { m_ops.clearLevel(level->currentText()); });
    auto* rGrid = new QGridLayout(restricted);
    rGrid->addWidget(new QLabel(QStringLiteral("限制特许号"), restricted), 0, 0);
    rGrid->addWidget(prefix, 0, 1);
    rGrid->addWidget(new QLabel(QStringLiteral("等级"), restricted), 1, 0);
    rGrid->addWidget(level, 1, 1);
    rGrid->addWidget(add, 0, 2);
    rGrid->addWidget(clear, 1, 2);

    // Numbering plan.
    auto* lengths = new QGroupBox(QStringLiteral("分机字头"), this);
    auto* first = new QLineEdit(lengths);
    first->setObjectName(QStringLiteral("RzEdit2"));
    auto* length = new QSpinBox(lengths);
    length->setObjectName(QStringLiteral("RzNumericEdit10"));
    length->setRange(0, 99);
    length->setValue(4);
    auto* change = namedButton(QStringLiteral("btnChangeLength"), QStringLiteral("更改"), lengths);
    // The length travels as plain decimal text without padding: 4 arrives as "4".
    connect(change, &QPushButton::clicked, this, [this, first, length] {
        m_ops.changeNumberingPlan(first->text(), QString::number(length->value()));
    });
    auto* list = new QListWidget(lengths);
    list->setObjectName(QStringLiteral("lst1"));
    auto* lGrid = new QGridLayout(lengths);
    lGrid->addWidget(new QLabel(QStringLiteral("分机字头"), lengths), 0, 0);
    lGrid->addWidget(first, 0, 1);
    lGrid->addWidget(new QLabel(QStringLiteral("位数"), lengths), 1, 0);
    lGrid->addWidget(length, 1, 1);
    lGrid->addWidget(change, 0, 2, 2, 1);
    lGrid->addWidget(list, 2, 0, 1, 3);

    // Access digits.
    auto* access = new QGroupBox(QStringLiteral("出局方式"), this);
    auto* zero = new QRadioButton(QStringLiteral("拨O出局、拨9至总台"), access);
    zero->setObjectName(QStringLiteral("rbZeroOutside"));
    auto* nine = new QRadioButton(QStringLiteral("拨9出局、拨O至总台"), access);
    nine->setObjectName(QStringLiteral("rbNineOutside"));
    auto* clearNine = namedButton(QStringLiteral("btnClearNine"), QStringLiteral("清除9字头"), access);
    // clicked comes from the operator's action and not from setChecked, so loadSettings can reset
    // both buttons without changing the access digits.
    connect(zero, &QRadioButton::clicked, this, [this] { m_ops.setAccessDigits(true); });
    connect(nine, &QRadioButton::clicked, this, [this] { m_ops.setAccessDigits(false); });
    connect(clearNine, &QPushButton::clicked, this, [this] { m_ops.clearNinePrefix(); });
    auto* aBox = new QVBoxLayout(access);
    aBox->addWidget(zero);
    aBox->addWidget(nine);
    aBox->addWidget(clearNine);

    // Outgoing codes.
    auto* codes = new QGroupBox(QStringLiteral("出局码"), this);
    auto* cGrid = new QGridLayout(codes);
    // Builds one row for the outgoing code `which` at grid row `row`. The row lambda may capture
    // by reference because it is called only inside this constructor; the click lambdas live on
    // after it and so copy `which` and the two combo pointers.
    const auto codeRow = [&](int row, int which, const QString& caption, const QString& digitName,
                             const QString& trunkName, const QString& clearCaption) {
        auto* digit = namedCombo(digitName, numberRange(1, 9), false, codes);
        // The entries start at 1, so a position is one less than the number shown: index 4 is
        // trunk "5". loadSettings selects this box by index, so a changed range start would shift
        // what it shows.
        auto* trunk = namedCombo(trunkName, numberRange(1, 32), false, codes);
        auto* set = namedButton(QStringLiteral("btnSetCode%1").arg(which), QStringLiteral("设定"), codes);
        auto* clearCode = namedButton(QStringLiteral("btnClearCode%1").arg(which), clearCaption, codes);
        connect(set, &QPushButton::clicked, this, [this, which, digit, trunk] {
            m_ops.setOutgoingCode(which, digit->currentText(), trunk->currentText());
        });
        connect(clearCode, &QPushButton::clicked, this, [this, which, digit, trunk] {
            m_ops.clearOutgoingCode(which);
            // Index -1 empties both boxes, the same look as a code for which loadSettings finds no
            // entry.
            digit->setCurrentIndex(-1);
            trunk->setCurrentIndex(-1);
        });
        cGrid->addWidget(new QLabel(caption, codes), row, 0);
        cGrid->addWidget(digit, row, 1);
        cGrid->addWidget(new QLabel(QStringLiteral("外线"), codes), row, 2);
        cGrid->addWidget(trunk, row, 3);
        cGrid->addWidget(set, row, 4);
        cGrid->addWidget(clearCode, row, 5);
    };
    // Code 2 sits in row 0 and code 3 in row 1. The names passed here are the ones loadSettings
    // looks up: cbb5 and cbb7 for the digits, cbb6 and RzComboBox7 for the trunks.
    codeRow(0, 2, QStringLiteral("第二出局码"), QStringLiteral("cbb5"), QStringLiteral("cbb6"),
        QStringLiteral("清除第二出局码"));
    codeRow(1, 3, QStringLiteral("第三出局码"), QStringLiteral("cbb7"), QStringLiteral("RzComboBox7"),
        QStringLiteral("清除第三出局码"));

    auto* grid = namedGrid(QStringLiteral("cxGridDBTableView3"), prefixes, this);
    auto* left = new QVBoxLayout;
    left->addWidget(restricted);
    // The grid takes the spare height, so the group above it keeps its natural size.
    left->addWidget(grid, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(lengths, 1);
    right->addWidget(access);
    right->addWidget(codes);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
}

void PrefixTab::setPrefixLengthLines(const QStringList& lines)
{
    auto* list = findChild<QListWidget*>(QStringLiteral("lst1"));
    // Without this a second call would append to the old lines instead of replacing them; an empty
    // list just empties the box.
    list->clear();
    list->addItems(lines);
}

void PrefixTab::loadSettings(const ParameterSettings& s)
{
    // The trunk comes as a position and not as a number: index 0 shows "1", and -1 shows nothing.
    findChild<QComboBox*>(QStringLiteral("cbb6"))->setCurrentIndex(s.secondCodeIndex);
    auto* cbb5 = findChild<QComboBox*>(QStringLiteral("cbb5"));
    // The digit comes as text and is looked up. findText gives -1 for a text not in the list, such
    // as an empty one or "0", and that clears the selection.
    cbb5->setCurrentIndex(cbb5->findText(s.secondCodeDigit));
    findChild<QComboBox*>(QStringLiteral("RzComboBox7"))->setCurrentIndex(s.thirdCodeIndex);
    auto* cbb7 = findChild<QComboBox*>(QStringLiteral("cbb7"));
    cbb7->setCurrentIndex(cbb7->findText(s.thirdCodeDigit));
    for (const char* name : { "rbZeroOutside", "rbNineOutside" }) {
        auto* rb = findChild<QRadioButton*>(QLatin1String(name));
        // An auto-exclusive button that is checked cannot be unchecked by setChecked(false), since
        // its group insists on one choice. Exclusivity is lifted for the reset and then restored,
        // so that the operator can again pick only one of the two.
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
}

} // namespace pbx
