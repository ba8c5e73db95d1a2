/*
 * Shows the tariffs of a region in an editable grid and lets the operator add prefixes, set one
 * column for a whole region, and import or export CSV. TariffModel holds the list together with
 * its region and keyword, while TariffStore does the database work behind adding, batch edits and
 * the footer's count. After a change made here the list is read again, through loadRegion()
 * without a keyword or through refresh() with the one in force. The import runs apart from the
 * window on its own connection and hands its result back through local variables of importCsv().
 */
#include "billing/windows/frmfeiset.h"

#include "billing/billformat.h"
#include "billing/windows/tariffcsv.h"
#include "billing/windows/tariffmodel.h"
#include "billing/windows/tariffstore.h"
#include "core/backgroundwork.h"
#include "core/errorlog.h"
#include "core/messages.h"
#include "core/ui/backgroundtask.h"
#include "core/ui/filedialogs.h"
#include "core/ui/frmprograss.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "db/longwrite.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {

// The button belongs to parent; the layout only places it. name becomes the object name, by which
// the button can be found.
QPushButton *toolButton(QWidget *parent, QLayout *layout, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}

// The refused lines shown in the import summary; the rest are only counted.
const int kRefusalsShown = 10;

// What a duration or rate entry lets through: digits, with blanks around
// them, and a decimal point with its fraction, so that "36.5" stays what was
// typed and is refused with a word instead of its point being swallowed into
// 365. The grid's cells and the batch edit's box use the same one, so the
// same keys give the same value in both (TariffStore::parseAmount).
QValidator *amountValidator(QObject *parent)
{
    // The validator matches the whole text, with up to nine digits before the point and four after
    // it. Digits are optional in the pattern, so an empty or blank entry passes and the caller has
    // to deal with it.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*[0-9]{0,9}(\\.[0-9]{0,4})?\\s*")), parent);
}

// Durations are whole seconds and rates whole fen.
const QString kWholeAmountText = QStringLiteral("对不起，时长以秒、费率以分为单位，只能输入整数");

bool hasFraction(const QString &entry)
{
    // The point alone decides, so "36." and "36.0" count as fractions too, although their value is
    // whole.
    return entry.contains(QLatin1Char('.'));
}

// These are the same four columns that batchEdit() maps to TariffStore columns; a new amount
// column has to be added in both places.
bool isAmountColumn(int column)
{
    return column == TariffModel::FirstTime || column == TariffModel::FirstRate || column == TariffModel::EveryTime
        || column == TariffModel::EveryRate;
}

// Edits the duration and rate cells in a line edit that takes what the
// batch edit's box takes.
class AmountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The cast gives null when the default editor is not a line edit, and that editor is then
        // used as it is. The validator is a child of the editor and goes away with it.
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && isAmountColumn(index.column()))
            line->setValidator(amountValidator(line));
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        // Returning without calling the base class leaves the model untouched, so the cell shows
        // its old value again after the warning.
        if (line && isAmountColumn(index.column()) && hasFraction(line->text())) {
            // Said once the editor has closed: a box shown while it commits
            // would take its focus and commit it again.
            QTimer::singleShot(0, [] { MsgWarning(kWholeAmountText); });
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

Tfrmfeiset::Tfrmfeiset(QWidget *parent)
    : QWidget(parent)
    , m_model(new TariffModel(this))
{
    setObjectName(QStringLiteral("frmfeiset"));
    setWindowTitle(QStringLiteral("费率设置"));
    // Closing the window destroys it, so a pointer kept elsewhere is no longer valid after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);

    auto *tools = new QHBoxLayout;
    auto *btnAdd = toolButton(this, tools, QStringLiteral("增加"), "btnAdd");
    auto *btnBatch = toolButton(this, tools, QStringLiteral(" 批量修改"), "btnBatch");
    // Present but not in use: tariffs are deleted nowhere, printed nowhere,
    // and exported through the CSV buttons.
    for (const auto &[text, name] : { std::pair { "删除", "btnDelete" }, std::pair { "打印", "btnPrint" },
                                      std::pair { "导出", "btnExport" } })
        toolButton(this, tools, QString::fromUtf8(text), name)->hide();
    auto *btnRefresh = toolButton(this, tools, QStringLiteral("刷新"), "btnRefresh");
    auto *btnImport = toolButton(this, tools, QStringLiteral("导入费率"), "btnImportCsv");
    auto *btnExportCsv = toolButton(this, tools, QStringLiteral("导出费率"), "btnExportCsv");
    auto *btnExit = toolButton(this, tools, QStringLiteral("退出"), "btnExit");
    tools->addStretch();
    layout->addLayout(tools);

    auto *title = new QLabel(QStringLiteral("地区信息"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    layout->addWidget(title);

    auto *regionBox = new QGroupBox(this);
    regionBox->setObjectName(QStringLiteral("rzrdgrp1"));
    auto *regionRow = new QHBoxLayout(regionBox);
    // A button's id is its index in regionNames(), and that number is used as the region
    // throughout this class. No button is checked at the start, so regionIndex() gives -1 until
    // the operator chooses one.
    m_regions = new QButtonGroup(this);
    const QStringList names = TariffStore::regionNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *r = new QRadioButton(names.at(i), regionBox);
        r->setObjectName(QStringLiteral("rzrdgrp1_%1").arg(i));
        m_regions->addButton(r, i);
        regionRow->addWidget(r);
    }
    layout->addWidget(regionBox);

    auto *entries = new QHBoxLayout;
    entries->addWidget(new QLabel(QStringLiteral("关键字"), this));
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("edtKey"));
    entries->addWidget(m_key);
    auto *btnSearch = toolButton(this, entries, QStringLiteral("检 索"), "btnSearch");
    entries->addWidget(new QLabel(QStringLiteral("区号"), this));
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("edt1"));
    entries->addWidget(m_code);
    entries->addWidget(new QLabel(QStringLiteral("地名"), this));
    m_addr = new QLineEdit(this);
    m_addr->setObjectName(QStringLiteral("edt2"));
    entries->addWidget(m_addr);
    layout->addLayout(entries);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setModel(m_model);
    // Single cells are selected rather than rows, because batchEdit() takes the column to change
    // from the current cell.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->setItemDelegate(new AmountDelegate(m_grid));
    layout->addWidget(m_grid, 1);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblFooter"));
    layout->addWidget(m_footer);

    connect(btnAdd, &QPushButton::clicked, this, &Tfrmfeiset::add);
    connect(btnBatch, &QPushButton::clicked, this, &Tfrmfeiset::batchEdit);
    connect(btnRefresh, &QPushButton::clicked, this, &Tfrmfeiset::refresh);
    connect(btnImport, &QPushButton::clicked, this, &Tfrmfeiset::chooseImportFile);
    connect(btnExportCsv, &QPushButton::clicked, this, &Tfrmfeiset::chooseExportFile);
    connect(btnExit, &QPushButton::clicked, this, &Tfrmfeiset::exitWindow);
    connect(btnSearch, &QPushButton::clicked, this, &Tfrmfeiset::search);
    connect(m_regions, &QButtonGroup::idClicked, this, &Tfrmfeiset::regionClicked);
    // The row key stays in the model but out of sight. The grid connected to the model earlier, in
    // setModel(), so it has already handled the reset when this slot hides the column.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_grid->hideColumn(TariffModel::RowKey); });
    // With this window as the context object the connection ends when the window is destroyed,
    // which matters because the notifier is shared and may outlive it.
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        if (what & ChangeNotifier::Tariffs)
            otherDeskChanged();
    });
}

int Tfrmfeiset::regionIndex() const
{
    return m_regions->checkedId();
}

void Tfrmfeiset::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads on the first showing; a window hidden and shown again keeps its list and keyword.
    if (!m_model->isLoaded())
        refresh();
}

// The text in the keyword box is left standing although the new list ignores it; it takes effect
// again at the next search().
void Tfrmfeiset::loadRegion(int region)
{
    // A new list starts unfiltered: choosing a region, adding a prefix or a
    // batch edit shows the whole region; "检 索" narrows it again.
    m_model->load(region);
    updateFooter();
}

// Region and keyword come from the model, not from the radio buttons or the keyword box, so text
// typed but not yet searched for has no effect.
void Tfrmfeiset::refresh()
{
    // Re-running the current list keeps the keyword in force.
    m_model->load(m_model->region(), m_model->keyword());
    updateFooter();
}

void Tfrmfeiset::otherDeskChanged()
{
    // A list that was never loaded has nothing to renew; showEvent() will read it fresh.
    if (!m_model->isLoaded())
        return;
    // A cell being edited keeps its editor; the list follows once it is done.
    const QWidget *focus = QApplication::focusWidget();
    // A cell editor is a child of the grid's viewport, so focus inside the viewport means that a
    // cell is being edited. Reloading now would take the editor away with what was typed. The
    // check repeats after each interval until the focus has left.
    if (focus && m_grid->viewport()->isAncestorOf(focus)) {
        QTimer::singleShot(ChangeNotifier::DefaultIntervalMs, this, &Tfrmfeiset::otherDeskChanged);
        return;
    }
    refresh();
}

void Tfrmfeiset::regionClicked(int index)
{
    loadRegion(index);
}

void Tfrmfeiset::search()
{
    if (!m_model->isLoaded())
        return;
    // Narrows the region already listed. An empty box passes an empty keyword, and the keyword
    // stays in the model for later refreshes.
    m_model->load(m_model->region(), m_key->text().trimmed());
    updateFooter();
}

void Tfrmfeiset::add()
{
    const int region = regionIndex();
    // -1 means that no region is chosen and is told to the operator. Region 0, an empty code or an
    // empty place name ends the call without a message.
    if (region < 0) {
        MsgInfo(QStringLiteral("请选择一个地区类型"));
        return;
    }
    if (region == 0 || m_code->text().isEmpty() || m_addr->text().isEmpty())
        return;
    if (!TariffStore::add(region, m_code->text(), m_addr->text())) {
        MsgError(QStringLiteral("增加失败"));
        return;
    }
    MsgInfo(QStringLiteral("增加成功，请设置时间和费率"));
    // Drops the keyword, which might otherwise hide the new prefix.
    loadRegion(region);
}

// Sets one amount column to the same value for the chosen region. The column is that of the grid's
// current cell, the value is asked for after a confirmation, and the region comes from the radio
// buttons. The keyword is not passed on to setColumn(), so a narrowed list does not narrow the
// change.
void Tfrmfeiset::batchEdit()
{
    const int region = regionIndex();
    if (region < 0) {
        MsgInfo(QStringLiteral("请选择一个地区类型"));
        return;
    }
    TariffStore::Column column;
    // Without a current cell the column is -1, which ends in the default branch like the columns
    // that hold no amount.
    switch (m_grid->currentIndex().column()) {
    case TariffModel::FirstTime:
        column = TariffStore::Column::FirstTime;
        break;
    case TariffModel::FirstRate:
        column = TariffStore::Column::FirstRate;
        break;
    case TariffModel::EveryTime:
        column = TariffStore::Column::EveryTime;
        break;
    case TariffModel::EveryRate:
        column = TariffStore::Column::EveryRate;
        break;
    default:
        return;
    }
    const QString title = TariffModel::columnTitle(m_grid->currentIndex().column());
    if (MsgYesNo(QStringLiteral("您确定要将") + title + QStringLiteral("全部更改吗"), QStringLiteral("更改提示"))
        != MsgResult::Yes)
        return;
    // The value is typed in the unit the column's title names (seconds,
    // fen), with the same keys as in one of its cells.
    QInputDialog box(this);
    box.setWindowTitle(title);
    box.setLabelText(QStringLiteral("请输入您需要设置的数据"));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QStringLiteral("0"));
    // QInputDialog has no accessor for its line edit, so it is looked up among the children, after
    // text mode has been set.
    if (auto *line = box.findChild<QLineEdit *>())
        line->setValidator(amountValidator(line));
    const bool accepted = box.exec() == QDialog::Accepted;
    // The validator lets blanks through around the digits. Trimming removes them, and an entry of
    // blanks alone becomes empty and is treated like a cancelled box.
    const QString entry = box.textValue().trimmed();
    // A cancelled box leaves the region alone rather than applying its "0".
    if (!accepted || entry.isEmpty())
        return;
    if (hasFraction(entry)) {
        MsgWarning(kWholeAmountText);
        return;
    }
    // Empty and fractional entries have been sorted out above, so this refuses whatever else
    // parseAmount() cannot turn into a number.
    const std::optional<qlonglong> value = TariffStore::parseAmount(entry);
    if (!value) {
        MsgError(QStringLiteral("设置失败，请输入整数"));
        return;
    }
    if (!TariffStore::setColumn(column, *value, region)) {
        MsgError(QStringLiteral("设置失败"));
        return;
    }
    MsgInfo(QStringLiteral("设置成功"));
    loadRegion(region);
}

void Tfrmfeiset::exitWindow()
{
    // Emitted first, while the window still exists for its receivers. close() comes last because
    // it leads to the window's deletion.
    emit exitRequested();
    if (parentWidget())
        parentWidget()->lower();
    close();
}

void Tfrmfeiset::updateFooter()
{
    // Counted with the model's own region and keyword, so the number belongs to the list shown. A
    // negative count is displayed as 0.
    const qlonglong n = TariffStore::count(m_model->region(), m_model->keyword());
    m_footer->setText(recordCountText(qMax<qlonglong>(n, 0)));
}

void Tfrmfeiset::chooseImportFile()
{
    const QString name = chooseFileToOpen(this, QStringLiteral("导入费率"),
                                          { QStringLiteral("CSV文件(*.csv)"), QStringLiteral("所有文件(*)") });
    if (!name.isEmpty())
        importCsv(name);
}

void Tfrmfeiset::chooseExportFile()
{
    QString name = chooseFileToSave(this, QStringLiteral("导出费率"), { QStringLiteral("CSV文件(*.csv)") });
    if (name.isEmpty())
        return;
    // The ending is compared without regard to case: "rates" becomes "rates.csv", "rates.txt"
    // becomes "rates.txt.csv", and "rates.CSV" stays as it is.
    if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name += QLatin1String(".csv");
    exportCsv(name);
}

// Imports a CSV file and reports the outcome. The steps are a quick check that the file opens, the
// import itself inside runLongWrite(), then a message for a cancelled, failed or finished run. The
// list is read again only after a finished one.
void Tfrmfeiset::importCsv(const QString &fileName)
{
    QFile file(fileName);
    // Opened here just to tell an unreadable file at once, before any progress window appears. The
    // work below opens it again by name and handles a failure of its own.
    if (!file.open(QIODevice::ReadOnly)) {
        MsgError(QStringLiteral("无法读取文件【") + fileName + QStringLiteral("】"));
        return;
    }
    file.close();

    // Read, checked and stored off the window's thread, through a
    // connection of its own, in one transaction that "取消" rolls back.
    TariffCsvContent content;
    TariffImportSummary summary;
    // Stays false unless the import reports success, so a run that ends early, for instance
    // because the file no longer opens, is told as failed below.
    summary.ok = false;
    {
        Database& shared = Database::shared();
        WorkProgress progress;
        // A runner set in m_runner takes the place of the progress window; the work it is given is
        // the same.
        const WorkRunner run = m_runner
            ? m_runner
            : progressRunner(this, QStringLiteral("正在导入费率，请稍候..."), &progress);
        // The work writes content, summary and progress through references to locals of this
        // function, so it must have ended before runLongWrite() returns. They are read here only
        // after that.
        runLongWrite(run, [&](const std::atomic_bool* cancel) {
            QFile in(fileName);
            if (!in.open(QIODevice::ReadOnly)) {
                summary.error = in.errorString();
                return;
            }
            content = TariffCsv::parse(in.readAll());
            WorkControl control { cancel,
                [&progress](qint64 done, qint64 total) { progress.set(done, total); } };
            // When this gives false, the reason is in summary.error, which goes to the error log
            // here and into the failure message further down.
            if (!withOwnConnection(
                    shared, [&](Database& db) { summary = TariffCsv::import(db, content, control); },
                    &summary.error))
                WriteErrorLog(summary.error);
        });
    }
    // Asked before ok, so that a run the operator stopped is not reported as a failure.
    if (summary.cancelled) {
        MsgInfo(QStringLiteral("导入已取消，费率表未改动"));
        return;
    }
    if (!summary.ok) {
        MsgError(QStringLiteral("导入失败，费率表未改动：") + summary.error);
        return;
    }
    QString text = QStringLiteral("导入完成：新增 %1 条，修改 %2 条，未变 %3 条，拒绝 %4 条")
                       .arg(summary.added)
                       .arg(summary.changed)
                       .arg(summary.unchanged)
                       .arg(summary.refused);
    // With 12 refused lines the first 10 are listed with line number and reason and an ellipsis
    // follows; with exactly 10 there is no ellipsis.
    for (int i = 0; i < content.refused.size() && i < kRefusalsShown; ++i)
        text += QStringLiteral("\n第%1行：%2").arg(content.refused.at(i).line).arg(content.refused.at(i).reason);
    if (content.refused.size() > kRefusalsShown)
        text += QStringLiteral("\n……");
    // Refused lines do not undo the import: the accepted ones are stored, and the summary is
    // merely shown as a warning.
    if (summary.refused > 0)
        MsgWarning(text);
    else
        MsgInfo(text);
    refresh();
}

// Writes the tariff table to a CSV file and says whether that worked. Neither region nor keyword
// is passed to readTable(), so the export does not follow the list on screen.
bool Tfrmfeiset::exportCsv(const QString &fileName)
{
    bool ok = false;
    const QList<TariffRow> rows = TariffCsv::readTable(&ok);
    if (ok) {
        // QSaveFile writes to a temporary file and puts it in place on commit(). If opening or
        // writing fails the chain stops before commit(), and an existing file of that name keeps
        // its content.
        QSaveFile file(fileName);
        ok = file.open(QIODevice::WriteOnly) && file.write(TariffCsv::write(rows)) >= 0 && file.commit();
    }
    if (!ok) {
        MsgError(QStringLiteral("导出失败【") + fileName + QStringLiteral("】"));
        return false;
    }
    MsgInfo(QStringLiteral("费率已导出至【") + fileName + QStringLiteral("】，共 %1 条").arg(rows.size()));
    return true;
}

} // namespace pbx
