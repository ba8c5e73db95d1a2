#include "programming/ui/prefixtab.h"

#include "programming/parametersettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
QStringList numbers(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}
} // namespace

PrefixTab::PrefixTab(QAbstractItemModel* prefixes, QWidget* parent)
    : ParameterTab(parent)
{
    setObjectName(QStringLiteral("TabSheet5"));
    auto* lengths = new QGroupBox(QStringLiteral("字头位数"), this);
    auto* list = new QListWidget(lengths);
    list->setObjectName(QStringLiteral("lst1"));
    (new QVBoxLayout(lengths))->addWidget(list);

    auto* codes = new QGroupBox(QStringLiteral("出局码"), this);
    auto* grid = new QGridLayout(codes);
    grid->addWidget(new QLabel(QStringLiteral("出局码"), codes), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("外线"), codes), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("第二出局码"), codes), 1, 0);
    grid->addWidget(namedCombo(QStringLiteral("cbb5"), numbers(1, 9), true, codes), 1, 1);
    grid->addWidget(namedCombo(QStringLiteral("cbb6"), numbers(1, 32), false, codes), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("第三出局码"), codes), 2, 0);
    grid->addWidget(namedCombo(QStringLiteral("cbb7"), numbers(0, 9), false, codes), 2, 1);
    grid->addWidget(namedCombo(QStringLiteral("RzComboBox7"), numbers(1, 32), false, codes), 2, 2);

    auto* side = new QVBoxLayout;
    side->addWidget(lengths);
    side->addWidget(codes);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(namedGrid(QStringLiteral("cxGridDBTableView3"), prefixes, this), 2);
    layout->addLayout(side, 1);
}

void PrefixTab::setPrefixLengthLines(const QStringList& lines)
{
    auto* list = findChild<QListWidget*>(QStringLiteral("lst1"));
    list->clear();
    list->addItems(lines);
}

void PrefixTab::loadSettings(const ParameterSettings& s)
{
    auto* cbb6 = findChild<QComboBox*>(QStringLiteral("cbb6"));
    auto* cbb5 = findChild<QComboBox*>(QStringLiteral("cbb5"));
    cbb6->setCurrentIndex(s.secondCodeIndex);
    cbb5->setCurrentIndex(-1);
    cbb5->setEditText(s.secondCodeDigit);
    findChild<QComboBox*>(QStringLiteral("RzComboBox7"))->setCurrentIndex(s.thirdCodeIndex);
    findChild<QComboBox*>(QStringLiteral("cbb7"))->setCurrentIndex(s.thirdCodeDigitIndex);
}

} // namespace pbx
