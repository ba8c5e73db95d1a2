/*
 * Reads and writes customer cards in table info through the shared database. Lookups go through
 * findBy, while save and replace share one INSERT statement and its value list, so a stored card
 * has the same layout either way. A change is a delete and an insert inside one transaction.
 */
#include "billing/windows/customerrecords.h"

#include "core/errorlog.h"
#include "db/services.h"

namespace pbx::CustomerRecords {

namespace {

// The column name is pasted into the statement, as a name cannot be a bound value, so callers must
// pass a fixed column name; the value itself is bound.
std::optional<Customer> findBy(const QString &column, const QString &value)
{
    auto q = Database::shared().query(
        QStringLiteral("SELECT \"name\", dh, kouwei, bz, address, home, company, fax, bz3, khid, sex, birthday "
                       "FROM info WHERE %1 = ? LIMIT 1")
            .arg(column),
        { value });
    if (!q || !q->next())
        return std::nullopt;
    Customer c;
    // The indexes follow the SELECT list above and must move with it.
    c.name = q->value(0).toString();
    c.phone = q->value(1).toString();
    c.likes = q->value(2).toString();
    c.memo = q->value(3).toString();
    c.address = q->value(4).toString();
    c.home = q->value(5).toString();
    c.company = q->value(6).toString();
    c.fax = q->value(7).toString();
    c.dislikes = q->value(8).toString();
    c.memberNo = q->value(9).toString();
    c.sex = q->value(10).toString();
    c.birthday = q->value(11).toString();
    return c;
}

// The sixteen columns and the list in insertValues match by position alone; a column added here
// needs its value at the same place there.
const QString kInsert = QStringLiteral(
    "INSERT INTO info (\"name\", sex, company, bumen, zw, address, fax, dh, sj, home, rq, bz, khid, kouwei, "
    "birthday, bz3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

QVariantList insertValues(const Customer &c, const QDate &today)
{
    return { c.name, c.sex, c.company.trimmed(), QStringLiteral("办公室"), QStringLiteral("经理"), c.address,
             c.fax, c.phone, QStringLiteral("1"), c.home, today.toString(QStringLiteral("yyyy-MM-dd")), c.memo,
             c.memberNo, c.likes, c.birthday, c.dislikes };
}

} // namespace

std::optional<Customer> findByPhone(const QString &phone)
{
    return findBy(QStringLiteral("dh"), phone);
}

std::optional<Customer> findByName(const QString &name)
{
    return findBy(QStringLiteral("\"name\""), name);
}

bool save(const Customer &customer, const QDate &today)
{
    return ExecSql(kInsert, insertValues(customer, today));
}

bool replace(const Customer &customer, const QDate &today)
{
    Database &db = Database::shared();
    if (!db.transaction()) {
        WriteErrorLog(db.lastError());
        return false;
    }
    if (ExecSql(QStringLiteral("DELETE FROM info WHERE dh = ?"), { customer.phone })
        && ExecSql(kInsert, insertValues(customer, today))) {
        // A failed commit is logged and then falls through to the same rollback as a failed
        // statement.
        if (db.commit())
            return true;
        WriteErrorLog(db.lastError());
    }
    db.rollback();
    return false;
}

bool remove(const QString &phone)
{
    return ExecSql(QStringLiteral("DELETE FROM info WHERE dh = ?"), { phone });
}

QString listSql()
{
    return QStringLiteral("SELECT \"name\", sex, dh, fax, kouwei, company, address, bz FROM info");
}

} // namespace pbx::CustomerRecords
