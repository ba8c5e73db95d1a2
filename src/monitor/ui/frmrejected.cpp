/*
 * Lists the rejected_records table read-only in a grid with the total beneath it, and hands that
 * grid to the spreadsheet export. The constructor builds and connects the widgets, then calls
 * reload(), which the change notifier triggers again when rejected records change. Each reload()
 * reads rows and total afresh over the shared database. The static count() works without an open
 * dialog.
 */
#include "monitor/ui/frmrejected.h"

#include "db/changenotifier.h"
#include "db/database.h"
#include "export/ui/exportgrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

TfrmRejected::TfrmRejected(QWidget *parent)
    : QDialog(parent)
    , m_model(new QSqlQueryModel(this))
    , m_grid(new QTableView(this))
    , m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("frmRejected"));
    setWindowTitle(QStringLiteral("拒收话单"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("以下交换机话单的被叫号码为空或含非数字，视为线路干扰，未存入话单、未计费。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_grid->setObjectName(QStringLiteral("dbgRejected"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    m_count->setObjectName(QStringLiteral("lblRejectedCount"));
    buttons->addWidget(m_count);
    buttons->addStretch(1);
    auto *exportButton = new QPushButton(QStringLiteral("导出"), this);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportGridToExcel(m_grid); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Records another desk on the same database server rejects show too.
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this, [this](ChangeNotifier::Changes what) {
        // One signal can carry several kinds of change as flags, so the bit is tested, not
        // compared for equality.
        if (what & ChangeNotifier::RejectedRecords)
            reload();
    });
    resize(900, 500);
    reload();
}

QString TfrmRejected::countText(int records)
{
    return QStringLiteral("共 %1 条").arg(records);
}

int TfrmRejected::count()
{
    return Database::shared().scalar(QStringLiteral("select count(*) from rejected_records")).toInt();
}

void TfrmRejected::reload()
{
    // A new query resets the model, so a selection in the grid does not survive a reload.
    m_model->setQuery(QStringLiteral("select received, code, calling, calledno, reason, message from rejected_records "
                                     "order by received desc"),
                      Database::shared().connection());
    // Captions go by position and must keep the order and number of the selected columns. They
    // follow setQuery() because the model refuses a caption for a column it does not have.
    const char *headers[] = { "收到时间", "消息", "分机", "被叫号码字段", "原因", "原始消息" };
    for (int c = 0; c < 6; ++c)
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(headers[c]));
    m_grid->resizeColumnsToContents();
    // Counted by its own query: the model may fetch a long result in blocks, so its row count can
    // be below the total.
    m_count->setText(countText(count()));
}

} // namespace pbx
