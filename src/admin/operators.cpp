/*
 * Reads and writes operator rows through a Database held by reference, which must outlive the
 * store. A password check fetches the row with find, compares it with the passwordhash functions
 * and may write a hash back. Password changes end in storeHash, the one UPDATE here, while
 * addOrReset inserts a row when the name is new.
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
    if (!q)
        return std::nullopt;
    QStringList out;
    while (q->next())
        out << q->value(0).toString();
    return out;
}

OperatorStore::Lookup OperatorStore::find(const QString &name, QString *stored, QVariant *laidian) const
{
    auto q = m_db.query(QStringLiteral("SELECT \"password\", laidian FROM \"operator\" WHERE \"name\" = ?"), { name });
    if (!q)
        return Lookup::Failed;
    // On Unknown, as on Failed, *stored and *laidian keep what the caller had in them.
    if (!q->next())
        return Lookup::Unknown;
    if (stored)
        *stored = q->value(0).toString();
    if (laidian)
        *laidian = q->value(1);
    return Lookup::Found;
}

OperatorStore::Check OperatorStore::check(const QString &name, const QString &password, QVariant *laidian) const
{
    QString stored;
    QVariant rowLaidian;
    switch (find(name, &stored, &rowLaidian)) {
    case Lookup::Failed:
        return Check::Failed;
    case Lookup::Unknown:
        return Check::WrongPassword;
    case Lookup::Found:
        break;
    }
    if (!passwordMatches(stored, password))
        return Check::WrongPassword;

    // An imported row still in plain text: keep the hash from now on. A failed
    // update is logged and the login still stands.
    if (!isPasswordHash(stored))
        setPassword(name, password);
    // Handed out only after the password matched; any other outcome leaves the caller's value
    // alone.
    if (laidian)
        *laidian = rowLaidian;
    return Check::Ok;
}

bool OperatorStore::storeHash(const QString &name, const QString &hash) const
{
    // This also stops the empty string hashPassword returns on failure, so a failed hash cannot
    // blank the password column.
    if (!isPasswordHash(hash))
        return false;
    auto q = m_db.query(QStringLiteral("UPDATE \"operator\" SET \"password\" = ? WHERE \"name\" = ?"), { hash, name });
    // An UPDATE for a name without a row succeeds but affects 0 rows, which counts as failure
    // here.
    return q && q->numRowsAffected() > 0;
}

bool OperatorStore::setPassword(const QString &name, const QString &newPassword) const
{
    if (newPassword.isEmpty())
        return false;
    return storeHash(name, hashPassword(newPassword));
}

bool OperatorStore::addOrReset(const QString &name, const QString &password) const
{
    // Trimming serves this test only: " anna " is stored and looked up with its blanks.
    if (name.trimmed().isEmpty() || password.isEmpty())
        return false;
    const QVariant exists = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"operator\" WHERE \"name\" = ?"), { name });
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
