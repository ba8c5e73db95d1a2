/*
 * Lists call records by time range, key and place, and settles, reprices, prints or exports them.
 * currentFilter() gathers the input fields into a HuadanFilter for search(), settle() and
 * reprice(), while the model's reset signal drives the empty notice and the footer. Long work goes
 * through runner(): its lambdas run on a work thread, open a database connection of their own and
 * write their results into locals of the calling method, which shows its messages once the work
 * has returned. Printing takes two such steps, reportHtml() and then printReport(). presetFilter()
 * has to come before the first show, because showEvent() picks the opening query only once.
 */
#include "billing/windows/frmhuadan.h"

#include "admin/session.h"
#include "billing/repricing.h"
#include "billing/billformat.h"
#include "billing/windows/billreport.h"
#include "billing/windows/huadanmodel.h"
#include "billing/huadanquery.h"
#include "billing/windows/reportprint.h"
#include "core/backgroundwork.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/ui/backgroundtask.h"
#include "core/ui/centre.h"
#include "core/ui/filedialogs.h"
#include "core/ui/recordgrid.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "db/longwrite.h"
#include "export/ui/exportgrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTableView>
#include <QTextDocument>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace pbx {

namespace {

// Adds one button to the row of tools. A button made with enabled false keeps its place in the row
// but emits no clicks, so the four made that way have no connection further down.
QPushButton *toolButton(QWidget *parent, QLayout *layout, const QString &text, const char *name, bool enabled)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setEnabled(enabled);
    layout->addWidget(b);
    return b;
}

// These columns are printed through shortDecimal() and the others as plain text. The names are
// compared case-sensitively with those of HuadanQuery::columns(), so a column renamed there has to
// be renamed here too.
bool isMoney(const QString &column)
{
    return column == QLatin1String("price") || column == QLatin1String("addfee")
        || column == QLatin1String("totalfee");
}

} // namespace

// Qt::Window keeps this a window of its own even when it has a parent, which then still owns it.
// The model is created in the initializer list because the grid and the connections below need it.
Tfrmhuadan::Tfrmhuadan(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_model(new HuadanModel(this))
{
    setObjectName(QStringLiteral("frmhuadan"));
    setWindowTitle(QStringLiteral("话单查询与结算"));
    // Closing the window, by "退出" as well, destroys it, so a pointer kept by whoever opened it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    toolButton(this, tools, QStringLiteral("增加"), "btnAdd", false);
    toolButton(this, tools, QStringLiteral("修改"), "btnModify", false);
    toolButton(this, tools, QStringLiteral("删除"), "btnDelete", false);
    toolButton(this, tools, QStringLiteral("刷新"), "btnRefresh", false);
    auto *btnPrint = toolButton(this, tools, QStringLiteral("打印"), "btnPrint", true);
    auto *btnExport = toolButton(this, tools, QStringLiteral("导出"), "btnExport", true);
    auto *btnReprice = toolButton(this, tools, QStringLiteral("重新定价"), "btnReprice", true);
    auto *btnExit = toolButton(this, tools, QStringLiteral("退出"), "btnExit", true);
    tools->addStretch();
    layout->addLayout(tools);

    auto *title = new QLabel(QStringLiteral("话单信息"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    m_placeLabel = new QLabel(this);
    m_placeLabel->setObjectName(QStringLiteral("lblPlace"));
    // Stays hidden unless presetFilter() brings a place name that is not empty.
    m_placeLabel->hide();
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addWidget(m_placeLabel);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    auto *range = new QGridLayout;
    m_dateFrom = new QDateEdit(this);
    m_dateFrom->setObjectName(QStringLiteral("rzdtmpckrOuuDateBof"));
    m_timeFrom = new QTimeEdit(this);
    m_timeFrom->setObjectName(QStringLiteral("rzdtmpckrOuuTimeBof"));
    m_dateTo = new QDateEdit(this);
    m_dateTo->setObjectName(QStringLiteral("rzdtmpckrOuuDateEof"));
    m_timeTo = new QTimeEdit(this);
    m_timeTo->setObjectName(QStringLiteral("rzdtmpckrOuuTimeEof"));
    for (QDateEdit *d : { m_dateFrom, m_dateTo }) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit *t : { m_timeFrom, m_timeTo })
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    range->addWidget(new QLabel(QStringLiteral("起始日期"), this), 0, 0);
    range->addWidget(m_dateFrom, 0, 1);
    range->addWidget(m_timeFrom, 0, 2);
    range->addWidget(new QLabel(QStringLiteral("结束日期"), this), 1, 0);
    range->addWidget(m_dateTo, 1, 1);
    range->addWidget(m_timeTo, 1, 2);
    range->addWidget(new QLabel(QStringLiteral("分机号"), this), 0, 3);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("edtKey"));
    range->addWidget(m_key, 0, 4);
    m_byAccount = new QCheckBox(QStringLiteral("帐号查询"), this);
    m_byAccount->setObjectName(QStringLiteral("RzCheckBox1"));
    // Settled records stay listable, read-only and greyed, with when and by
    // whom they were settled; a settlement never touches them again.
    m_settled = new QCheckBox(QStringLiteral("含已结账"), this);
    m_settled->setObjectName(QStringLiteral("chkSettled"));
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_byAccount);
    boxes->addWidget(m_settled);
    range->addLayout(boxes, 1, 4);
    auto *btnSearch = new QPushButton(QStringLiteral("查询"), this);
    btnSearch->setObjectName(QStringLiteral("rzbtbtnSearch"));
    range->addWidget(btnSearch, 0, 5);
    auto *btnSettle = new QPushButton(QStringLiteral("结算"), this);
    btnSettle->setObjectName(QStringLiteral("rzbtbtn1"));
    range->addWidget(btnSettle, 1, 5);
    range->setColumnStretch(6, 1);
    layout->addLayout(range);

    m_grid = setUpRecordGrid(new QTableView(this), QStringLiteral("cxGrid1DBTableView1"), m_model);
    layout->addWidget(m_grid, 1);

    // The notice is a child of the grid's viewport, so it lies over the area of the rows and not
    // over the header; the layout keeps it centred when the grid changes size.
    m_empty = new QLabel(QStringLiteral("没有检索到相关记录"), m_grid->viewport());
    m_empty->setObjectName(QStringLiteral("lblEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_grid->viewport());
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);

    auto *footer = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("lblTotal"));
    footer->addWidget(m_count);
    footer->addStretch();
    footer->addWidget(m_total);
    layout->addLayout(footer);

    // The notice and the footer are updated from here alone. load() and clearGrid() rely on the
    // model announcing a reset; a change to the model without one would leave an old count and
    // total on show.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_empty->setVisible(m_model->rowCount() == 0);
        showTotals(m_model->totals().count, m_model->totals().totalFee);
    });

    // presetFilter() can tick this box before the window is shown, and m_started keeps that from
    // querying early. A restricted login is tested here directly, so that ticking the box does not
    // bring up the warning of allowed().
    connect(m_settled, &QCheckBox::toggled, this, [this] {
        if (m_started && !LoginState::current().isRestricted())
            search();
    });
    connect(btnSearch, &QPushButton::clicked, this, &Tfrmhuadan::search);
    connect(btnSettle, &QPushButton::clicked, this, &Tfrmhuadan::settle);
    connect(btnPrint, &QPushButton::clicked, this, &Tfrmhuadan::print);
    connect(btnExport, &QPushButton::clicked, this, &Tfrmhuadan::exportGrid);
    connect(btnReprice, &QPushButton::clicked, this, &Tfrmhuadan::reprice);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    // Another desk settled or repriced some of the listed records.
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        // The value is a set of flags, so one signal can report several kinds of change; those
        // without this flag leave the list alone.
        if (what & ChangeNotifier::CallRecordsAltered)
            m_model->reloadIfChanged();
    });

    // A window of its own: large enough for every column and a page of
    // records, on a small screen as well, in the middle of it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and the like. With 1024 by 728 the window
        // becomes 921 by 655, nine tenths rounded down; with 1920 by 1040 the upper limits of 1100
        // by 700 apply.
        const QRect area = screen->availableGeometry();
        resize(qMin(1100, area.width() * 9 / 10), qMin(700, area.height() * 9 / 10));
    }
    centreOnScreen(this);
}

// Runs the opening query on the first show. A later show, for instance after the window was
// minimised, returns early and so keeps the user's fields and list.
void Tfrmhuadan::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the query because search() can open a message box, whose event loop could deliver
    // another show event and start the query a second time.
    m_started = true;
    // The fields already hold the preset filter, and search() reads it back from them; the
    // defaults below would overwrite it.
    if (m_preset) {
        search();
        return;
    }
    const QDateTime now = Clock::now();
    // These defaults fill the fields only. The opening list is loaded with a null filter, so the
    // range first counts when a search reads the fields.
    m_dateFrom->setDate(QDate(2008, 9, 1));
    m_timeFrom->setTime(QTime(0, 0, 1));
    m_dateTo->setDate(now.date());
    // Built from hour, minute and second to drop the milliseconds: 14:05:09.730 becomes 14:05:09,
    // exactly what the field displays.
    m_timeTo->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    load(nullptr);
}

// Writes the filter into the widgets, since currentFilter() builds each later filter from them.
// The place has no input field and is kept in m_place. Anything else in the filter, such as
// upToRow, is not carried over.
void Tfrmhuadan::presetFilter(const HuadanFilter &filter)
{
    m_preset = true;
    m_dateFrom->setDate(filter.from.date());
    m_timeFrom->setTime(filter.from.time());
    m_dateTo->setDate(filter.to.date());
    m_timeTo->setTime(filter.to.time());
    m_key->setText(filter.key);
    m_byAccount->setChecked(filter.byAccount);
    m_settled->setChecked(filter.includeSettled);
    m_place = filter.place;
    m_placeLabel->setText(QStringLiteral("被叫地址：") + m_place);
    m_placeLabel->setVisible(!m_place.isEmpty());
}

// Guards search(), settle() and reprice(). It shows the warning itself, so a caller that gets
// false just returns.
bool Tfrmhuadan::allowed()
{
    if (!LoginState::current().isRestricted())
        return true;
    MsgWarning(QStringLiteral("对不起，你的操作级别权限不够，请用管理员登录"));
    return false;
}

// Reads the widgets afresh on each call. settle() therefore works on what the fields hold when its
// button is pressed, even if the grid still lists an earlier search.
HuadanFilter Tfrmhuadan::currentFilter() const
{
    HuadanFilter f;
    f.from = QDateTime(m_dateFrom->date(), m_timeFrom->time());
    f.to = QDateTime(m_dateTo->date(), m_timeTo->time());
    f.key = m_key->text();
    f.byAccount = m_byAccount->isChecked();
    f.includeSettled = m_settled->isChecked();
    f.place = m_place;
    return f;
}

// A null filter asks for the list without any restriction, as on a first show without a preset.
void Tfrmhuadan::load(const HuadanFilter *filter)
{
    // A key that is not a number lists nothing, the same as a failed statement.
    m_model->load(filter);
}

void Tfrmhuadan::clearGrid()
{
    m_model->clear();
}

void Tfrmhuadan::showTotals(qlonglong count, const QVariant &sum)
{
    m_count->setText(recordCountText(count));
    m_total->setText(totalFeeText(sum));
}

void Tfrmhuadan::search()
{
    if (!allowed())
        return;
    const HuadanFilter filter = currentFilter();
    load(&filter);
}

// A runner given to setWorkRunner() takes the place of the progress window, and text and progress
// are then ignored. progress is null for work that reports no counts, such as counting records or
// reading the report's rows.
WorkRunner Tfrmhuadan::runner(const QString& text, WorkProgress* progress)
{
    return m_runner ? m_runner : progressRunner(this, text, progress);
}

// Counts, asks, then settles, using one filter for all three so that they cover the same records.
// Every way out before the settlement starts, and a cancelled settlement, leaves the grid as it
// was; a completed or failed one empties it.
void Tfrmhuadan::settle()
{
    if (!allowed())
        return;
    // The question names what goes, and exactly those records go: the ones
    // stored by now, not a call the exchange reports while it is open.
    HuadanFilter filter = currentFilter();
    // The box may be ticked for listing, so settled records have to be taken out before the count,
    // or the question would name too many.
    filter.includeSettled = false;
    // Read once, before the count. If the last row is 5000 here, a call stored as row 5001 while
    // the question is open is neither counted nor settled.
    filter.upToRow = HuadanQuery::lastRow();
    Database& shared = Database::shared();
    // Counting a year of records takes a moment: it is done off the window's
    // thread as well, while the exchange goes on being answered.
    HuadanTotals totals;
    // The lambda writes to these locals by reference, so runWork() must not return before the work
    // has ended. A runner passed to setWorkRunner() has to keep to that.
    bool stopped = false;
    runWork(runner(QStringLiteral("正在统计话单，请稍候..."), nullptr), [&](const std::atomic_bool* cancel) {
        // A Qt SQL connection may only be used in the thread that created it, so the work cannot
        // run its statements on the window's connection.
        withOwnConnection(shared, [&](Database& db) { totals = HuadanQuery::totals(db, &filter); });
        // The flag can be null, so it is tested first. The count itself is not interrupted: a
        // cancel pressed meanwhile takes effect once it has finished.
        stopped = cancel && cancel->load();
    });
    if (stopped) {
        MsgInfo(QStringLiteral("结算已取消，话单未改动"));
        return;
    }
    // ok is tested along with the count so that a failed count is not reported as an empty range.
    // Such a failure also skips the question and the settlement and ends in the error message
    // below.
    if (totals.ok && totals.count == 0) {
        MsgInfo(QStringLiteral("这段时间没有可结算的话单"));
        return;
    }
    if (totals.ok
        && MsgNoYes(HuadanQuery::settleQuestion(filter, totals), QStringLiteral("话单删除提示")) != MsgResult::Yes)
        return;
    // Starts as Failed, so a failed count, or a connection that never lets the lambda assign an
    // outcome, is reported as a failure.
    HuadanQuery::SettleOutcome outcome = HuadanQuery::SettleOutcome::Failed;
    if (totals.ok) {
        const QString operatorName = LoginState::current().operatorName();
        // Has to outlive the work, because both the runner and the callback in control refer to
        // it.
        WorkProgress progress;
        // The record path holds the exchange's records back meanwhile and
        // stores them the moment the settlement has ended.
        runLongWrite(runner(QStringLiteral("正在结算话单，请稍候..."), &progress),
            [&](const std::atomic_bool* cancel) {
                WorkControl control { cancel,
                    [&progress](qint64 done, qint64 total) { progress.set(done, total); } };
                withOwnConnection(shared,
                    [&](Database& db) { outcome = HuadanQuery::settle(db, filter, operatorName, control); });
            });
    }
    // Returns before clearGrid(), since the listed records are still there unchanged.
    if (outcome == HuadanQuery::SettleOutcome::Cancelled) {
        MsgInfo(QStringLiteral("结算已取消，话单未改动"));
        return;
    }
    // Reached after success and after failure alike; the user searches again to see what is
    // stored.
    clearGrid();
    if (outcome != HuadanQuery::SettleOutcome::Settled)
        MsgError(QStringLiteral("结算失败，话单未删除"));
}

// Reprices every record stored without a price, whatever the fields say. The filter is built only
// afterwards, to load the list again with the new prices.
void Tfrmhuadan::reprice()
{
    if (!allowed())
        return;
    if (MsgNoYes(QStringLiteral("按现有费率重新计算所有未定价话单的费用吗?"), QStringLiteral("重新定价")) != MsgResult::Yes)
        return;
    Database& shared = Database::shared();
    RepriceResult r;
    {
        WorkProgress progress;
        runLongWrite(runner(QStringLiteral("正在重新定价，请稍候..."), &progress),
            [&](const std::atomic_bool* cancel) {
                WorkControl control { cancel,
                    [&progress](qint64 done, qint64 total) { progress.set(done, total); } };
                withOwnConnection(shared, [&](Database& db) { r = repriceUnpriced(db, control); });
            });
    }
    // Tested before ok, so that a run the user stopped is never reported as a failure, whatever ok
    // holds.
    if (r.cancelled) {
        MsgInfo(QStringLiteral("重新定价已取消，话单未改动"));
        return;
    }
    if (!r.ok) {
        MsgError(QStringLiteral("重新定价失败，话单未改动"));
        return;
    }
    const HuadanFilter filter = currentFilter();
    load(&filter);
    // With 12 priced and 3 left the text reads "已重新定价12条话单，仍有3条无法定价"; with none left the second
    // half is dropped.
    QString text = QStringLiteral("已重新定价%1条话单").arg(r.repriced);
    if (r.left > 0)
        text += QStringLiteral("，仍有%1条无法定价").arg(r.left);
    MsgInfo(text);
}

// The template is loaded first, so that a missing file is reported before the long read begins.
// Whenever the result is false the user has already been told, and callers simply return.
bool Tfrmhuadan::reportHtml(QString* html)
{
    const QString path = ProgramFolder::file(BillReport::templateFileName());
    QString templ;
    if (!BillReport::loadTemplate(path, &templ)) {
        MsgError(QStringLiteral("无法读取报表模板【") + path + QStringLiteral("】"));
        return false;
    }
    // The rows the grid lists, read by the statement behind it through a
    // connection of its own and formatted off the window's thread: a year of
    // records takes a while.
    const QVariantMap query = m_model->exportQuery();
    // The statement and its parameters are copied out of the model here, so that the work thread
    // never touches the model, which belongs to the window's thread.
    const QString sql = query.value(QStringLiteral("sql")).toString();
    const QVariantList params = query.value(QStringLiteral("params")).toList();
    const QString printed = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Database& shared = Database::shared();
    bool failed = false;
    bool stopped = false;
    runWork(runner(QStringLiteral("正在准备打印，请稍候..."), nullptr), [&](const std::atomic_bool* cancel) {
        const auto cancelled = [cancel] { return cancel && cancel->load(); };
        const QStringList columns = HuadanQuery::columns();
        // The values below are read by position, so the model's statement has to select its
        // columns in the order of HuadanQuery::columns().
        const int totalColumn = int(columns.indexOf(QLatin1String("totalfee")));
        QList<BillReport::Values> rows;
        double total = 0;
        // Without a statement there are no rows to read; the report is still rendered, with a
        // count and a total of zero.
        if (!sql.isEmpty()) {
            const bool opened = withOwnConnection(shared, [&](Database& db) {
                QSqlQuery q(db.connection());
                // Rows are read once from first to last, so Qt need not cache those already
                // passed, which matters for a large result.
                q.setForwardOnly(true);
                if (!runQuery(q, sql, params)) {
                    // The return leaves only the inner lambda, so failed carries the outcome
                    // outward, where it is joined with a connection that could not be opened.
                    failed = true;
                    return;
                }
                while (q.next()) {
                    // The flag is looked at before rows 0, 1024, 2048 and so on, which keeps the
                    // check cheap. Rows read before a cancel are dropped by the test after the
                    // loop.
                    if (rows.size() % 1024 == 0 && cancelled())
                        return;
                    BillReport::Values row;
                    for (int c = 0; c < columns.size(); ++c) {
                        const QVariant v = q.value(c);
                        row.insert(columns.at(c), isMoney(columns.at(c)) ? shortDecimal(v) : v.toString());
                    }
                    // Added up from the value itself and not from its printed text; a null fee
                    // counts as 0.
                    total += q.value(totalColumn).toDouble();
                    rows << row;
                }
            });
            failed = failed || !opened;
        }
        // A failure takes precedence over a cancel: if both occurred, stopped stays false and the
        // error is shown.
        if (failed || cancelled()) {
            stopped = !failed;
            return;
        }
        BillReport::Values values;
        values.insert(QStringLiteral("printed"), printed);
        values.insert(QStringLiteral("count"), QString::number(rows.size()));
        values.insert(QStringLiteral("total"), shortDecimal(total));
        *html = BillReport::render(templ, values, rows);
        // render() is not given the flag, so a cancel pressed during it is noticed only here; the
        // finished HTML is then cleared below.
        stopped = cancelled();
    });
    if (failed) {
        MsgError(QStringLiteral("无法读取话单，打印未完成"));
        return false;
    }
    if (stopped) {
        html->clear();
        MsgInfo(QStringLiteral("打印已取消"));
        return false;
    }
    return true;
}

std::unique_ptr<QTextDocument> Tfrmhuadan::buildReport()
{
    QString html;
    if (!reportHtml(&html))
        return nullptr;
    auto document = std::make_unique<QTextDocument>();
    document->setHtml(html);
    return document;
}

// Nothing else may use the printer until this returns. After Cancelled some pages may already be
// painted, so the caller has to discard the output: saveReportPdf() removes the file and print()
// closes the preview.
ReportPrint Tfrmhuadan::printReport(const QString& html, QPrinter* printer)
{
    // Laid out and painted page by page off the window's thread as well: the
    // printer is only painted on there.
    WorkProgress progress;
    ReportPrint outcome = ReportPrint::Failed;
    runWork(runner(QStringLiteral("正在排版打印页面，请稍候..."), &progress),
        [&](const std::atomic_bool* cancel) {
            const WorkControl control { cancel,
                [&progress](qint64 done, qint64 total) { progress.set(done, total); } };
            outcome = printReportHtml(html, printer, control);
        });
    return outcome;
}

bool Tfrmhuadan::saveReportPdf(const QString &fileName)
{
    QString html;
    if (!reportHtml(&html))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    const ReportPrint outcome = printReport(html, &printer);
    if (outcome == ReportPrint::Cancelled) {
        // A cancelled run can leave a partly written PDF behind, which must not pass for a
        // complete report.
        QFile::remove(fileName);
        MsgInfo(QStringLiteral("打印已取消"));
        return false;
    }
    // The outcome alone does not prove that a PDF reached the disk, so a missing or empty file
    // counts as a failure too.
    if (outcome != ReportPrint::Printed || !QFileInfo(fileName).isFile() || QFileInfo(fileName).size() == 0) {
        MsgError(QStringLiteral("无法保存【") + fileName + QStringLiteral("】"));
        return false;
    }
    return true;
}

// The HTML is built once, and the preview paints from it each time it asks for its pages, for
// example after a change of paper orientation.
void Tfrmhuadan::print()
{
    // Laying out thousands of pages takes minutes, and "取消" only stops it
    // between pages: a large set is confirmed first.
    const int rows = m_model->rowCount();
    // Exactly 10000 rows print without a question; 10001 rows ask first.
    if (rows > LargeReportRows
        && MsgNoYes(QStringLiteral("将打印%1条话单，排版需要较长时间，确定要打印吗?").arg(rows),
               QStringLiteral("打印"))
            != MsgResult::Yes)
        return;
    QString html;
    if (!reportHtml(&html))
        return;
    QPrintPreviewDialog preview(this);
    preview.setObjectName(QStringLiteral("frPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    bool cancelled = false;
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
        [this, &html, &preview, &cancelled](QPrinter* printer) {
            // The preview may ask for its pages again before the queued reject() runs; without
            // this test the layout would start over.
            if (cancelled)
                return;
            if (printReport(html, printer) == ReportPrint::Cancelled) {
                cancelled = true;
                // Closed once its own loop runs: the preview has nothing to show.
                QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
            }
        });
    // Saving as PDF is one click away instead of hidden in the print dialog.
    if (auto *bar = preview.findChild<QToolBar *>()) {
        QAction *pdf = bar->addAction(QStringLiteral("保存为PDF"));
        pdf->setObjectName(QStringLiteral("actSavePdf"));
        connect(pdf, &QAction::triggered, &preview, [this, &preview] {
            QString name = chooseFileToSave(&preview, QStringLiteral("保存为PDF"), { QStringLiteral("PDF文件(*.pdf)") });
            if (name.isEmpty())
                return;
            // A name typed as "bill" becomes "bill.pdf", while "bill.PDF" stays as it is because
            // case is ignored.
            if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                name += QLatin1String(".pdf");
            saveReportPdf(name);
        });
    }
    // The lambdas above hold references to html, preview and cancelled, which stay valid because
    // exec() returns only when the preview is closed.
    preview.exec();
    // Told after the preview has gone, so that the message does not open over a dialog that is
    // about to close.
    if (cancelled)
        MsgInfo(QStringLiteral("打印已取消"));
}

void Tfrmhuadan::exportGrid()
{
    ExportGridToExcel(m_grid);
}

} // namespace pbx
