/*
 * Turns operator passwords into libsodium hash strings and checks typed ones against them. New
 * hashes take their cost from one shared Limits object, while a check reads cost and salt out of
 * the stored string, so changing the limits leaves older hashes valid. Both paths initialise
 * libsodium first and treat its failure as no hash or no match.
 */
#include "passwordhash.h"

#include <sodium.h>

namespace pbx {

namespace {
struct Limits {
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
};

Limits &limits()
{
    static Limits l;
    return l;
}

bool sodiumReady()
{
    // sodium_init returns 0 the first time and 1 when already initialised; only -1 is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

void setPasswordHashLimits(unsigned long long opsLimit, std::size_t memLimit)
{
    limits() = Limits { opsLimit, memLimit };
}

void resetPasswordHashLimits()
{
    limits() = Limits();
}

QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        return QString();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), limits().ops,
                          limits().mem)
        != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool passwordMatches(const QString &stored, const QString &typed)
{
    if (!isPasswordHash(stored))
        return stored == typed;
    if (!sodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size()))
        == 0;
}

} // namespace pbx
