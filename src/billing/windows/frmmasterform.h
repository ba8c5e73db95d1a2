#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSqlQueryModel;
class QTableView;

namespace pbx {

struct Customer;

// The customer window "会员模块": brings up a customer card by phone number
// (on every change of the phone field) or by name, saves, replaces and
// deletes cards, lists them all and exports the list. Opened modally with the
// last caller's number, or an empty one from the toolbar.
class TfrmMasterForm : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMasterForm(const QString &phone = QString(), QWidget *parent = nullptr);

    QSqlQueryModel *model() const { return m_model; }

public slots:
    void findByName();
    void save();
    void modify();
    void remove();
    void refresh();
    void exportGrid();

private:
    void phoneChanged(const QString &phone);
    // Another desk changed customer cards: the list is read again.
    void otherDeskChanged(int what);
    void fill(const Customer &c);
    void clearCard();
    Customer card() const;

    // True while the fields hold a card that a lookup brought up, so a phone
    // that finds nothing clears them instead of leaving that customer's data
    // under another number.
    bool m_showsLookup = false;
    // The list has been read (刷新): it follows other desks' changes.
    bool m_listed = false;

    QLineEdit *m_name;
    QComboBox *m_sex;
    QLineEdit *m_company;
    QLineEdit *m_address;
    QLineEdit *m_fax;
    QLineEdit *m_phone;
    QLineEdit *m_home;
    QLineEdit *m_memo;
    QLineEdit *m_memberNo;
    QLineEdit *m_likes;
    QDateEdit *m_birthday;
    QLineEdit *m_dislikes;
    QComboBox *m_memberType;
    QSqlQueryModel *m_model;
    QTableView *m_grid;
    QLabel *m_count;
};

} // namespace pbx
