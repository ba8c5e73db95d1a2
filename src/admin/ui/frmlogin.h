#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace pbx {

class Database;

// The login window: choose an operator, type the password, log in; or change
// the chosen operator's password. With no operator in the database it first
// asks for the administrator's name and password and creates that operator.
//
// exec() returns QDialog::Accepted once someone logged in (LoginState then
// says who) or ExitProgram when "退 出" was pressed; there is no cancel.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    enum Outcome { ExitProgram = 2 };

    explicit TfrmLogin(Database &db, QWidget *parent = nullptr);
    explicit TfrmLogin(QWidget *parent = nullptr);

    // True while the window asks for the first administrator.
    bool isSettingUp() const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void buildLoginPage();
    void buildSetupPage();
    void fillUserList();
    enum class PasswordCheck { NoSelection, Unreadable, Wrong, Ok };
    PasswordCheck checkPassword();
    void logIn();
    void changePassword();
    void createFirstOperator();

    Database &m_db;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_userLabel = nullptr;
    QComboBox *m_users = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_firstPassword = nullptr;
    QLineEdit *m_firstConfirm = nullptr;
};

} // namespace pbx
