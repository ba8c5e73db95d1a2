/*
 * Keeps web sessions and failed-login counts in two in-memory hashes, so both are gone after a
 * restart. A session is stored under its own token: open() creates it, find() renews its idle time
 * with each request that names it, and close() drops it. Failures are counted separately, and
 * nothing here refuses a login by itself: the caller has to ask pauseLeft() first and report the
 * outcome with loginFailed() or loginSucceeded().
 */
#include "web/websessions.h"

#include "admin/session.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace pbx {

namespace {
constexpr int MaxFailureEntries = 4096;
} // namespace

QByteArray WebSessions::randomToken()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // The 32 bytes become 43 characters once the closing "=" is dropped.
    return QByteArray(reinterpret_cast<const char*>(words.data()), int(sizeof(words)))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool WebSessions::sameToken(const QByteArray& a, const QByteArray& b)
{
    // Two empty tokens don't match either, so an absent token is never equal to another absent
    // one.
    if (a.isEmpty() || a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

void WebSessions::dropStale()
{
    const Clock::time_point t = now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (t - it->lastUsed > std::chrono::minutes(IdleMinutes))
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

const WebSessions::Session& WebSessions::open(const QString& operatorName)
{
    dropStale();
    // Stale sessions went first, so one still in use is dropped only when 256 remain.
    if (m_sessions.size() >= MaxSessions) {
        // The longest unused one makes room.
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(),
            [](const Session& a, const Session& b) { return a.lastUsed < b.lastUsed; });
        m_sessions.erase(oldest);
    }
    Session s;
    s.token = randomToken();
    s.csrf = randomToken();
    s.operatorName = operatorName;
    s.restricted = operatorName == LoginState::restrictedName();
    s.lastUsed = now();
    // The reference points into the hash; don't keep it past the next call that changes
    // m_sessions.
    return *m_sessions.insert(s.token, s);
}

const WebSessions::Session* WebSessions::find(const QByteArray& token)
{
    if (token.isEmpty())
        return nullptr;
    auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return nullptr;
    const Clock::time_point t = now();
    if (t - it->lastUsed > std::chrono::minutes(IdleMinutes)) {
        // dropStale() runs only in open(), so an expired session must also be caught here.
        m_sessions.erase(it);
        return nullptr;
    }
    it->lastUsed = t;
    return &*it;
}

void WebSessions::close(const QByteArray& token)
{
    m_sessions.remove(token);
}

QString WebSessions::failureKey(const QString& name, const QString& address)
{
    // The null character keeps "ab" + "c" apart from "a" + "bc".
    return name + QChar(0) + address;
}

int WebSessions::pauseLeft(const QString& key, int limit)
{
    const auto it = m_failures.constFind(key);
    if (it == m_failures.constEnd() || it->count < limit)
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->until - now()).count();
    if (left <= 0) {
        m_failures.remove(key);
        return 0;
    }
    // Rounds up, so 1 ms left is reported as 1 second and not as 0, which means no pause.
    return int((left + 999) / 1000);
}

int WebSessions::pauseLeft(const QString& name, const QString& address)
{
    // The address's own count has an empty name, which no operator has.
    return qMax(pauseLeft(failureKey(name, address), MaxFailures),
        pauseLeft(failureKey(QString(), address), MaxAddressFailures));
}

void WebSessions::failed(const QString& key, int limit)
{
    const Clock::time_point t = now();
    if (m_failures.size() >= MaxFailureEntries) {
        // Entries nobody added to for a pause's length go first.
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            if (t - it->last > std::chrono::seconds(PauseSeconds) && t >= it->until)
                it = m_failures.erase(it);
            else
                ++it;
        }
        if (m_failures.size() >= MaxFailureEntries)
            m_failures.erase(m_failures.begin());
    }
    Failures& f = m_failures[key];
    // A pause that is over starts the count again.
    if (f.count >= limit && t >= f.until)
        f.count = 0;
    ++f.count;
    f.last = t;
    // A failure reported during a pause extends it: the fifth at second 0 pauses until 30, a sixth
    // at second 10 until 40.
    if (f.count >= limit)
        f.until = t + std::chrono::seconds(PauseSeconds);
}

void WebSessions::loginFailed(const QString& name, const QString& address)
{
    failed(failureKey(name, address), MaxFailures);
    failed(failureKey(QString(), address), MaxAddressFailures);
}

void WebSessions::loginSucceeded(const QString& name, const QString& address)
{
    // The address's own count stays, so one good login doesn't wipe out failures under other
    // names.
    m_failures.remove(failureKey(name, address));
}

} // namespace pbx
