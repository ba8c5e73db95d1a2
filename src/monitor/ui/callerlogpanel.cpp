/*
 * Keeps a grid over the laidian table in one of two states, the latest calls or a search result,
 * with m_showsQuery telling which. reload(), search() and searchMissed() each set that flag and
 * then hand one select to m_model, whose loaded signal brings the row count to the footer. Notices
 * of new calls end in callLogged(), which reads again only in the first state. deleteMatching()
 * deletes by the condition search() reads by, so the two must change together.
 */
#include "monitor/ui/callerlogpanel.h"

#include "core/messages.h"
#include "core/ui/recordgrid.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "export/ui/exportgrid.h"
#include "monitor/ui/recordspanel.h"
#include "monitor/ui/sqlgridmodel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
// The order of these columns matters below: the captions, the row colour, which takes value(0) as
// ldlx, and the widths in sizeHint() all go by position.
const QString Columns = QStringLiteral("select ldlx, calling, callendo, talktime from laidian");
const QString Answered = QStringLiteral("已接来电");
const QString Missed = QStringLiteral("未接来电");
} // namespace

CallerLogPanel::CallerLogPanel(Database &db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
    , m_model(new SqlGridModel(db, this))
    , m_view(new QTableView(this))
    , m_footer(new QLabel(this))
    , m_entry(new QLineEdit(this))
{
    m_model->setCaptions({ QStringLiteral("话务类型"), QStringLiteral("来电号码"), QStringLiteral("分机号码"),
                           QStringLiteral("时间") });
    m_model->setCentred(true);
    // Whatever differs from the answered text after trimming turns red, so a row with an empty or
    // unknown ldlx looks like a missed call.
    m_model->setRowColour([](const QSqlRecord &row) {
        return row.value(0).toString().trimmed() == Answered ? QColor(0, 128, 0) : QColor(255, 0, 0);
    });
    setUpRecordGrid(m_view, QStringLiteral("cxGridDBTableView3"), m_model);
    connect(m_view, &QTableView::doubleClicked, this, [this] { ExportGridToExcel(m_view); });

    m_footer->setObjectName(QStringLiteral("lblCallerCount"));
    m_footer->setText(recordCountText(0));
    connect(m_model, &SqlGridModel::loaded, this, [this](qint64 rows) { m_footer->setText(recordCountText(rows)); });

    m_entry->setObjectName(QStringLiteral("RzEdit1"));
    auto *searchButton = new QPushButton(QStringLiteral("查询"), this);
    auto *missedButton = new QPushButton(QStringLiteral("未接查询"), this);
    auto *deleteButton = new QPushButton(QStringLiteral("删除"), this);
    m_latestButton = new QPushButton(QStringLiteral("最新来电"), this);
    m_latestButton->setObjectName(QStringLiteral("btnLatestCalls"));
    m_latestButton->setToolTip(QStringLiteral("离开查询结果，显示最新的来电"));
    m_latestButton->setEnabled(false);
    connect(searchButton, &QPushButton::clicked, this, &CallerLogPanel::search);
    // Calls other desks on the same database server log or clear show too.
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        // Until the first reload() a notice is dropped, so another desk's change starts no query
        // before this panel has loaded. One notice can carry several flags, hence the mask.
        if (m_shown && (what & ChangeNotifier::CallerLog))
            callLogged();
    });
    connect(missedButton, &QPushButton::clicked, this, &CallerLogPanel::searchMissed);
    connect(deleteButton, &QPushButton::clicked, this, &CallerLogPanel::deleteMatching);
    connect(m_latestButton, &QPushButton::clicked, this, &CallerLogPanel::reload);

    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(new QLabel(QStringLiteral("分机号码"), this));
    entryRow->addWidget(m_entry, 1);
    // Two rows of two, so the panel stays narrow beside the board.
    auto *buttonRow = new QGridLayout;
    buttonRow->addWidget(searchButton, 0, 0);
    buttonRow->addWidget(missedButton, 0, 1);
    buttonRow->addWidget(deleteButton, 1, 0);
    buttonRow->addWidget(m_latestButton, 1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    layout->addLayout(entryRow);
    layout->addLayout(buttonRow);
}

QString CallerLogPanel::footerText() const
{
    return m_footer->text();
}

// The text is bound to the statement's placeholder, so quotes in it need no escaping, while % and
// _ still act as wildcards. 800 becomes %800% and matches 8005 as well as 18001; an empty entry
// becomes %%, which matches text of any length.
QString CallerLogPanel::pattern() const
{
    return QLatin1Char('%') + m_entry->text() + QLatin1Char('%');
}

QSize CallerLogPanel::sizeHint() const
{
    // Wide enough that every column shows its longest text of the kind the
    // log holds (a long caller number, a full date-time) with the scroll bar.
    static const char *const widest[] = { "已接来电", "008613912345678", "88888", "0000-00-00 00:00:00" };
    const QFontMetrics fm(m_view->font());
    // The style's margin plus one pixel on both sides, and 2 pixels over: a margin of 2 gives 2 *
    // (2 + 1) + 2 = 8.
    const int padding = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 2;
    int width = 2 * m_view->frameWidth() + m_view->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < 4; ++c)
        width += qMax(m_view->horizontalHeader()->sectionSizeHint(c),
                      fm.horizontalAdvance(QString::fromUtf8(widest[c])) + padding);
    return QSize(width, QWidget::sizeHint().height());
}

// QRect::bottom() is the last pixel row inside the grid, hence the extra 1: in a panel 600 pixels
// high whose grid ends at row 479, 600 - 479 - 1 leaves 120. While the grid is not visible its
// geometry may not be laid out yet, so the size hints give the figure.
int CallerLogPanel::controlsHeight() const
{
    // Everything below the grid: the footer, the entry and the buttons.
    if (m_view->isVisible())
        return height() - m_view->geometry().bottom() - 1;
    const QLayout *l = layout();
    return sizeHint().height() - m_view->sizeHint().height() - l->contentsMargins().bottom();
}

void CallerLogPanel::setShowsQuery(bool query)
{
    m_showsQuery = query;
    m_latestButton->setEnabled(query);
}

void CallerLogPanel::reload()
{
    m_shown = true;
    setShowsQuery(false);
    m_model->load(Columns + QStringLiteral(" order by talktime desc limit 50"));
}

void CallerLogPanel::callLogged()
{
    // The operator's search result stays until they leave it.
    if (!m_showsQuery)
        reload();
}

void CallerLogPanel::search()
{
    // Unlike reload(), the select below has no limit and no order, so a broad pattern lists every
    // match.
    setShowsQuery(true);
    m_model->load(Columns + QStringLiteral(" where callendo like ?"), { pattern() });
}

// The entry is compared with calling here, not with callendo as in search() and deleteMatching().
void CallerLogPanel::searchMissed()
{
    setShowsQuery(true);
    m_model->load(Columns + QStringLiteral(" where ldlx = ? and calling like ?"), { Missed, pattern() });
}

void CallerLogPanel::deleteMatching()
{
    // An empty field matches every logged call: the whole log goes, so ask
    // first, with the number of calls, and let a stray Enter mean No.
    if (m_entry->text().isEmpty()) {
        // Counted by the condition of the delete below, so the question names the rows about to
        // go. With none there is nothing to ask.
        const qlonglong rows =
            m_db.scalar(QStringLiteral("select count(*) from laidian where callendo like ?"), { pattern() })
                .toLongLong();
        if (rows > 0
            && MsgNoYes(QStringLiteral("分机号码为空，将删除全部来电记录，共 %1 条，删除后不能恢复。确定删除吗？")
                            .arg(rows),
                        QStringLiteral("确认删除"))
                != MsgResult::Yes)
            return;
    }
    const bool deleted = m_db.exec(QStringLiteral("delete from laidian where callendo like ?"), { pattern() });
    // Runs whether or not the delete worked, and before the message box, so the grid behind the
    // message already shows what the table holds.
    search();
    // A failed delete is told as such; the rows are still there.
    if (deleted)
        MsgInfo(QStringLiteral("删除成功"));
    else
        MsgError(QStringLiteral("删除失败！"));
}

} // namespace pbx
