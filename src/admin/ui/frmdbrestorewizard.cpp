#include "admin/ui/frmdbrestorewizard.h"

#include "admin/ui/statusclock.h"
#include "core/errorlog.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/ui/filedialogs.h"
#include "db/database.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pbx {

namespace {
const QString NotesText = QStringLiteral(
    "  1、首先必须确保本机已经安装了 SQL SERVER 2000(建议安装补丁).\n"
    "  2、必须确保 SQL SERVER 服务处于启动状态.\n"
    "  3、服务器IP地址留空时，还原本机内置数据库，请选择参数备份生成的 switchbak.mdb.\n"
    "  4、还原到 PostgreSQL 服务器时，请选择 pg_dump 自定义格式(-Fc)的备份文件，"
    "并确保该服务器处于启动状态、登录用户有创建数据库的权限.\n");

const QString CancelQuestion = QStringLiteral("确定退出数据库还原向导吗？");

QLabel *label(const QString &text, QWidget *parent, const QString &objectName = QString())
{
    auto *l = new QLabel(text, parent);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    l->setWordWrap(true);
    return l;
}

QLineEdit *field(const QString &objectName, QWidget *parent, const QString &text = QString())
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(objectName);
    return e;
}

QPushButton *button(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setMinimumWidth(90);
    return b;
}

// The backup the wizard offers first: the parameter backup when there is
// one, else the file name the wizard has always offered.
QString initialBackupFile()
{
    const QString parameterBackup = ProgramFolder::file(QStringLiteral("switchbak.mdb"));
    return QFileInfo::exists(parameterBackup) ? parameterBackup : ProgramFolder::file(QStringLiteral("nvdb.bak"));
}
} // namespace

TfrmDBRestoreWizard::TfrmDBRestoreWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDBRestoreWizard"));
    setWindowTitle(QStringLiteral("SQL Server 数据库还原向导"));
    setModal(true);

    auto *header = label(QStringLiteral("欢迎使用SQL Server数据库还原向导"), this, QStringLiteral("lblHeader"));
    QFont big = header->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    header->setFont(big);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    buildPages();

    m_back = button(QStringLiteral("上一步"), QStringLiteral("btnBack"), this);
    m_next = button(QStringLiteral("下一步"), QStringLiteral("btnNext"), this);
    m_cancel = button(QStringLiteral("取  消"), QStringLiteral("btnCancel"), this);
    m_next->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 8);
    body->addWidget(header);
    body->addWidget(m_pages, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    layout->addWidget(new StatusClock(this));
    resize(560, 400);

    connect(m_back, &QPushButton::clicked, this, &TfrmDBRestoreWizard::back);
    connect(m_next, &QPushButton::clicked, this, &TfrmDBRestoreWizard::next);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmDBRestoreWizard::reject);

    goTo(Notes);
}

QWidget *TfrmDBRestoreWizard::addPage(const QString &caption, const QString &title)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("TabSheet%1").arg(m_pages->count() + 1));
    page->setWindowTitle(caption);
    auto *v = new QVBoxLayout(page);
    auto *step = label(caption, page);
    step->setEnabled(false);
    v->addWidget(step);
    auto *heading = label(title, page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    v->addWidget(heading);
    m_pages->addWidget(page);
    return page;
}

void TfrmDBRestoreWizard::buildPages()
{
    QWidget *p = addPage(QStringLiteral("第一步"), QStringLiteral("注意事项"));
    auto *notes = new QPlainTextEdit(NotesText, p);
    notes->setObjectName(QStringLiteral("Memo1"));
    notes->setReadOnly(true);
    p->layout()->addWidget(notes);

    p = addPage(QStringLiteral("第二步"), QStringLiteral("请输入服务器IP地址"));
    m_serverIp = field(QStringLiteral("ServerIP"), p);
    p->layout()->addWidget(m_serverIp);
    p->layout()->addWidget(label(QStringLiteral("注：服务器IP地址可带端口(如 192.168.1.10:5432)；留空表示本机，"
                                                "此时还原的是本机内置数据库。"),
                                 p));
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);

    p = addPage(QStringLiteral("第三步"), QStringLiteral("请输入新数据库名称"));
    m_newDbName = field(QStringLiteral("NewDbName"), p, QStringLiteral("DBNorvane"));
    p->layout()->addWidget(m_newDbName);
    auto *nameNote = label(QStringLiteral("注：新数据库名称禁止为纯数字，应为英文或者英文与数字混合！"), p);
    QPalette red = nameNote->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    nameNote->setPalette(red);
    p->layout()->addWidget(nameNote);
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);

    p = addPage(QStringLiteral("第四步"), QStringLiteral("SqlServer 登录连接信息设置"));
    m_userId = field(QStringLiteral("UserID"), p, QStringLiteral("sa"));
    m_userPass = field(QStringLiteral("UserPass"), p);
    m_userPass->setEchoMode(QLineEdit::Password);
    auto *login = new QFormLayout;
    login->addRow(QStringLiteral("登录用户"), m_userId);
    login->addRow(QStringLiteral("登录密码"), m_userPass);
    static_cast<QVBoxLayout *>(p->layout())->addLayout(login);
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);

    p = addPage(QStringLiteral("第五步"), QStringLiteral("请选择数据库文件存放路径"));
    m_dataPath = field(QStringLiteral("DataPath"), p,
                       QDir::toNativeSeparators(ProgramFolder::file(QStringLiteral("Data"))) + QDir::separator());
    m_dataPath->setReadOnly(true);
    auto *browseFolder = button(QStringLiteral("浏 览"), QStringLiteral("btnBrowseFolder"), p);
    auto *row = new QHBoxLayout;
    row->addWidget(m_dataPath, 1);
    row->addWidget(browseFolder);
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);
    connect(browseFolder, &QPushButton::clicked, this, &TfrmDBRestoreWizard::browseFolder);

    p = addPage(QStringLiteral("第六步"), QStringLiteral("请选择要还原的数据库文件"));
    m_filePath = field(QStringLiteral("FilePath"), p, initialBackupFile());
    m_filePath->setReadOnly(true);
    auto *browseFile = button(QStringLiteral("浏 览"), QStringLiteral("btnBrowseFile"), p);
    row = new QHBoxLayout;
    row->addWidget(m_filePath, 1);
    row->addWidget(browseFile);
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);
    connect(browseFile, &QPushButton::clicked, this, &TfrmDBRestoreWizard::browseFile);

    p = addPage(QStringLiteral("第七步"), QStringLiteral("完成进度："));
    m_progress = new QPlainTextEdit(p);
    m_progress->setObjectName(QStringLiteral("MemoProgress"));
    m_progress->setReadOnly(true);
    p->layout()->addWidget(m_progress);

    p = addPage(QStringLiteral("第八步"), QStringLiteral("您已经成功完成了数据库还原，请单击【完成】退出此向导！"));
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);
}

QString TfrmDBRestoreWizard::serverIp() const
{
    return m_serverIp->text();
}

QString TfrmDBRestoreWizard::newDbName() const
{
    return m_newDbName->text();
}

QString TfrmDBRestoreWizard::userId() const
{
    return m_userId->text();
}

QString TfrmDBRestoreWizard::userPass() const
{
    return m_userPass->text();
}

RestoreRequest TfrmDBRestoreWizard::request() const
{
    RestoreRequest r;
    r.serverIp = serverIp().trimmed();
    r.newName = newDbName().trimmed();
    r.user = userId().trimmed();
    r.password = userPass();
    r.backupFile = m_filePath->text();
    return r;
}

int TfrmDBRestoreWizard::page() const
{
    return m_pages->currentIndex();
}

void TfrmDBRestoreWizard::updateButtons()
{
    const int p = page();
    const bool last = p == Finished;
    m_back->setVisible(!last);
    m_cancel->setVisible(!last);
    m_back->setEnabled(p != Notes);
    m_next->setEnabled(true);
    m_cancel->setEnabled(true);
    m_next->setText(last ? QStringLiteral("完  成") : QStringLiteral("下一步"));
}

void TfrmDBRestoreWizard::goTo(int target)
{
    m_pages->setCurrentIndex(target);
    updateButtons();
    if (target == Progress)
        runRestore();
}

bool TfrmDBRestoreWizard::checkPage()
{
    switch (page()) {
    case Name: {
        const QString name = m_newDbName->text().trimmed();
        if (name.isEmpty()) {
            MsgWarning(QStringLiteral("【新数据库名称】不能为空！"));
            m_newDbName->setFocus();
            return false;
        }
        static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
        if (digitsOnly.match(name).hasMatch()) {
            MsgWarning(QStringLiteral("【新数据库名称】不能为纯数字，请核实后重新填写！"));
            m_newDbName->setFocus();
            return false;
        }
        // The name becomes an identifier on the server: only a plain one.
        if (!isValidDatabaseName(name)) {
            MsgWarning(QStringLiteral("【新数据库名称】只能由英文字母、数字和下划线组成，且不能以数字开头！"));
            m_newDbName->setFocus();
            return false;
        }
        return true;
    }
    case Login: {
        if (m_userId->text().trimmed().isEmpty()) {
            MsgWarning(QStringLiteral("【登录用户】不能为空！"));
            m_userId->setFocus();
            return false;
        }
        // The embedded database needs no login; a server is asked now, so
        // a wrong password is found before the backup is chosen.
        const DbConfig cfg = restoreTarget(request());
        if (cfg.isEmbedded())
            return true;
        const QString why = checkServerLogin(cfg);
        if (why.isEmpty())
            return true;
        WriteErrorLog(why);
        MsgError(QStringLiteral("服务器连接失败！,请检查登录用户和登录密码是否填写错误！"));
        return false;
    }
    case BackupFile: {
        const QString path = m_filePath->text();
        if (!QFileInfo(path).isFile()) {
            MsgError(QStringLiteral("文件【") + path + QStringLiteral("】不存在，请核实！"));
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

void TfrmDBRestoreWizard::next()
{
    // After a failed restore "下一步" tries it again: the success page is
    // only reached through a restore that worked.
    if (page() == Progress) {
        runRestore();
        return;
    }
    if (!checkPage())
        return;
    if (page() == Finished) {
        accept();
        return;
    }
    goTo(page() + 1);
}

void TfrmDBRestoreWizard::back()
{
    if (page() > Notes)
        goTo(page() - 1);
}

void TfrmDBRestoreWizard::reject()
{
    if (MsgNoYes(CancelQuestion, applicationTitle()) == MsgResult::Yes)
        QDialog::reject();
}

void TfrmDBRestoreWizard::log(const QString &line)
{
    m_progress->appendPlainText(line);
    m_progress->repaint();
}

void TfrmDBRestoreWizard::runRestore()
{
    setEnabled(false);
    const RestoreResult result = restoreBackup(request(), Database::shared(), [this](const QString &line) { log(line); });
    setEnabled(true);
    if (!result.ok) {
        WriteErrorLog(QStringLiteral("还原失败：") + result.error);
        MsgError(QStringLiteral("还原失败，错误提示：") + result.error);
        return;
    }
    goTo(Finished);
}

void TfrmDBRestoreWizard::browseFolder()
{
    QFileDialog dialog(this, QStringLiteral("请选择数据库文件存放路径"), m_dataPath->text());
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString folder = QDir::toNativeSeparators(dialog.selectedFiles().first());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    m_dataPath->setText(folder);
}

void TfrmDBRestoreWizard::browseFile()
{
    const QString file = chooseFileToOpen(this, QStringLiteral("请选择要还原的数据库文件"),
                                          { QStringLiteral("数据库备份文件(*.mdb *.dump *.backup *.bak)"),
                                            QStringLiteral("所有文件(*)") });
    if (!file.isEmpty())
        m_filePath->setText(file);
}

} // namespace pbx
