#include "monitor/ui/callerlogpanel.h"

#include "core/messages.h"
#include "core/ui/recordgrid.h"
#include "db/database.h"
#include "export/ui/exportgrid.h"
#include "monitor/ui/recordspanel.h"
#include "monitor/ui/sqlgridmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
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
    m_model->setRowColour([](const QSqlRecord &row) {
        return row.value(0).toString().trimmed() == Answered ? QColor(0, 128, 0) : QColor(255, 0, 0);
    });
    setUpRecordGrid(m_view, QStringLiteral("cxGridDBTableView3"), m_model);
    m_view->horizontalHeader()->setStretchLastSection(true);
    connect(m_view, &QTableView::doubleClicked, this, [this] { ExportGridToExcel(m_view); });

    m_footer->setObjectName(QStringLiteral("lblCallerCount"));
    m_footer->setText(recordCountText(0));
    connect(m_model, &SqlGridModel::loaded, this, [this](qint64 rows) { m_footer->setText(recordCountText(rows)); });

    m_entry->setObjectName(QStringLiteral("RzEdit1"));
    auto *searchButton = new QPushButton(QStringLiteral("查询"), this);
    auto *missedButton = new QPushButton(QStringLiteral("未接查询"), this);
    auto *deleteButton = new QPushButton(QStringLiteral("删除"), this);
    connect(searchButton, &QPushButton::clicked, this, &CallerLogPanel::search);
    connect(missedButton, &QPushButton::clicked, this, &CallerLogPanel::searchMissed);
    connect(deleteButton, &QPushButton::clicked, this, &CallerLogPanel::deleteMatching);

    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(new QLabel(QStringLiteral("分机号码"), this));
    entryRow->addWidget(m_entry, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(searchButton);
    buttonRow->addWidget(missedButton);
    buttonRow->addWidget(deleteButton);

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

QString CallerLogPanel::pattern() const
{
    return QLatin1Char('%') + m_entry->text() + QLatin1Char('%');
}

void CallerLogPanel::reload()
{
    m_model->load(Columns + QStringLiteral(" order by talktime desc limit 50"));
}

void CallerLogPanel::search()
{
    m_model->load(Columns + QStringLiteral(" where callendo like ?"), { pattern() });
}

void CallerLogPanel::searchMissed()
{
    m_model->load(Columns + QStringLiteral(" where ldlx = ? and calling like ?"), { Missed, pattern() });
}

void CallerLogPanel::deleteMatching()
{
    const bool deleted = m_db.exec(QStringLiteral("delete from laidian where callendo like ?"), { pattern() });
    search();
    // A failed delete is told as such; the rows are still there.
    if (deleted)
        MsgInfo(QStringLiteral("删除成功"));
    else
        MsgError(QStringLiteral("删除失败！"));
}

} // namespace pbx
