/*
 * Makes and checks libsodium password hashes. The cost limits are shared between threads and
 * copied under a mutex for each new hash. A login enters through checkLoginPassword, which
 * verifies the row's hash, hashes a matching plain row, or spends the same effort on the dummy
 * hash.
 */
#include "passwordhash.h"

#include <QMutex>

#include <sodium.h>

namespace pbx {

namespace {
struct Limits {
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
};

// Callers must hold limitsMutex() while they use the returned reference.
Limits &limits()
{
    static Limits l;
    return l;
}

QMutex &limitsMutex()
{
    static QMutex m;
    return m;
}

// Returns a copy, so the lock is not held during the slow hashing.
Limits currentLimits()
{
    QMutexLocker lock(&limitsMutex());
    return limits();
}

bool sodiumReady()
{
    // sodium_init gives 0 at first, 1 when already initialised and -1 on failure. The result is
    // kept, so a failure lasts until the program ends.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

void setPasswordHashLimits(unsigned long long opsLimit, std::size_t memLimit)
{
    QMutexLocker lock(&limitsMutex());
    limits() = Limits { opsLimit, memLimit };
}

void resetPasswordHashLimits()
{
    QMutexLocker lock(&limitsMutex());
    limits() = Limits();
}

QString hashPassword(const QString &password)
{
    if (!sodiumReady())
        return QString();
    const QByteArray utf8 = password.toUtf8();
    const Limits l = currentLimits();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), l.ops, l.mem)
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
    // The hash string carries its own salt and cost, so older hashes still verify after the limits
    // change.
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size()))
        == 0;
}

QString dummyPasswordHash()
{
    static QMutex mutex;
    static Limits madeWith { 0, 0 };
    static QString hash;
    // Held while hashing, so simultaneous callers wait for one hash. limitsMutex() is taken inside
    // this lock, never the other way round.
    QMutexLocker lock(&mutex);
    const Limits l = currentLimits();
    if (hash.isEmpty() || l.ops != madeWith.ops || l.mem != madeWith.mem) {
        if (!sodiumReady())
            return QString();
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        const QByteArray password(reinterpret_cast<const char *>(random), sizeof random);
        hash = hashPassword(QString::fromLatin1(password.toBase64()));
        // If the limits change after l was read, the next call sees the difference and makes the
        // hash again.
        madeWith = l;
    }
    return hash;
}

bool checkLoginPassword(const std::optional<QString> &stored, const QString &typed, QString *newHash)
{
    if (stored && !isPasswordHash(*stored) && *stored == typed) {
        // May be empty when hashing fails; the login still succeeds and storeHash refuses the
        // empty text.
        const QString hash = hashPassword(typed);
        if (newHash)
            *newHash = hash;
        return true;
    }
    if (stored && isPasswordHash(*stored))
        return passwordMatches(*stored, typed);
    // No such operator, or a plain row that does not match: the same work,
    // and no.
    const QString dummy = dummyPasswordHash();
    if (!dummy.isEmpty())
        passwordMatches(dummy, typed);
    return false;
}

} // namespace pbx
