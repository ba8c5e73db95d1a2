/*
 * Builds the server connection dialog and carries out its three actions on the values typed in it.
 * The fields start from the saved settings; connecting and creating check them, then turn them
 * into a DbConfig, and only a successful connection accepts the dialog. A restore copies the
 * wizard's values back into the fields and goes on through the same connect path, so success and
 * failure are handled in one place. A failed connection leaves the window open for another try.
 */
#include "admin/ui/frmdbconnect.h"

#include "admin/dbcreate.h"
#include "admin/ui/frmdbrestorewizard.h"
#include "admin/ui/statusclock.h"
#include "core/errorlog.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "core/ui/frmprograss.h"
#include "db/database.h"
#include "db/services.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace pbx {

namespace {
const QString NoteText = QStringLiteral("【创建数据库】-->通过执行SQL脚本创建新数据库\r\r"
                                        "【还原数据库】-->通过还原已备份的数据文件创建或覆盖原数据库\r\r"
                                        "注：创建和还原数据库仅限本机使用！");

QPushButton *button(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setMinimumWidth(90);
    // Enter presses the button that has the focus (keyPressEvent), never a
    // default button from another field.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(objectName);
    return l;
}
} // namespace

TfrmDbConnect::TfrmDbConnect(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDbConnect"));
    setWindowTitle(QStringLiteral("连接服务器"));
    setModal(true);

    auto *title = label(QStringLiteral("服 务 器 连 接 配 置"), QStringLiteral("lblTitle"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    // Starts hidden and empty; setStartupFailure fills it. Plain text keeps characters such as <
    // in a driver message from being read as markup.
    m_startupFailure = label(QString(), QStringLiteral("lblStartupFailure"), this);
    m_startupFailure->setWordWrap(true);
    m_startupFailure->setTextFormat(Qt::PlainText);
    m_startupFailure->setStyleSheet(QStringLiteral("color: #a00000;"));
    m_startupFailure->hide();

    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("dbSvrName"));
    m_dbName = new QComboBox(this);
    m_dbName->setObjectName(QStringLiteral("dbDbName"));
    m_dbName->setEditable(true);
    // The sa given here is replaced at the end of the constructor, when fillFromSettings writes
    // the saved user.
    m_user = new QLineEdit(QStringLiteral("sa"), this);
    m_user->setObjectName(QStringLiteral("dbUser"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("dbPwd"));
    m_password->setEchoMode(QLineEdit::Password);
    // These two labels are kept as members because checkFields puts their captions into its
    // warnings.
    m_dbNameLabel = label(QStringLiteral("数 据 库 名 称"), QStringLiteral("lblDbName"), this);
    m_userLabel = label(QStringLiteral("登 录 用 户 名"), QStringLiteral("lblUser"), this);

    auto *fields = new QGridLayout;
    fields->addWidget(label(QStringLiteral("服 务 器 名 称"), QStringLiteral("lblSvrName"), this), 0, 0);
    fields->addWidget(m_server, 0, 1);
    fields->addWidget(m_dbNameLabel, 1, 0);
    fields->addWidget(m_dbName, 1, 1);
    fields->addWidget(m_userLabel, 2, 0);
    fields->addWidget(m_user, 2, 1);
    fields->addWidget(label(QStringLiteral("登  录  密  码"), QStringLiteral("lblPwd"), this), 3, 0);
    fields->addWidget(m_password, 3, 1);
    fields->setColumnStretch(1, 1);

    // The text separates its lines with carriage returns; the label gets line feeds, which QLabel
    // breaks lines at.
    auto *note = label(QString(NoteText).replace(QLatin1Char('\r'), QLatin1Char('\n')), QStringLiteral("lblNote"),
                       this);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(red);
    note->setWordWrap(true);

    auto *create = button(QStringLiteral("创建数据库"), QStringLiteral("btnCreate"), this);
    auto *restore = button(QStringLiteral("还原数据库"), QStringLiteral("btnRestore"), this);
    m_connect = button(QStringLiteral("连 接"), QStringLiteral("btnConnect"), this);
    auto *cancel = button(QStringLiteral("取 消"), QStringLiteral("btnCancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addWidget(restore);
    buttons->addStretch(1);
    buttons->addWidget(m_connect);
    buttons->addWidget(cancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 8);
    body->addWidget(title);
    body->addSpacing(8);
    body->addWidget(m_startupFailure);
    body->addLayout(fields);
    body->addSpacing(8);
    body->addWidget(note);
    body->addSpacing(8);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    layout->addWidget(new StatusClock(this));
    // A window of fixed size: the window manager then draws no resize
    // handle, a stray strip along the bottom edge of a dialog.
    note->setMinimumWidth(428);
    // With SetFixedSize the window follows the layout's size hint, so it grows when the start-up
    // failure line appears and shrinks when it is hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_connect, &QPushButton::clicked, this, &TfrmDbConnect::connectDatabase);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &TfrmDbConnect::createDatabase);
    connect(restore, &QPushButton::clicked, this, &TfrmDbConnect::restoreDatabase);
    // The Enter that ends the password only moves on to "连 接"; the focus
    // moves once this key press is over, so it does not press the button.
    connect(m_password, &QLineEdit::returnPressed, this,
            [this] { QTimer::singleShot(0, m_connect, [this] { m_connect->setFocus(); }); });

    fillFromSettings();
}

// Enter and Return never reach QDialog, whose own handling would look for a default button. With
// the focus in a field the key does nothing here; with it on an enabled button it clicks that
// button. Other keys, Escape included, keep the dialog's behaviour.
void TfrmDbConnect::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()); b && b->isEnabled())
            b->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDbConnect::fillFromSettings()
{
    Settings s;
    m_server->setText(s.dbServerName());
    // The embedded file is always on offer, and the name to use when the
    // settings name no server and no database.
    const QString embedded = QStringLiteral("switch.mdb");
    // A blank saved name is replaced only when the settings lead to the embedded database. With a
    // server but no database name the field stays empty, and checkFields asks for it.
    QString name = s.dbDataBaseName();
    if (name.trimmed().isEmpty() && DbConfig::fromSettings().isEmbedded())
        name = embedded;
    m_dbName->addItem(embedded);
    if (!name.isEmpty() && name != embedded)
        m_dbName->addItem(name);
    // Adding the first item to an empty combo box selects it, so the edit text is set last. A
    // saved name sales, for example, gives the list switch.mdb, sales with sales in the field.
    m_dbName->setEditText(name);
    m_user->setText(s.dbUser());
    m_password->setText(s.dbPassword());
}

// Blanks alone count as empty, and the first failing field gets the focus. Server and password may
// stay empty: no server means the embedded database.
bool TfrmDbConnect::checkFields()
{
    if (m_dbName->currentText().trimmed().isEmpty()) {
        MsgWarning(true, QStringLiteral("【") + m_dbNameLabel->text() + QStringLiteral("】") + QStringLiteral("不能为空！"));
        m_dbName->setFocus();
        return false;
    }
    if (m_user->text().trimmed().isEmpty()) {
        MsgWarning(true, QStringLiteral("【") + m_userLabel->text() + QStringLiteral("】") + QStringLiteral("不能为空！"));
        m_user->setFocus();
        return false;
    }
    return true;
}

bool TfrmDbConnect::connectDatabase()
{
    if (!checkFields())
        return false;
    const QString server = m_server->text().trimmed();
    const QString name = m_dbName->currentText().trimmed();
    const QString user = m_user->text().trimmed();
    // The password is passed as typed, since blanks can be part of it; the other three values are
    // trimmed.
    const DbConfig cfg = DbConfig::fromDbValues(server, name, user, m_password->text());
    Database &db = Database::shared();
    if (!db.open(cfg)) {
        // The database's own error text goes to the log; the text from connectionFailureText goes
        // to the user and to lastFailure.
        WriteErrorLog(db.lastError());
        m_lastFailure = connectionFailureText(cfg, db.lastError());
        MsgError(QStringLiteral("数据库连接失败！\n") + m_lastFailure);
        return false;
    }
    // Start-up writes the [DB] values of this connection once it goes on.
    accept();
    return true;
}

void TfrmDbConnect::createDatabase()
{
    if (!checkFields())
        return;
    const DbConfig cfg = DbConfig::fromDbValues(m_server->text().trimmed(), m_dbName->currentText().trimmed(),
                                                m_user->text().trimmed(), m_password->text());
    // The callbacks hold this local by reference, so they may be called only until createDatabase
    // returns. The progress window exists between begin and end; a step outside that span is
    // ignored.
    std::unique_ptr<TfrmPrograss> progress;
    CreateProgress steps;
    steps.begin = [&progress](int total) {
        progress = std::make_unique<TfrmPrograss>();
        progress->setTotal(total);
        progress->show();
        // Paints the window at once, without waiting for the event loop.
        progress->repaint();
    };
    steps.step = [&progress] {
        if (progress)
            progress->step();
    };
    steps.end = [&progress] { progress.reset(); };

    // Keeps the fields and buttons from being used while the script runs. The dialog stays open
    // afterwards: connecting to the new database is a separate press of 连 接.
    setEnabled(false);
    createDatabaseFromScript(cfg, ProgramFolder::file(QStringLiteral("dbsql.bpl")), steps);
    setEnabled(true);
}

void TfrmDbConnect::setStartupFailure(const QString &why)
{
    m_startupFailure->setText(why.isEmpty() ? QString() : QStringLiteral("未能用保存的设置连接数据库：\n") + why);
    m_startupFailure->setVisible(!why.isEmpty());
}

void TfrmDbConnect::restoreDatabase()
{
    std::unique_ptr<TfrmDBRestoreWizard> wizard = std::make_unique<TfrmDBRestoreWizard>(this);
    wizard->setConnection(m_server->text(), m_dbName->currentText(), m_user->text(), m_password->text());
    if (wizard->exec() != QDialog::Accepted)
        return;
    m_server->setText(wizard->serverIp().trimmed());
    m_dbName->setEditText(wizard->newDbName().trimmed());
    m_user->setText(wizard->userId().trimmed());
    m_password->setText(wizard->userPass());
    // The wizard's values are copied by now; it is destroyed before connectDatabase can show a
    // message or close this window.
    wizard.reset();
    connectDatabase();
}

} // namespace pbx
