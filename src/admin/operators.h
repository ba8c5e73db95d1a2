#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace pbx {

class Database;

// The console's users: rows of table operator (name, password, laidian).
class OperatorStore
{
public:
    explicit OperatorStore(Database &db);

    // Names in the order the table returns them; nothing when the query fails
    // (which is not the same as an empty table).
    std::optional<QStringList> names() const;

    enum class Check { Ok, WrongPassword, Failed };
    // Checks password for the operator called name. A row still holding its
    // password in plain text is compared exactly and, when it matches, gets
    // the hash in its place. On Ok, *laidian receives the row's laidian value.
    // An unknown name is a wrong password.
    Check check(const QString &name, const QString &password, QVariant *laidian = nullptr) const;

    enum class Lookup { Found, Unknown, Failed };
    // The row of name as it is, nothing checked: its password column (hash or
    // plain text) into *stored, laidian into *laidian.
    Lookup find(const QString &name, QString *stored, QVariant *laidian = nullptr) const;
    // Puts a hash made elsewhere (checkLoginPassword) in place of the row's
    // password. False when no row was updated.
    bool storeHash(const QString &name, const QString &hash) const;

    // Stores the hash of newPassword for name. False when the password is
    // empty, hashing fails or no row was updated.
    bool setPassword(const QString &name, const QString &newPassword) const;

    // Creates the operator, or resets the password of an existing one. False
    // for an empty name or password, or a database failure.
    bool addOrReset(const QString &name, const QString &password) const;

private:
    Database &m_db;
};

// For "pbxconsole --add-operator NAME".
bool addOrResetOperator(Database &db, const QString &name, const QString &password);

} // namespace pbx
