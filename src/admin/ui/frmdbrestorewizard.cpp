/*
 * Leads the user through a database restore as a row of pages in a stacked widget. next checks the
 * current page and moves on through goTo, which starts the restore as soon as the progress page is
 * entered; the success page is reached only with m_restored set. request gathers the fields into
 * one RestoreRequest, and restoreTarget decides from it between the embedded file, restored on
 * this thread, and a server, restored behind a progress window. After acceptance the caller reads
 * the fields through serverIp, newDbName, userId and userPass.
 */
#include "admin/ui/frmdbrestorewizard.h"

#include "admin/dbcreate.h"
#include "admin/pgtools.h"
#include "admin/ui/statusclock.h"
#include "core/errorlog.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/ui/filedialogs.h"
#include "core/ui/backgroundtask.h"
#include "db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pbx {

namespace {
const QString NotesText = QStringLiteral(
    "  1、本向导可还原两种数据库：本机内置数据库(程序目录下的 switch.mdb)，或 PostgreSQL 服务器上的数据库.\n"
    "  2、服务器IP地址留空时，还原本机内置数据库，请选择参数备份生成的 switchbak.mdb；"
    "还原前会询问，原数据库文件另存为 switch.mdb.before-restore-日期时间.\n"
    "  3、还原到 PostgreSQL 服务器时，请选择参数备份生成的 pg_dump 备份文件(如 switchbak.dump)，"
    "并确保该服务器处于启动状态、登录用户有创建数据库的权限；还原为一个新的数据库，不会覆盖已有的数据库.\n"
    "  4、服务器还原需要本机安装 PostgreSQL 客户端工具(postgresql-client 软件包).\n");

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
    // The fallback is offered without a look at the disk; checkPage refuses it later if it is not
    // there.
    return QFileInfo::exists(parameterBackup) ? parameterBackup : ProgramFolder::file(QStringLiteral("nvdb.bak"));
}
} // namespace

TfrmDBRestoreWizard::TfrmDBRestoreWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDBRestoreWizard"));
    setWindowTitle(QStringLiteral("数据库还原向导"));
    setModal(true);

    auto *header = label(QStringLiteral("欢迎使用数据库还原向导"), this, QStringLiteral("lblHeader"));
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

    // Comes last because updateButtons, called from goTo, needs the three buttons and the pages to
    // exist.
    goTo(Notes);
}

// Adds one page with its step caption, bold title and a QVBoxLayout for the caller to fill. The
// object name is taken from the count before the page is added, so the first page, at index 0,
// becomes TabSheet1.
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

// The order of the addPage calls fixes the page indexes. Other methods compare those with the
// constants Notes, Name, Login, DataFolder, BackupFile, Progress and Finished, so a page inserted
// or moved here needs the constants changed to match.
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
    // layout returns a plain QLayout, which has no addStretch; the cast holds because addPage
    // gives each page a QVBoxLayout.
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

    p = addPage(QStringLiteral("第四步"), QStringLiteral("PostgreSQL 登录连接信息设置"));
    m_userId = field(QStringLiteral("UserID"), p, QStringLiteral("sa"));
    m_userPass = field(QStringLiteral("UserPass"), p);
    m_userPass->setEchoMode(QLineEdit::Password);
    auto *login = new QFormLayout;
    login->addRow(QStringLiteral("登录用户"), m_userId);
    login->addRow(QStringLiteral("登录密码"), m_userPass);
    static_cast<QVBoxLayout *>(p->layout())->addLayout(login);
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);

    // Nothing here chooses where a database's files go: the server keeps
    // them in its own data folder, and the embedded database is switch.mdb
    // in the program folder. The page says so instead of asking.
    p = addPage(QStringLiteral("第五步"), QStringLiteral("数据库文件存放位置"));
    // Left empty here, since the text depends on the server typed earlier; goTo fills it on each
    // visit.
    m_dataNote = label(QString(), p, QStringLiteral("lblDataPlace"));
    p->layout()->addWidget(m_dataNote);
    static_cast<QVBoxLayout *>(p->layout())->addStretch(1);

    p = addPage(QStringLiteral("第六步"), QStringLiteral("请选择要还原的数据库文件"));
    m_filePath = field(QStringLiteral("FilePath"), p, initialBackupFile());
    m_filePath->setReadOnly(true);
    auto *browseFile = button(QStringLiteral("浏 览"), QStringLiteral("btnBrowseFile"), p);
    auto *row = new QHBoxLayout;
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

// Reads the fields afresh on each call, so a value changed after going back is used the next time.
// The password is left untrimmed, as blanks can belong to it.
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

// Derives the buttons from the page and m_restored alone, undoing whatever runRestore disabled.
// The last page shows just 完  成; the first cannot go back.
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
    // On the progress step "下一步" retries a failed restore or, after one
    // that worked, leads on; going back is only for a retry.
    if (p == Progress && m_restored)
        m_back->setEnabled(false);
}

// Shows a page and does what entering it requires. Coming to the progress page drops the result
// and log of an earlier try, and the restore starts only after the buttons are updated, because
// runRestore holds this call until the work is over.
void TfrmDBRestoreWizard::goTo(int target)
{
    m_pages->setCurrentIndex(target);
    if (target == DataFolder)
        m_dataNote->setText(dataPlaceText());
    if (target == Progress) {
        m_restored = false;
        m_progress->clear();
    }
    updateButtons();
    if (target == Progress)
        runRestore();
}

QString TfrmDBRestoreWizard::dataPlaceText() const
{
    if (restoreTarget(request()).isEmbedded())
        return QStringLiteral("还原的是本机内置数据库，数据库文件为：\n%1\n\n原有的数据库文件会先另存为 "
                              "switch.mdb.before-restore-日期时间，无需选择存放路径。")
            .arg(QDir::toNativeSeparators(ProgramFolder::file(QStringLiteral("switch.mdb"))));
    return QStringLiteral("还原到 PostgreSQL 服务器时，数据库文件由服务器存放在它自己的数据目录中，无需选择存放路径。");
}

// Prefills the wizard before it is shown. A database name that is not valid or a blank user keeps
// the page's default, while server and password are always taken over, even when empty.
void TfrmDBRestoreWizard::setConnection(const QString &server, const QString &database, const QString &user,
                                        const QString &password)
{
    m_serverIp->setText(server.trimmed());
    // A server database's name; the embedded file's name is no database name.
    if (isValidDatabaseName(database.trimmed()))
        m_newDbName->setText(database.trimmed());
    if (!user.trimmed().isEmpty())
        m_userId->setText(user.trimmed());
    m_userPass->setText(password);
}

// Decides whether next may leave the current page; on a refusal the user has already been told
// why. The name page makes no exception for the embedded database, so a usable name must stand
// there too.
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
        // Tested before the general rule so that a name such as 2024 gets its own message.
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
        // checkServerLogin returns an empty string on success; its reason goes to the log while
        // the user sees a general message.
        const QString why = checkServerLogin(cfg);
        if (why.isEmpty())
            return true;
        WriteErrorLog(why);
        MsgError(QStringLiteral("服务器连接失败！,请检查登录用户和登录密码是否填写错误！"));
        return false;
    }
    case BackupFile: {
        const QString path = m_filePath->text();
        // isFile is false for a folder as well as for a missing path.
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
    if (page() == Progress && !m_restored) {
        // Called directly, not through goTo, so the log keeps the lines of the failed try above
        // the new ones.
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
    // Going back from the progress page and forward again passes through goTo, which clears the
    // log and starts a new restore.
    if (page() > Notes)
        goTo(page() - 1);
}

// QDialog calls this for Escape and for closing the window too, so the question comes up there as
// well as for 取  消.
void TfrmDBRestoreWizard::reject()
{
    if (MsgNoYes(CancelQuestion, applicationTitle()) == MsgResult::Yes)
        QDialog::reject();
}

void TfrmDBRestoreWizard::log(const QString &line)
{
    m_progress->appendPlainText(line);
    // The embedded restore runs on this thread, so without the repaint its lines could stay unseen
    // until it ends.
    m_progress->repaint();
}

RestoreResult TfrmDBRestoreWizard::restoreOnServer(const RestoreRequest &request)
{
    // pg_restore may take long: it runs on a thread of its own while the
    // windows go on answering, behind a progress window whose "取消" ends
    // the tool (and the half-made database is dropped). The steps' lines
    // come back to this thread as queued calls.
    RestoreResult result;
    // A queued line may outlive the wizard; the pointer turns null then and the line is dropped.
    QPointer<TfrmDBRestoreWizard> self(this);
    const RestoreLog queued = [self](const QString &line) {
        QMetaObject::invokeMethod(
            self,
            [self, line] {
                if (self)
                    self->log(line);
            },
            Qt::QueuedConnection);
    };
    // The task writes result and captures locals by reference, so it has to be over when the
    // runner returns. The empty fourth argument leaves out the question callback, since a message
    // box may not be shown from another thread.
    progressRunner(this)([&](const std::atomic_bool *cancel) {
        result = restoreBackup(request, Database::shared(), queued, {}, cancel);
    });
    // Delivers the lines still queued, so that they appear before the closing line runRestore may
    // add.
    QCoreApplication::sendPostedEvents(this);
    return result;
}

void TfrmDBRestoreWizard::runRestore()
{
    const RestoreRequest r = request();
    RestoreResult result;
    if (restoreTarget(r).isEmbedded()) {
        // The embedded file is local and quick; the console's own connection
        // is closed and opened again on this thread. It asks first.
        setEnabled(false);
        result = restoreBackup(
            r, Database::shared(), [this](const QString &line) { log(line); },
            [this](const QString &question) {
                // The wizard is enabled only while the question is up and is locked again before
                // the restore goes on, whatever the answer.
                setEnabled(true);
                const bool yes = MsgNoYes(question, QStringLiteral("还原数据库")) == MsgResult::Yes;
                setEnabled(false);
                return yes;
            });
        setEnabled(true);
    } else {
        m_back->setEnabled(false);
        m_next->setEnabled(false);
        m_cancel->setEnabled(false);
        result = restoreOnServer(r);
        // m_restored is still false here, so a failed or cancelled run leaves 上一步 and 下一步 open for
        // another try.
        updateButtons();
    }
    // Tested before ok, so a cancelled run gets a line in the log and no error box.
    if (result.cancelled) {
        log(QStringLiteral("还原已取消，数据库未改动。"));
        return;
    }
    if (!result.ok) {
        WriteErrorLog(QStringLiteral("还原失败：") + result.error);
        MsgError(QStringLiteral("还原失败，错误提示：") + result.error);
        return;
    }
    if (!result.keptFile.isEmpty())
        log(QStringLiteral("原数据库文件已另存为：") + QDir::toNativeSeparators(result.keptFile));
    // The log stays in view on this step; "下一步" leads to the last one.
    m_restored = true;
    // Needed a second time for a server restore: m_restored is now set, which turns 上一步 off.
    updateButtons();
}

void TfrmDBRestoreWizard::browseFile()
{
    const QString file = chooseFileToOpen(this, QStringLiteral("请选择要还原的数据库文件"),
                                          { QStringLiteral("数据库备份文件(*.mdb *.dump *.backup *.bak)"),
                                            QStringLiteral("所有文件(*)") });
    // An empty name means the choice was cancelled; the earlier path stays.
    if (!file.isEmpty())
        m_filePath->setText(file);
}

} // namespace pbx
