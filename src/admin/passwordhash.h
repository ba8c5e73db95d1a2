#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace pbx {

// Operator passwords are kept as libsodium Argon2 hash strings. Rows that an
// older database still holds in plain text are recognised by the missing
// "$argon2" prefix.

// The cost of new hashes; interactive limits unless changed (tests lower them
// to keep fast).
void setPasswordHashLimits(unsigned long long opsLimit, std::size_t memLimit);
void resetPasswordHashLimits();

// The hash string of password, or an empty string when hashing fails.
QString hashPassword(const QString &password);
bool isPasswordHash(const QString &stored);
// True when typed is the password stored: checked against the hash, or, for a
// plain row, compared exactly (case and blanks count).
bool passwordMatches(const QString &stored, const QString &typed);

// The hash of a random password made with the cost new hashes get now (made
// once, again when the cost changes). Matches no password anyone types.
QString dummyPasswordHash();
// A login's check that costs one hash whatever the row holds, so that its
// time does not tell whether the name exists: stored is the row's password,
// nullopt for a name nobody has (checked against dummyPasswordHash()). A plain
// row that does not match is checked against the dummy as well; one that
// matches gets its hash made, in *newHash. Safe on any thread.
bool checkLoginPassword(const std::optional<QString> &stored, const QString &typed, QString *newHash);

} // namespace pbx
