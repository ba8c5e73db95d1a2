/*
 * Builds the tab for the ACD list, account roaming, the fax extension and the exchange-wide
 * commands. Its buttons and double-clicks pass cell positions or control texts to
 * GeneralOperations, which does the work. The number download runs here instead: downloadNumbers()
 * copies the extension grid into a command list, NumberDownload sends it, its progress signals
 * move the note and the progress window, and downloadFinished() resets them. A finished download
 * object stays until the next run replaces it.
 */
#include "programming/ui/generaltab.h"

#include "core/ui/backgroundtask.h"
#include "core/ui/frmprograss.h"
#include "core/messages.h"
#include "link/pbxlink.h"
#include "programming/ackwait.h"
#include "programming/extensiongrid.h"
#include "programming/generaloperations.h"
#include "programming/numberdownload.h"
#include "programming/parameterqueries.h"
#include "programming/parametersettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {
// Kept as a constant because the label also shows the download count and downloadFinished() has to
// put this text back.
const QString FaxNote = QStringLiteral("注:此功能只有电脑模式\n下生效");

// Takes the caption first and the object name second, the reverse of namedButton(), so changing
// from one to the other means swapping the arguments.
QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

GeneralTab::GeneralTab(
    GeneralOperations& operations, ParameterQueries& queries, PbxLink& link, QWidget* parent)
    : ParameterTab(parent)
    , m_operations(operations)
    , m_queries(queries)
    , m_link(link)
{
    setObjectName(QStringLiteral("TabSheet6"));
    // A server database's backup (pg_dump) runs off this window's thread.
    m_operations.setWorkRunner(progressRunner(this));

    auto* acdBox = new QGroupBox(QStringLiteral("ACD排队模式"), this);
    auto* acdGrid = namedGrid(QStringLiteral("cxGridDBTableView4"), &queries.qry(4), acdBox);
    acdGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    acdGrid->horizontalHeader()->setStretchLastSection(false);
    QStringList trunks;
    for (int t = 1; t <= 32; ++t)
        trunks << QString::number(t);
    auto* trunk = namedCombo(QStringLiteral("cbb3"), trunks, false, acdBox);
    auto* clear = button(QStringLiteral("清除"), QStringLiteral("btnClearAcd"), acdBox);
    auto* acdBar = new QHBoxLayout;
    acdBar->addWidget(new QLabel(QStringLiteral("外线"), acdBox));
    acdBar->addWidget(trunk);
    acdBar->addWidget(clear);
    acdBar->addStretch();
    auto* acdLayout = new QVBoxLayout(acdBox);
    acdLayout->addWidget(acdGrid, 1);
    acdLayout->addLayout(acdBar);
    // The current cell is set again after SetACD() with a new index from the model, because an old
    // QModelIndex is not valid once a model has been reset. The copy keeps the row and column for
    // that.
    connect(acdGrid, &QTableView::doubleClicked, this, [this, acdGrid](const QModelIndex& index) {
        const QModelIndex current = index;
        m_operations.SetACD(index.row(), index.column());
        acdGrid->setCurrentIndex(m_queries.qry(4).index(current.row(), current.column()));
    });
    connect(
        clear, &QPushButton::clicked, this, [this, trunk] { m_operations.clearAcd(trunk->currentText()); });

    auto* roamingBox = new QGroupBox(QStringLiteral("帐号漫游"), this);
    auto* roamingGrid = namedGrid(QStringLiteral("cxGridDBTableView5"), &queries.qry(5), roamingBox);
    auto* roaming = namedCombo(
        QStringLiteral("RzComboBox5"), { QStringLiteral("开"), QStringLiteral("关") }, false, roamingBox);
    auto* setRoaming = button(QStringLiteral("设定"), QStringLiteral("btnSetRoaming"), roamingBox);
    auto* roamingBar = new QHBoxLayout;
    roamingBar->addWidget(roaming);
    roamingBar->addWidget(setRoaming);
    roamingBar->addStretch();
    auto* roamingLayout = new QVBoxLayout(roamingBox);
    roamingLayout->addWidget(roamingGrid, 1);
    roamingLayout->addLayout(roamingBar);
    // The operation concerns the row alone, whichever column was hit; the column serves to put the
    // current cell back.
    connect(roamingGrid, &QTableView::doubleClicked, this, [this, roamingGrid](const QModelIndex& index) {
        m_operations.toggleRoaming(index.row());
        roamingGrid->setCurrentIndex(m_queries.qry(5).index(index.row(), index.column()));
    });
    connect(setRoaming, &QPushButton::clicked, this,
        [this, roaming] { m_operations.setRoamingAll(roaming->currentText()); });

    auto* fax = new QGroupBox(QStringLiteral("传真识别"), this);
    auto* faxEdit = new QLineEdit(fax);
    // loadSettings() and the parameter window both find the field by this name, so it must change
    // in all three places together.
    faxEdit->setObjectName(QStringLiteral("RzEdit7"));
    faxEdit->setMinimumWidth(80);
    faxEdit->setMaximumWidth(120);
    auto* setFax = button(QStringLiteral("设定"), QStringLiteral("btnSetFax"), fax);
    auto* cancelFax = button(QStringLiteral("取消"), QStringLiteral("btnCancelFax"), fax);
    m_note = new QLabel(FaxNote, fax);
    m_note->setObjectName(QStringLiteral("lblFaxNote"));
    auto* faxLayout = new QGridLayout(fax);
    faxLayout->addWidget(new QLabel(QStringLiteral("分机号"), fax), 0, 0);
    faxLayout->addWidget(faxEdit, 0, 1);
    faxLayout->addWidget(setFax, 0, 2);
    faxLayout->addWidget(cancelFax, 0, 3);
    faxLayout->addWidget(m_note, 1, 0, 1, 4);
    // The flag tells GeneralOperations where the number came from: true for the button, false for
    // Enter.
    connect(setFax, &QPushButton::clicked, this,
        [this, faxEdit] { m_operations.setFaxExtension(faxEdit->text(), true); });
    connect(faxEdit, &QLineEdit::returnPressed, this,
        [this, faxEdit] { m_operations.setFaxExtension(faxEdit->text(), false); });
    connect(cancelFax, &QPushButton::clicked, this, [this] { m_operations.cancelFaxExtension(); });

    auto* exchange = new QGroupBox(QStringLiteral("交换机"), this);
    auto* backup = button(QStringLiteral("参数备份"), QStringLiteral("btnBackup"), exchange);
    auto* clearRecords
        = button(QStringLiteral("清除交换机话单"), QStringLiteral("btnClearRecords"), exchange);
    auto* fetch = button(QStringLiteral("获取交换机参数"), QStringLiteral("btnFetch"), exchange);
    auto* initialise = button(QStringLiteral("初始化交换机"), QStringLiteral("btnInitialise"), exchange);
    m_downloadButton
        = button(QStringLiteral("下传现时分机号码"), QStringLiteral("btnDownloadNumbers"), exchange);
    auto* exchangeLayout = new QGridLayout(exchange);
    exchangeLayout->addWidget(backup, 0, 0);
    exchangeLayout->addWidget(clearRecords, 0, 1);
    exchangeLayout->addWidget(fetch, 1, 0);
    exchangeLayout->addWidget(initialise, 1, 1);
    exchangeLayout->addWidget(m_downloadButton, 2, 0, 1, 2);
    connect(backup, &QPushButton::clicked, this, [this] { m_operations.backupParameters(); });
    connect(clearRecords, &QPushButton::clicked, this, [this] { m_operations.clearExchangeRecords(); });
    connect(initialise, &QPushButton::clicked, this, [this] { m_operations.initialiseExchange(); });
    // The parameter window answers the signal by handing the view back, so the request is made
    // first and the view changes after it returns.
    connect(fetch, &QPushButton::clicked, this, [this] {
        m_operations.fetchParameters();
        emit monitorRequested();
    });
    connect(m_downloadButton, &QPushButton::clicked, this, &GeneralTab::downloadNumbers);

    auto* side = new QVBoxLayout;
    side->addWidget(roamingBox, 1);
    side->addWidget(fax);
    side->addWidget(exchange);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(acdBox, 3);
    layout->addLayout(side, 1);
}

// The progress window is a child of window(), not of this tab, so it would not be deleted along
// with the tab. Before the first download the pointer is null and nothing happens.
GeneralTab::~GeneralTab()
{
    delete m_progress;
}

void GeneralTab::loadSettings(const ParameterSettings& s)
{
    findChild<QLineEdit*>(QStringLiteral("RzEdit7"))->setText(s.faxExtension);
}

void GeneralTab::downloadNumbers()
{
    if (m_download && m_download->isRunning())
        return;
    // Checked before the old download is replaced, so a warning leaves the tab as it was.
    if (!m_link.isReady()) {
        MsgWarning(AckWait::LinkDownText);
        return;
    }
    ExtensionGridModel& grid = m_queries.qry1();
    // rowCount() may count only the rows loaded so far; without this step the last extensions
    // could be missing from the download.
    grid.fetchAll();
    QList<PortNumber> rows;
    // The rows are copied, so a grid reopened during the download does not change what is sent.
    // Part 5 with number 805 becomes { 5, "805" }; toInt() gives 0 for text that is not a number.
    for (int row = 0; row < grid.rowCount(); ++row)
        rows.append({ grid.shown(row, ExtensionGridModel::Part).toInt(),
            grid.shown(row, ExtensionGridModel::UserNumber).toString() });

    // The previous object goes here and takes its signal connections with it, so old signals
    // cannot move the new progress. On the first run the pointer is null and the delete does
    // nothing.
    delete m_download;
    m_download = new NumberDownload(
        numberDownloadCommands(rows), [this](const QString& hex) { m_link.sendNow(hex); },
        &m_link, this);
    if (!m_progress) {
        m_progress = new TfrmPrograss(window());
        m_progress->setCancellable(true);
    }
    m_progress->setTotal(m_download->total());
    connect(m_progress, &TfrmPrograss::cancelled, m_download, &NumberDownload::cancel, Qt::UniqueConnection);
    // The note takes its count from the signal, so done = 12 shows NoteText followed by 12, while
    // the progress window advances one step per signal.
    connect(m_download, &NumberDownload::progressed, this, [this](int done, int) {
        m_note->setText(NumberDownload::NoteText + QString::number(done));
        m_progress->step();
    });
    connect(m_download, &NumberDownload::finished, this, &GeneralTab::downloadFinished);
    // The signals are connected and the button disabled before start(), so even a download that
    // finishes inside start() leaves the button enabled.
    m_downloadButton->setEnabled(false);
    m_progress->show();
    m_download->start();
}

void GeneralTab::downloadFinished()
{
    m_progress->hide();
    // The download is the sender of this signal, so it is not deleted here. Its done() supplies
    // the count for the warning, and the controls are reset whether it was interrupted or not.
    if (m_download && m_download->interrupted())
        MsgWarning(NumberDownload::interruptedText(m_download->done()));
    m_note->setText(FaxNote);
    m_downloadButton->setEnabled(true);
}

} // namespace pbx
