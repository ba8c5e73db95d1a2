#pragma once

#include "admin/dbrestore.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace pbx {

// The restore wizard: eight pages walked with "上一步" / "下一步", each page
// checked before it is left; arriving on the seventh page restores the chosen
// backup (the embedded database from switchbak.mdb, after a question, or a
// new server database from a pg_dump archive, with a progress window that
// can cancel it) and shows the steps; "下一步" then leads to the last page.
// exec() returns Accepted after a restore and "完  成"; the connection
// window then reads the four values below.
class TfrmDBRestoreWizard : public QDialog
{
    Q_OBJECT
public:
    enum Page { Notes, Server, Name, Login, DataFolder, BackupFile, Progress, Finished, PageCount };

    explicit TfrmDBRestoreWizard(QWidget *parent = nullptr);

    QString serverIp() const;
    QString newDbName() const;
    QString userId() const;
    QString userPass() const;
    RestoreRequest request() const;
    // Starts from what the connection window holds: server, database name
    // (when it is a server database's name), user and password.
    void setConnection(const QString &server, const QString &database, const QString &user,
                       const QString &password);

    int page() const;
    // "下一步" / "完  成", "上一步" and "取  消".
    void next();
    void back();

protected:
    void reject() override;

private:
    QWidget *addPage(const QString &caption, const QString &title);
    void buildPages();
    void updateButtons();
    void goTo(int page);
    bool checkPage();
    void runRestore();
    RestoreResult restoreOnServer(const RestoreRequest &request);
    QString dataPlaceText() const;
    void browseFile();
    void log(const QString &line);

    QStackedWidget *m_pages;
    QLineEdit *m_serverIp;
    QLineEdit *m_newDbName;
    QLineEdit *m_userId;
    QLineEdit *m_userPass;
    QLabel *m_dataNote;
    bool m_restored = false;
    QLineEdit *m_filePath;
    QPlainTextEdit *m_progress;
    QPushButton *m_back;
    QPushButton *m_next;
    QPushButton *m_cancel;
};

} // namespace pbx
