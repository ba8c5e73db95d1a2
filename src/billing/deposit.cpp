#include "billing/deposit.h"

#include "billing/levelcommand.h"
#include "billing/money.h"
#include "billing/recordstore.h"
#include "db/database.h"

namespace pbx {

Deposit::Deposit(Database &db, Sender sender, RecordStore *store)
    : m_db(db)
    , m_send(std::move(sender))
    , m_store(store)
{
}

void Deposit::recordAdded(const QString &calling, qint64 total)
{
    const auto it = m_spent.find(calling);
    if (it != m_spent.end())
        *it += total;
}

qint64 Deposit::spentBy(const QString &calling)
{
    // Kept sums hold only while every record of the party is in the
    // database or on its way there in order.
    if (m_changes != huadanChanges() || (m_store && m_store->failing())) {
        m_spent.clear();
        m_changes = huadanChanges();
    }
    const auto it = m_spent.constFind(calling);
    if (it != m_spent.constEnd())
        return *it;
    // The database keeps every party's sum as records come and go.
    QSqlQuery *sum = m_db.cached(QStringLiteral("select spent from huadan_spent where calling=?"), { calling });
    if (!sum)
        return -1;
    const qint64 spent = sum->next() ? sum->value(0).toLongLong() : 0;
    sum->finish();
    // On a database server other desks settle and store records too, which
    // this console does not see: there the sum is read every time.
    if ((!m_store || !m_store->failing()) && m_db.isSqlite())
        m_spent.insert(calling, spent);
    return spent;
}

void Deposit::YaJin(const QString &calling)
{
    // yonghu knows the party as a number ("005" is extension 5); a party
    // that is not a number has no row.
    bool isNumber = false;
    const qlonglong number = calling.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return;
    // Both statements run for every record: prepared once.
    QSqlQuery *row = m_db.cached(QStringLiteral("select part, limitmoney from yonghu where usernumber=?"), { number });
    if (!row)
        return;
    if (!row->next()) {
        row->finish();
        return;
    }
    const int part = row->value(0).toInt();
    const Money limit = moneyFromValue(row->value(1));
    row->finish();
    if (limit <= 0)
        return;
    // Integer ten-thousandths: 0.7 + 0.1 reaches a limit of 0.8, which a sum
    // of binary fractions would miss.
    const Money spent = spentBy(calling);
    if (spent < 0 || spent < limit)
        return;
    m_send(levelCommand(calling, QLatin1Char('0')));
    const QString update = QStringLiteral("update yonghu set \"level\"=0 where part=?");
    if (m_store)
        m_store->write(RecordStore::Kind::Other, update, { part });
    else
        m_db.exec(update, { part });
}

} // namespace pbx
