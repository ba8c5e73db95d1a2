#include "monitor/ui/recordspanel.h"

#include "core/ui/recordgrid.h"
#include "db/changenotifier.h"
#include "monitor/ui/sqlgridmodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
// The rows are ordered by the hidden service-fee column as the grid always
// showed them; within equal fees the newest record stays first.
const char *const LatestRecords =
    "select calling, calledno, endtime, usetime, addr, price, addfee, totalfee, \"type\", zhanghao"
    " from (select * from huadan order by endtime desc limit 50) as latest"
    " order by addfee, endtime desc";
// Counted from zero in the select list, where addfee is seventh. The captions follow the same
// order, so the three have to change together.
constexpr int ServiceFeeColumn = 6;
} // namespace

CurrentRecordsPanel::CurrentRecordsPanel(Database &db, QWidget *parent)
    : QWidget(parent)
    , m_model(new SqlGridModel(db, this))
    , m_view(new QTableView(this))
    , m_footer(new QLabel(this))
{
    m_model->setCaptions({ QStringLiteral("主叫"), QStringLiteral("被叫号码"), QStringLiteral("结束时间"),
                           QStringLiteral("时长"), QStringLiteral("地名"), QStringLiteral("费率"),
                           QStringLiteral("服务费"), QStringLiteral("话费"), QStringLiteral("中继"),
                           QStringLiteral("帐号") });
    setUpRecordGrid(m_view, QStringLiteral("cxGridDBTableView2"), m_model);
    m_footer->setObjectName(QStringLiteral("lblRecordCount"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    connect(m_model, &SqlGridModel::loaded, this, [this](qint64 rows) {
        m_footer->setText(recordCountText(rows));
        m_view->setColumnHidden(ServiceFeeColumn, true);
    });
    m_footer->setText(recordCountText(0));
    // Records other desks on the same database server store or settle show
    // too; the notifier gathers their bursts.
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        if (m_shown && (what & ChangeNotifier::CallRecords))
            reload();
    });
}

QString CurrentRecordsPanel::footerText() const
{
    return m_footer->text();
}

void CurrentRecordsPanel::reload()
{
    m_shown = true;
    m_model->load(QString::fromLatin1(LatestRecords));
}

} // namespace pbx
