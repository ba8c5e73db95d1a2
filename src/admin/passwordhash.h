#pragma once

#include <QString>

#include <cstddef>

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

} // namespace pbx
