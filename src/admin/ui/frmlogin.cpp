/*
 * Runs the login dialog as two stacked pages over one database reference: the login form and the
 * form for the first administrator. Showing the dialog re-reads the operator names, and an empty
 * list opens the second page. Logging in and changing a password both go through checkPassword(),
 * which records the operator once the password is right. The dialog ends through accept() or
 * done(ExitProgram), since reject() does nothing.
 */
#include "frmlogin.h"

#include "admin/operators.h"
#include "admin/session.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/ui/centre.h"
#include "core/ui/combos.h"
#include "db/database.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pbx {

namespace {
QPushButton *button(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    // Enter is handled by the fields themselves, never by a default button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *passwordField(const QString &objectName, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// Asks for the new password twice, hidden as it is typed. False when the
// operator cancels.
bool askNewPassword(QWidget *parent, QString *password, QString *again)
{
    // The fields and buttons are children of this stack object and go with it, so the texts are
    // copied out before returning.
    QDialog box(parent);
    box.setObjectName(QStringLiteral("dlgNewPassword"));
    box.setWindowTitle(QStringLiteral("密码修改"));
    QLineEdit *first = passwordField(QStringLiteral("edtNewPwd"), &box);
    QLineEdit *second = passwordField(QStringLiteral("edtNewPwdAgain"), &box);
    auto *buttons = new QDialogButtonBox(&box);
    buttons->addButton(QStringLiteral("确 定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnOk"));
    buttons->addButton(QStringLiteral("取 消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto *form = new QFormLayout(&box);
    form->addRow(QStringLiteral("请输入新密码"), first);
    form->addRow(QStringLiteral("请再次输入新密码"), second);
    form->addRow(buttons);
    fixSizeOnShow(&box);
    // On cancel both output strings keep their old value. Whether the two entries are empty or
    // differ is left to the caller.
    if (box.exec() != QDialog::Accepted)
        return false;
    *password = first->text();
    *again = second->text();
    return true;
}
} // namespace

TfrmLogin::TfrmLogin(QWidget *parent)
    : TfrmLogin(Database::shared(), parent)
{
}

TfrmLogin::TfrmLogin(Database &db, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_db(db)
{
    setObjectName(QStringLiteral("TfrmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    setModal(true);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblLogTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_pages = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_pages);
    // The order fixes the page indexes: login is 0 and set-up is 1, and isSettingUp() and
    // fillUserList() rely on these numbers.
    buildLoginPage();
    buildSetupPage();
}

void TfrmLogin::buildLoginPage()
{
    auto *page = new QWidget(m_pages);
    m_users = new QComboBox(page);
    m_users->setObjectName(QStringLiteral("LogUserList"));
    // With no operator chosen yet the list would look empty.
    m_users->setPlaceholderText(QStringLiteral("请选择登录用户"));
    m_password = passwordField(QStringLiteral("LogPwd"), page);
    m_userLabel = new QLabel(QStringLiteral("登录用户"), page);

    auto *form = new QFormLayout;
    form->addRow(m_userLabel, m_users);
    form->addRow(new QLabel(QStringLiteral("登录密码"), page), m_password);

    auto *login = button(QStringLiteral("登 录"), QStringLiteral("btnLogin"), page);
    auto *change = button(QStringLiteral("修改密码"), QStringLiteral("btnChangePwd"), page);
    auto *quit = button(QStringLiteral("退 出"), QStringLiteral("btnExit"), page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(login);
    buttons->addWidget(change);
    buttons->addWidget(quit);

    auto *v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addLayout(buttons);
    m_pages->addWidget(page);

    connect(login, &QPushButton::clicked, this, &TfrmLogin::logIn);
    // button() turns auto-default off, so without this line Enter in the password field would not
    // log in.
    connect(m_password, &QLineEdit::returnPressed, this, &TfrmLogin::logIn);
    connect(change, &QPushButton::clicked, this, &TfrmLogin::changePassword);
    // ExitProgram is 2, apart from QDialog's Rejected (0) and Accepted (1), so the caller of
    // exec() can tell leaving from a login.
    connect(quit, &QPushButton::clicked, this, [this] { done(ExitProgram); });
}

void TfrmLogin::buildSetupPage()
{
    auto *page = new QWidget(m_pages);
    auto *note = new QLabel(QStringLiteral("首次使用，请建立管理员账户"), page);
    m_firstName = new QLineEdit(page);
    m_firstName->setObjectName(QStringLiteral("FirstUserName"));
    m_firstPassword = passwordField(QStringLiteral("FirstPwd"), page);
    m_firstConfirm = passwordField(QStringLiteral("FirstPwdConfirm"), page);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("管理员名称"), m_firstName);
    form->addRow(QStringLiteral("登录密码"), m_firstPassword);
    form->addRow(QStringLiteral("确认密码"), m_firstConfirm);

    auto *create = button(QStringLiteral("创 建"), QStringLiteral("btnCreateOperator"), page);
    auto *quit = button(QStringLiteral("退 出"), QStringLiteral("btnSetupExit"), page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addWidget(quit);

    auto *v = new QVBoxLayout(page);
    v->addWidget(note);
    v->addLayout(form);
    v->addLayout(buttons);
    m_pages->addWidget(page);

    connect(create, &QPushButton::clicked, this, &TfrmLogin::createFirstOperator);
    connect(m_firstConfirm, &QLineEdit::returnPressed, this, &TfrmLogin::createFirstOperator);
    connect(quit, &QPushButton::clicked, this, [this] { done(ExitProgram); });
}

bool TfrmLogin::isSettingUp() const
{
    return m_pages->currentIndex() == 1;
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    fillUserList();
    m_title->setText(QStringLiteral("欢迎使用交换机管理系统用户登录"));
    centreOnScreen(this);
    QDialog::showEvent(event);
}

// QDialog sends both Escape and a window-system close request here. With an empty body the dialog
// stays visible, and QDialog then ignores the close event.
void TfrmLogin::reject()
{
    // No cancel: the window ends by a login or by "退 出".
}

// Picks the page and the focus from the stored operators. A failed read leaves the list empty and
// the page as it was, while a successful read without names opens the set-up page. The two cases
// are kept apart because a database error must not lead to a request for a new administrator.
void TfrmLogin::fillUserList()
{
    m_users->clear();
    const auto names = OperatorStore(m_db).names();
    if (!names) // the failure is in the error log; only "退 出" is left
        return;
    if (names->isEmpty()) {
        m_pages->setCurrentIndex(1);
        m_firstName->setFocus();
        return;
    }
    m_pages->setCurrentIndex(0);
    for (const QString &n : *names)
        m_users->addItem(n, n);
    // findData() gives -1 for a name that is not in the list. With operators A and B and a last
    // user C, index -1 shows the placeholder and the list gets the focus; with last user B the
    // index is 1 and the password field gets it.
    m_users->setCurrentIndex(m_users->findData(Settings().lastLogUser()));
    (m_users->currentIndex() < 0 ? static_cast<QWidget *>(m_users) : m_password)->setFocus();
}

// Checks the typed password of the chosen operator and, when it is right,
// makes that operator the logged-in one.
TfrmLogin::PasswordCheck TfrmLogin::checkPassword()
{
    if (!RequireSelection(m_users, m_userLabel->text()))
        return PasswordCheck::NoSelection;
    const QString name = m_users->currentText();
    const QString value = m_users->currentData().toString();
    QVariant laidian;
    const OperatorStore::Check check = OperatorStore(m_db).check(value, m_password->text(), &laidian);
    if (check == OperatorStore::Check::Failed) {
        // Not the operator's fault: the password could not be looked up.
        MsgError(QStringLiteral("数据库读取失败，无法核对密码！\n") + m_db.lastError());
        return PasswordCheck::Unreadable;
    }
    if (check != OperatorStore::Check::Ok) {
        MsgError(QStringLiteral("登录密码错误！"));
        m_password->setFocus();
        return PasswordCheck::Wrong;
    }
    // Reached only with a right password; the earlier returns leave LoginState and the remembered
    // user untouched. The remembered value is what fillUserList() preselects next time.
    LoginState::current().set(value, name, laidian);
    Settings().setLastLogUser(value);
    return PasswordCheck::Ok;
}

// checkPassword() has already reported a failure or recorded a success, so only closing the dialog
// is left. After a failure it stays open for another try.
void TfrmLogin::logIn()
{
    if (checkPassword() == PasswordCheck::Ok)
        accept();
}

// The current password is taken from the login page's field, not from the small dialog. The new
// one is asked for and compared first, so a cancel, an empty entry or a mismatch ends the method
// before the current password is checked.
void TfrmLogin::changePassword()
{
    QString newPassword, again;
    if (!askNewPassword(this, &newPassword, &again))
        return;
    if (newPassword.isEmpty()) {
        MsgWarning(QStringLiteral("对不起,密码不能为空"));
        return;
    }
    // A typing slip must not lock the operator out.
    if (again != newPassword) {
        MsgWarning(QStringLiteral("两次输入的新密码不一致，密码未修改"));
        return;
    }
    const PasswordCheck check = checkPassword();
    if (check != PasswordCheck::Ok) {
        // A missing selection and an unreadable database were reported on
        // their own; a wrong password also gets the change-password wording.
        if (check == PasswordCheck::Wrong)
            MsgError(QStringLiteral("对不起,原密码不正确"));
        return;
    }
    if (OperatorStore(m_db).setPassword(m_users->currentData().toString(), newPassword))
        MsgInfo(QStringLiteral("密码更改成功"));
    else
        MsgError(QStringLiteral("密码更改失败！"));
}

void TfrmLogin::createFirstOperator()
{
    // The name is trimmed before the test, so one made only of blanks counts as empty; the
    // password is taken as typed.
    const QString name = m_firstName->text().trimmed();
    if (name.isEmpty()) {
        MsgWarning(QStringLiteral("对不起,用户名不能为空"));
        m_firstName->setFocus();
        return;
    }
    if (m_firstPassword->text().isEmpty()) {
        MsgWarning(QStringLiteral("对不起,密码不能为空"));
        m_firstPassword->setFocus();
        return;
    }
    if (m_firstPassword->text() != m_firstConfirm->text()) {
        MsgWarning(QStringLiteral("两次输入的密码不一致"));
        m_firstConfirm->clear();
        m_firstConfirm->setFocus();
        return;
    }
    if (!addOrResetOperator(m_db, name, m_firstPassword->text())) {
        MsgError(QStringLiteral("管理员创建失败！"));
        return;
    }
    m_firstPassword->clear();
    m_firstConfirm->clear();
    // The database now holds a name, so the refill switches to the login page. It preselects the
    // last logged-in user, which is why the new operator is chosen after it. Creating the account
    // does not log in: the password still has to be typed.
    fillUserList();
    m_users->setCurrentIndex(m_users->findData(name));
    m_password->setFocus();
}

} // namespace pbx
