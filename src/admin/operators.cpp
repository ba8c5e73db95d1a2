/*
 * Reads, checks and changes the operators' logins in the "operator" table. Passwords are written
 * only as hashes, and a row still in plain text is converted at its first successful login.
 * setPassword serves that conversion as well as addOrReset.
 */
#include "operators.h"

#include "admin/passwordhash.h"
#include "db/database.h"

namespace pbx {

OperatorStore::OperatorStore(Database &db)
    : m_db(db)
{
}

std::optional<QStringList> OperatorStore::names() const
{
    auto q = m_db.query(QStringLiteral("SELECT \"name\" FROM \"operator\""));
    // No value means the query failed; an empty list means there are no operators.
    if (!q)
        return std::nullopt;
    QStringList out;
    while (q->next())
        out << q->value(0).toString();
    return out;
}

OperatorStore::Check OperatorStore::check(const QString &name, const QString &password, QVariant *laidian) const
{
    auto q = m_db.query(QStringLiteral("SELECT \"password\", laidian FROM \"operator\" WHERE \"name\" = ?"), { name });
    if (!q)
        return Check::Failed;
    // An unknown name gives the same answer as a wrong password.
    if (!q->next())
        return Check::WrongPassword;
    const QString stored = q->value(0).toString();
    const QVariant rowLaidian = q->value(1);
    // Ends the SELECT before setPassword may update the same row; both values were copied out
    // above.
    q.reset();
    if (!passwordMatches(stored, password))
        return Check::WrongPassword;

    // An imported row still in plain text: keep the hash from now on. A failed
    // update is logged and the login still stands.
    if (!isPasswordHash(stored))
        setPassword(name, password);
    // Written only on success, so the caller's variable is untouched otherwise.
    if (laidian)
        *laidian = rowLaidian;
    return Check::Ok;
}

bool OperatorStore::setPassword(const QString &name, const QString &newPassword) const
{
    if (newPassword.isEmpty())
        return false;
    const QString hash = hashPassword(newPassword);
    // An empty hash means hashing failed and must not be stored.
    if (hash.isEmpty())
        return false;
    auto q = m_db.query(QStringLiteral("UPDATE \"operator\" SET \"password\" = ? WHERE \"name\" = ?"), { hash, name });
    // An UPDATE that matches no row succeeds in SQL, so the row count is what reveals an unknown
    // name.
    return q && q->numRowsAffected() > 0;
}

bool OperatorStore::addOrReset(const QString &name, const QString &password) const
{
    if (name.trimmed().isEmpty() || password.isEmpty())
        return false;
    const QVariant exists = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"operator\" WHERE \"name\" = ?"), { name });
    // An invalid value is a failed query, not a count of 0; going on could insert a name that
    // already exists.
    if (!exists.isValid())
        return false;
    if (exists.toInt() > 0)
        return setPassword(name, password);
    const QString hash = hashPassword(password);
    return !hash.isEmpty()
        && m_db.exec(QStringLiteral("INSERT INTO \"operator\" (\"name\", \"password\") VALUES (?, ?)"), { name, hash });
}

bool addOrResetOperator(Database &db, const QString &name, const QString &password)
{
    return OperatorStore(db).addOrReset(name, password);
}

} // namespace pbx
