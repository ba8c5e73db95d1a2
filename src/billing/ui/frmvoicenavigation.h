#pragma once

#include <QDialog>
#include <QString>
#include <QVariantList>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QTimeEdit;

namespace pbx {

class Board;
class Database;

// The wake-up list (叫醒设置): enter a wake-up call for an extension, list
// the calls of a date range, optionally of one extension, and delete them.
class TfrmVoicenAvigation : public QDialog
{
    Q_OBJECT
public:
    TfrmVoicenAvigation(Database &db, const Board &board, QWidget *parent = nullptr);

    QLineEdit *edt1 = nullptr;       // extension number
    QTimeEdit *rzdtmpckr1 = nullptr; // wake-up time
    QDateEdit *rzdtmpckr2 = nullptr; // from date
    QDateEdit *rzdtmpckr3 = nullptr; // to date
    QPushButton *btnSet = nullptr;
    QPushButton *btnQuery = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnExit = nullptr;
    QTableView *grid = nullptr;
    QSqlQueryModel *model() const { return m_model; }

    void setWakeUp();   // 设置
    void query();       // 查询
    void deleteRange(); // 删除

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load(const QString &sql, const QVariantList &params = {});
    void showAll();
    QString extensionFilter(QVariantList &params) const;

    Database &m_db;
    const Board &m_board;
    // The list shown, read again when another desk changes wake-up calls.
    QString m_sql;
    QVariantList m_params;
    QSqlQueryModel *m_model = nullptr;
};

} // namespace pbx
