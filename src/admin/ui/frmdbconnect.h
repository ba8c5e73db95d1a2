#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pbx {

// "连接服务器": shown when start-up could not open the database. It collects
// server, database, user and password and connects the console's shared
// connection through the backend they name (an empty server: the embedded
// switch.mdb), creates a server database from the script "dbsql.bpl", or
// restores one with the restore wizard. exec() returns Accepted once
// connected.
class TfrmDbConnect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDbConnect(QWidget *parent = nullptr);

    // "连 接": true when connected (the window is then accepted).
    bool connectDatabase();
    // "创建数据库".
    void createDatabase();
    // "还原数据库".
    void restoreDatabase();

    // Why start-up could not connect with the saved settings, shown above
    // the fields; empty hides the line.
    void setStartupFailure(const QString &why);
    // The reason of the last failed "连 接" (where and the driver's text).
    QString lastFailure() const { return m_lastFailure; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool checkFields();
    void fillFromSettings();

    QLabel *m_startupFailure;
    QLabel *m_dbNameLabel;
    QLabel *m_userLabel;
    QLineEdit *m_server;
    QComboBox *m_dbName;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_connect;
    QString m_lastFailure;
};

} // namespace pbx
