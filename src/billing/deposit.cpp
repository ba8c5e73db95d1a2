#include "billing/deposit.h"

#include "billing/levelcommand.h"
#include "billing/money.h"
#include "db/database.h"

namespace pbx {

Deposit::Deposit(Database &db, Sender sender)
    : m_db(db)
    , m_send(std::move(sender))
{
}

void Deposit::YaJin(const QString &calling)
{
    // yonghu knows the party as a number ("005" is extension 5); a party
    // that is not a number has no row.
    bool isNumber = false;
    const qlonglong number = calling.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return;
    auto row = m_db.query(QStringLiteral("select part, limitmoney from yonghu where usernumber=?"), { number });
    if (!row || !row->next())
        return;
    const int part = row->value(0).toInt();
    const Money limit = moneyFromValue(row->value(1));
    if (limit <= 0)
        return;
    // Integer ten-thousandths: 0.7 + 0.1 reaches a limit of 0.8, which a sum
    // of binary fractions would miss. The (calling, totalfee) index answers
    // it without visiting the records.
    auto sum = m_db.query(QStringLiteral("select sum(cast(round(totalfee*10000) as integer)) from huadan where calling=?"),
                          { calling });
    if (!sum || !sum->next())
        return;
    const Money spent = sum->value(0).toLongLong();
    if (spent < limit)
        return;
    m_send(levelCommand(calling, QLatin1Char('0')));
    m_db.exec(QStringLiteral("update yonghu set \"level\"=0 where part=?"), { part });
}

} // namespace pbx
