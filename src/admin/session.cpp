/*
 * Keeps the one login record of the process; set overwrites all three fields together and clear
 * assigns an empty state over them.
 */
#include "session.h"

namespace pbx {

LoginState &LoginState::current()
{
    static LoginState state;
    return state;
}

QString LoginState::restrictedName()
{
    return QStringLiteral("操作员");
}

void LoginState::set(const QString &operatorNo, const QString &operatorName, const QVariant &laidian)
{
    m_operatorNo = operatorNo;
    m_operatorName = operatorName;
    m_laidian = laidian;
}

void LoginState::clear()
{
    *this = LoginState();
}

} // namespace pbx
