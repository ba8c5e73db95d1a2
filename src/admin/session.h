#pragma once

#include <QString>
#include <QVariant>

namespace pbx {

// Who is logged in, for the program's life; a successful login replaces it.
// The main window and the call-record window read it to hold back the
// restricted operator.
class LoginState
{
public:
    static LoginState &current();

    // The name "操作员" is the restricted operator.
    static QString restrictedName();

    // operatorNo is the user list item's value (the key of module rights and of
    // the last-user setting), operatorName the item's text; both are the
    // operator's Name. laidian is the row's laidian column.
    void set(const QString &operatorNo, const QString &operatorName, const QVariant &laidian);
    void clear();

    bool isLoggedIn() const { return !m_operatorName.isEmpty(); }
    QString operatorNo() const { return m_operatorNo; }
    QString operatorName() const { return m_operatorName; }
    QVariant laidian() const { return m_laidian; }
    bool isRestricted() const { return m_operatorName == restrictedName(); }

private:
    QString m_operatorNo;
    QString m_operatorName;
    QVariant m_laidian;
};

} // namespace pbx
