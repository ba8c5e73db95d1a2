/*
 * Drives the login window through its own widgets against a temporary database, then checks the
 * message boxes raised, the stored operator row and the login state. No box opens on screen,
 * because initTestCase installs a presenter that appends each one to the shared list shown and
 * answers at once. That list and LoginState::current() outlive a test, so init() empties both
 * before every test function and data row. The new password dialog has to be answered while the
 * click that opened it is still running, so answerNewPassword comes before that click. Except in
 * firstAdministrator, the operators are stored before the window is built.
 */
#include "admin/operators.h"
#include "admin/passwordhash.h"
#include "admin/session.h"
#include "admin/ui/frmlogin.h"
#include "core/messages.h"
#include "core/settings.h"
#include "db/tempdb.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sodium.h>

using namespace pbx;

namespace {
// Tests compare the whole list or its size, so a surplus or repeated box fails a test just as a
// missing one does.
QStringList shown; // "kind:text" of every message box, in order

// The switch has no default label, so a compiler that checks enum switches can point out a new
// MsgKind without a case.
const char *kindName(MsgKind k)
{
    switch (k) {
    case MsgKind::Error:
        return "error";
    case MsgKind::Info:
        return "info";
    case MsgKind::Warning:
        return "warning";
    case MsgKind::YesNo:
        return "yesno";
    case MsgKind::NoYes:
        return "noyes";
    }
    return "";
}

// Marks a data row in which the dialog is cancelled. It is compared by value, so no row can use
// this text as a real second entry.
const QString Cancel = QStringLiteral("<cancel>");

// Searches all descendants for the exact caption, inner space included. isVisibleTo skips buttons
// in a hidden part of the window, yet does not depend on the window itself being on screen.
// Returns null when nothing matches.
QPushButton *buttonOf(QWidget *w, const QString &caption)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == caption && b->isVisibleTo(w))
            return b;
    return nullptr;
}

// A missing button is recorded as a failure but ends only this helper, so the calling test carries
// on with its next line. The click is delivered directly, and its handlers have finished when this
// returns.
void click(QWidget *w, const QString &caption)
{
    QPushButton *b = buttonOf(w, caption);
    QVERIFY2(b, qPrintable(caption));
    b->click();
}

// Answers the next "密码修改" box of w: the new password typed twice
// (cancelled when again is Cancel). Both fields must hide what is typed.
void answerNewPassword(QWidget *w, const QString &text, const QString &again)
{
    // The zero timer fires when events are next processed, which is inside the dialog's own loop
    // once the click has opened it. The texts are captured by copy because this function has
    // returned by then. With w as context the call is dropped if the window is destroyed first, as
    // can happen when no dialog opens.
    QTimer::singleShot(0, w, [w, text, again] {
        auto *d = w->findChild<QDialog *>("dlgNewPassword");
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("密码修改"));
        auto *first = d->findChild<QLineEdit *>("edtNewPwd");
        auto *second = d->findChild<QLineEdit *>("edtNewPwdAgain");
        QVERIFY(first && second);
        QCOMPARE(first->echoMode(), QLineEdit::Password);
        QCOMPARE(second->echoMode(), QLineEdit::Password);
        QStringList labels;
        for (QLabel *l : d->findChildren<QLabel *>())
            labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("请输入新密码")));
        QVERIFY(labels.contains(QStringLiteral("请再次输入新密码")));
        if (again == Cancel) {
            d->reject();
            return;
        }
        QTest::keyClicks(first, text);
        QTest::keyClicks(second, again);
        // Return in the second field submits the dialog from the keyboard, so both the accepted
        // and the refused entries take this path.
        QTest::keyClick(second, Qt::Key_Return);
    });
}

// Shows the window at once, since the tests check its visibility and send it keys. The two
// pointers belong to w and are null if the object names are not found. Tests declare TempDb before
// Window, so the window is destroyed before its database.
struct Window {
    explicit Window(Database &db)
        : w(db)
    {
        w.show();
        users = w.findChild<QComboBox *>("LogUserList");
        pwd = w.findChild<QLineEdit *>("LogPwd");
    }
    TfrmLogin w;
    QComboBox *users = nullptr;
    QLineEdit *pwd = nullptr;
};
} // namespace

class TestFrmLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The lowest cost libsodium accepts keeps the many hash operations quick while still
        // producing real hashes.
        setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        // Only a YesNo question is answered with Yes; every other kind, NoYes included, gets Ok.
        setMsgPresenter([](MsgKind kind, const QString &text, const QString &) {
            shown << QString::fromLatin1(kindName(kind)) + QLatin1Char(':') + text;
            return kind == MsgKind::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
    }
    void init()
    {
        shown.clear();
        LoginState::current().clear();
    }

    void windowLooksAsSpecified()
    {
        TempDb t;
        // One operator is enough to reach the login page. With an empty table the window starts in
        // set-up mode, as firstAdministrator checks.
        QVERIFY(addOrResetOperator(t.db(), "admin", "pw"));
        Window f(t.db());
        QCOMPARE(f.w.windowTitle(), QStringLiteral("用户登录"));
        QVERIFY(f.w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f.w.findChild<QLabel *>("lblLogTitle")->text(), QStringLiteral("欢迎使用交换机管理系统用户登录"));
        QVERIFY(f.users && f.pwd);
        QCOMPARE(f.pwd->echoMode(), QLineEdit::Password);
        for (const char *caption : { "登 录", "修改密码", "退 出" })
            QVERIFY2(buttonOf(&f.w, QString::fromUtf8(caption)), caption);
        QVERIFY(!f.w.isSettingUp());
    }

    // An empty messages list marks a row as a successful login, and logIn derives its other
    // expectations from that.
    void logIn_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QStringList>("messages");
        const QStringList none;
        const QStringList wrong { "error:登录密码错误！" };
        QTest::newRow("admin right") << "admin" << "pw" << false << none;
        QTest::newRow("enter in password field") << "admin" << "pw" << true << none;
        // The trailing space belongs to this password, so the same text without it is refused in a
        // later row.
        QTest::newRow("restricted operator") << "操作员" << "op 1 " << false << none;
        QTest::newRow("wrong") << "admin" << "pwx" << false << wrong;
        QTest::newRow("case counts") << "admin" << "PW" << false << wrong;
        QTest::newRow("trailing space missing") << "操作员" << "op 1" << false << wrong;
        // An empty password gets no message of its own; it is checked and reported like any other
        // wrong one.
        QTest::newRow("empty") << "admin" << "" << true << wrong;
    }
    void logIn()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(QStringList, messages);
        TempDb t;
        QVERIFY(addOrResetOperator(t.db(), "admin", "pw"));
        // Written past the store, so this password is plain text while admin's is hashed. The rows
        // of the table therefore log in against both kinds.
        QVERIFY(ExecSql("INSERT INTO \"operator\" (\"name\", \"password\", laidian) VALUES (?, ?, ?)",
                        { "操作员", "op 1 ", "L" }));
        Settings().setLastLogUser("admin");
        Window f(t.db());
        QCOMPARE(f.users->currentText(), QStringLiteral("admin")); // the last user is preselected
        QCOMPARE(f.users->count(), 2);

        f.users->setCurrentIndex(f.users->findText(user));
        f.pwd->setText(typed);
        if (byEnter)
            QTest::keyClick(f.pwd, Qt::Key_Return);
        else
            click(&f.w, "登 录");

        QCOMPARE(shown, messages);
        const bool ok = messages.isEmpty();
        QCOMPARE(f.w.isVisible(), !ok);
        // 0 is both the initial result of a QDialog and the value of Rejected, so only the
        // visibility check above shows that a failed login left the window open.
        QCOMPARE(f.w.result(), ok ? int(QDialog::Accepted) : 0);
        QCOMPARE(LoginState::current().isLoggedIn(), ok);
        // Only a successful login changes the remembered user. In "trailing space missing" the
        // other operator is selected and refused, and the setting still says admin.
        QCOMPARE(Settings().lastLogUser(), ok ? user : QStringLiteral("admin"));
        if (ok) {
            QCOMPARE(LoginState::current().operatorName(), user);
            QCOMPARE(LoginState::current().operatorNo(), user);
            QCOMPARE(LoginState::current().isRestricted(), user == QStringLiteral("操作员"));
        }
    }

    void plainRowIsHashedAtLogin()
    {
        TempDb t;
        // The doubled quote is SQL escaping, so the stored password is a'b. The quote also shows
        // that neither the check nor the rewriting of the row trips over such a character.
        QVERIFY(ExecSql("INSERT INTO \"operator\" (\"name\", \"password\", laidian) VALUES ('前台', 'a''b', 'x')"));
        Window f(t.db());
        f.users->setCurrentIndex(0);
        f.pwd->setText("a'b");
        click(&f.w, "登 录");
        QCOMPARE(f.w.result(), int(QDialog::Accepted));
        QCOMPARE(LoginState::current().laidian().toString(), QStringLiteral("x"));
        // The table holds one row, so the query needs no condition.
        QVERIFY(isPasswordHash(scalarOf("SELECT \"password\" FROM \"operator\"").toString()));
        // A new store accepts the same password, which shows that the hash was made from the text
        // typed and not from something altered on the way.
        QCOMPARE(OperatorStore(t.db()).check("前台", "a'b"), OperatorStore::Check::Ok);
    }

    void lastUserNoLongerThere()
    {
        TempDb t;
        QVERIFY(addOrResetOperator(t.db(), "admin", "pw"));
        // No operator has this name, so nothing is selected, rather than the first entry standing
        // in for it.
        Settings().setLastLogUser("ghost");
        Window f(t.db());
        QCOMPARE(f.users->currentIndex(), -1);
        // The list is not empty to the eye: it asks for a choice.
        QCOMPARE(f.users->count(), 1);
        QCOMPARE(f.users->placeholderText(), QStringLiteral("请选择登录用户"));
        // The password is admin's correct one, so the missing choice is the only reason left for
        // refusing the login.
        f.pwd->setText("pw");
        click(&f.w, "登 录");
        QCOMPARE(shown, QStringList { "warning:请选择【登录用户】" });
        QVERIFY(f.w.isVisible());
    }

    // A password that cannot be looked up is not called wrong.
    void databaseFailureAtLogin()
    {
        TempDb t;
        QVERIFY(addOrResetOperator(t.db(), "admin", "pw"));
        Window f(t.db());
        // The table goes only after the window has filled its list, so the failure strikes at the
        // password check and not at start-up.
        QVERIFY(ExecSql("DROP TABLE \"operator\""));
        f.users->setCurrentIndex(0);
        f.pwd->setText("pw");
        click(&f.w, "登 录");
        QCOMPARE(shown.size(), 1);
        // Only the beginning is fixed; the database's own reason follows on the next line and has
        // to name the table.
        QVERIFY2(shown[0].startsWith(QStringLiteral("error:数据库读取失败，无法核对密码！\n")), qPrintable(shown[0]));
        QVERIFY(shown[0].contains("operator"));
        QVERIFY(f.w.isVisible());
        QVERIFY(!LoginState::current().isLoggedIn());

        // Changing the password says the same once, not also that the old one was wrong.
        shown.clear();
        // The two entries match and are not empty, so the check of the old password is the only
        // step that can fail.
        answerNewPassword(&f.w, "new", "new");
        click(&f.w, "修改密码");
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("error:数据库读取失败，无法核对密码！\n")), qPrintable(shown[0]));
    }

    void exitEndsWithExitResult()
    {
        TempDb t;
        QVERIFY(addOrResetOperator(t.db(), "admin", "pw"));
        Window f(t.db());
        // A QDialog normally closes on Escape, so the window has to stay visible here.
        QTest::keyClick(&f.w, Qt::Key_Escape); // there is no cancel
        QVERIFY(f.w.isVisible());
        click(&f.w, "退 出");
        QVERIFY(!f.w.isVisible());
        // The separate result lets the caller tell leaving the program from a login or a plain
        // rejection.
        QCOMPARE(f.w.result(), int(TfrmLogin::ExitProgram));
        QVERIFY(!LoginState::current().isLoggedIn());
    }

    // validAfter is the password that must work at the end. It differs from "old" only in the row
    // where the change succeeds, and changePassword uses that difference to decide whether a login
    // is expected.
    void changePassword_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("validAfter");
        QTest::newRow("changed") << 0 << "old" << "new 2" << "new 2" << QStringList { "info:密码更改成功" }
                                 << "new 2";
        // The two entries are equal, so only the test for emptiness can refuse them. With "new"
        // and nothing, as two rows below, the complaint is about the difference instead.
        QTest::newRow("empty new password")
            << 0 << "old" << "" << "" << QStringList { "warning:对不起,密码不能为空" } << "old";
        QTest::newRow("second entry differs")
            << 0 << "old" << "new 2" << "new2" << QStringList { "warning:两次输入的新密码不一致，密码未修改" }
            << "old";
        QTest::newRow("second entry empty")
            << 0 << "old" << "new" << "" << QStringList { "warning:两次输入的新密码不一致，密码未修改" } << "old";
        QTest::newRow("cancelled") << 0 << "old" << "new" << Cancel << QStringList {} << "old";
        // Two boxes are expected in this order: the general one from checking the password, then
        // the one specific to the change.
        QTest::newRow("wrong old password") << 0 << "olD" << "new" << "new"
                                            << QStringList { "error:登录密码错误！", "error:对不起,原密码不正确" }
                                            << "old";
        QTest::newRow("no user chosen") << -1 << "old" << "new" << "new"
                                        << QStringList { "warning:请选择【登录用户】" } << "old";
    }
    void changePassword()
    {
        QFETCH(int, selected);
        QFETCH(QString, current);
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(QStringList, messages);
        QFETCH(QString, validAfter);
        TempDb t;
        QVERIFY(addOrResetOperator(t.db(), "admin", "old"));
        Window f(t.db());
        // An index of -1 clears the selection, which gives the row without a chosen user.
        f.users->setCurrentIndex(selected);
        f.pwd->setText(current);
        answerNewPassword(&f.w, newPassword, again);
        click(&f.w, "修改密码");

        QCOMPARE(shown, messages);
        QVERIFY(f.w.isVisible()); // the user logs in afterwards
        // Asks the database directly, so a window that reports success without storing the
        // password would fail here.
        QCOMPARE(OperatorStore(t.db()).check("admin", validAfter), OperatorStore::Check::Ok);
        // A successful change counts as a login without closing the window.
        QCOMPARE(LoginState::current().isLoggedIn(), validAfter != QStringLiteral("old"));
    }

    void failedPasswordUpdateIsReported()
    {
        TempDb t;
        QVERIFY(addOrResetOperator(t.db(), "admin", "old"));
        // The row is already hashed, so checking the old password writes nothing and the trigger
        // strikes only when the new one is stored.
        QVERIFY(ExecSql("CREATE TRIGGER keep_operator BEFORE UPDATE ON \"operator\""
                        " BEGIN SELECT RAISE(ABORT, 'read only'); END"));
        Window f(t.db());
        f.users->setCurrentIndex(0);
        f.pwd->setText("old");
        answerNewPassword(&f.w, "new", "new");
        click(&f.w, "修改密码");
        QCOMPARE(shown, QStringList { "error:密码更改失败！" });
        QCOMPARE(OperatorStore(t.db()).check("admin", "old"), OperatorStore::Check::Ok);
    }

    void firstAdministrator()
    {
        TempDb t;
        Window f(t.db());
        QVERIFY(f.w.isSettingUp());
        auto *name = f.w.findChild<QLineEdit *>("FirstUserName");
        auto *pwd = f.w.findChild<QLineEdit *>("FirstPwd");
        auto *confirm = f.w.findChild<QLineEdit *>("FirstPwdConfirm");
        QVERIFY(name && pwd && confirm);

        // Each click gets one check further: no name, then a name without a password, then k1
        // against k2. The messages must come in that order, and none of the attempts may store a
        // row.
        click(&f.w, "创 建");
        name->setText("经理");
        click(&f.w, "创 建");
        pwd->setText("k1");
        confirm->setText("k2");
        click(&f.w, "创 建");
        QCOMPARE(shown, (QStringList { "warning:对不起,用户名不能为空", "warning:对不起,密码不能为空",
                                       "warning:两次输入的密码不一致" }));
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM \"operator\"").toInt(), 0);

        shown.clear();
        confirm->setText("k1");
        // Return in the last field does the same as the button.
        QTest::keyClick(confirm, Qt::Key_Return);
        QVERIFY(shown.isEmpty());
        QVERIFY(!f.w.isSettingUp());
        QVERIFY(isPasswordHash(scalarOf("SELECT \"password\" FROM \"operator\" WHERE \"name\" = '经理'").toString()));
        // The same window has turned into the login with the new operator selected, so the pointer
        // taken at construction is still valid.
        QCOMPARE(f.users->currentText(), QStringLiteral("经理"));

        // Creating the administrator is not a login; the password has to be entered again.
        f.pwd->setText("k1");
        click(&f.w, "登 录");
        QCOMPARE(f.w.result(), int(QDialog::Accepted));
        QCOMPARE(LoginState::current().operatorName(), QStringLiteral("经理"));
    }
};

QTEST_MAIN(TestFrmLogin)
#include "test_frmlogin.moc"
