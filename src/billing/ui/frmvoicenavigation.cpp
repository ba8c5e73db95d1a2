/*
 * Lets the operator add, list and delete wake-up calls in table xiangling. The list is filled
 * through load(), which remembers its statement and parameters so that the same list can be read
 * again when ChangeNotifier reports a change. query() and deleteRange() share the date and
 * extension condition built by extensionFilter(). Adding a call goes through the TimedTasks
 * helpers and then shows the whole list.
 */
#include "billing/ui/frmvoicenavigation.h"

#include "billing/timedtasks.h"
#include "core/clock.h"
#include "core/messages.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "monitor/board.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pbx {

namespace {
// The column order must match the captions in load(), which are assigned by position.
const QString Columns = QStringLiteral("select fjh, sj, xiang, rq, wlh from xiangling");
} // namespace

TfrmVoicenAvigation::TfrmVoicenAvigation(Database &db, const Board &board, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_board(board)
{
    setWindowTitle(QStringLiteral("叫醒设置"));
    setFixedSize(838, 578);

    edt1 = new QLineEdit(this);
    // At most eight digits. An empty box is not acceptable input to the validator, so Enter in it
    // does not emit returnPressed.
    edt1->setValidator(new QIntValidator(0, 99999999, edt1));
    rzdtmpckr1 = new QTimeEdit(this);
    rzdtmpckr1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    rzdtmpckr2 = new QDateEdit(this);
    rzdtmpckr3 = new QDateEdit(this);
    for (QDateEdit *d : { rzdtmpckr2, rzdtmpckr3 }) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    btnSet = new QPushButton(QStringLiteral("设置"), this);
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnExit = new QPushButton(QStringLiteral("退出"), this);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("分机号码"), this), 0, 0);
    fields->addWidget(edt1, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("叫醒时间"), this), 0, 2);
    fields->addWidget(rzdtmpckr1, 0, 3);
    fields->addWidget(rzdtmpckr2, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("到"), this), 1, 2);
    fields->addWidget(rzdtmpckr3, 1, 3);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { btnSet, btnQuery, btnDelete, btnExit }) {
        // Auto-default buttons would answer Enter in a QDialog as well; without them Enter in edt1
        // just runs setWakeUp() through returnPressed.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    m_model = new QSqlQueryModel(this);
    grid = new QTableView(this);
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(grid);

    connect(btnSet, &QPushButton::clicked, this, &TfrmVoicenAvigation::setWakeUp);
    connect(edt1, &QLineEdit::returnPressed, this, &TfrmVoicenAvigation::setWakeUp);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmVoicenAvigation::query);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmVoicenAvigation::deleteRange);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);
    // m_sql is empty until the first load, so a window that has not been shown yet runs no query
    // here.
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        if ((what & ChangeNotifier::WakeUpCalls) && !m_sql.isEmpty())
            load(m_sql, m_params);
    });
}

// Showing the window resets the entries: on 10 May the range becomes 9 to 11 May and the time
// becomes now. The list starts with all calls; the range applies once query() or deleteRange()
// reads it.
void TfrmVoicenAvigation::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QDateTime now = Clock::now();
    rzdtmpckr2->setDate(now.date().addDays(-1));
    rzdtmpckr3->setDate(now.date().addDays(1));
    rzdtmpckr1->setTime(now.time());
    showAll();
}

void TfrmVoicenAvigation::load(const QString &sql, const QVariantList &params)
{
    // Kept before the statement runs, so a list that failed to load is tried again at the next
    // reported change.
    m_sql = sql;
    m_params = params;
    QSqlQuery q(m_db.connection());
    if (!m_db.run(q, sql, params)) {
        m_model->clear();
        return;
    }
    m_model->setQuery(std::move(q));
    const QStringList captions { QStringLiteral("电话号"), QStringLiteral("响铃时间"), QStringLiteral("是否响铃"),
                                 QStringLiteral("日期"), QStringLiteral("物理号") };
    // The model takes captions only for columns it has, so this must follow setQuery().
    for (int c = 0; c < captions.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, captions.at(c));
}

void TfrmVoicenAvigation::showAll()
{
    load(Columns + QStringLiteral(" order by xiang desc"));
}

void TfrmVoicenAvigation::setWakeUp()
{
    const QString extension = edt1->text();
    const int position = TimedTasks::extensionPosition(m_board, extension);
    // extensionPosition() gives 0 for an unknown extension, which is refused here together with
    // positions 255 and 256.
    if (!TimedTasks::wakeUpPosition(position)) {
        MsgInfo(QStringLiteral("对不起,没有此分机号"));
        return;
    }
    // The seconds are dropped: 07:30:45 is handed over as 07:30.
    if (!TimedTasks::addWakeUp(m_db, position, rzdtmpckr1->time().toString(QStringLiteral("HH:mm")), extension)) {
        MsgError(QStringLiteral("存入失败"));
        return;
    }
    MsgInfo(QStringLiteral("存入成功"));
    showAll();
}

// Appends the parameters in the order of the placeholders: from-date, the day after the to-date,
// then the extension if one is entered. The caller's statement must therefore have its two rq
// conditions before the returned text. For 1 to 3 May the bounds are 1 May and 4 May.
QString TfrmVoicenAvigation::extensionFilter(QVariantList &params) const
{
    // rq holds the time of creation as well: the range runs from the start of
    // the from-date to the end of the to-date, both days included.
    params << rzdtmpckr2->date() << rzdtmpckr3->date().addDays(1);
    if (edt1->text().isEmpty())
        return QString();
    params << edt1->text();
    return QStringLiteral(" and fjh=?");
}

void TfrmVoicenAvigation::query()
{
    QVariantList params;
    const QString filter = extensionFilter(params);
    load(Columns + QStringLiteral(" where rq >= ? and rq < ?") + filter + QStringLiteral(" order by xiang desc"),
         params);
}

void TfrmVoicenAvigation::deleteRange()
{
    if (MsgNoYes(QStringLiteral("确定删除闹钟数据吗？")) != MsgResult::Yes)
        return;
    QVariantList params;
    const QString filter = extensionFilter(params);
    // Deletes by what the fields say now, which may differ from the rows listed, and whether or
    // not a call has rung. With no extension entered the range is cleared for all of them.
    if (!m_db.exec(QStringLiteral("delete from xiangling where rq >= ? and rq < ?") + filter, params)) {
        MsgError(QStringLiteral("删除失败"));
        return;
    }
    MsgInfo(QStringLiteral("删除成功"));
    query();
}

} // namespace pbx
