#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>

namespace pbx {

// Who is logged in through the web pages and the API: one session per
// successful login, found by the random token of its cookie, with a second
// random token the pages send back with every change (X-CSRF-Token). Also
// the pause after repeated wrong passwords, counted per name and address.
class WebSessions {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int MaxFailures = 5;
    static constexpr int PauseSeconds = 30;
    // Failures from one address over every name before it pauses as a
    // whole: each check costs the console's thread the password hash's time.
    static constexpr int MaxAddressFailures = 20;
    // A session unused this long is over.
    static constexpr int IdleMinutes = 8 * 60;
    static constexpr int MaxSessions = 256;

    struct Session {
        QByteArray token;
        QByteArray csrf;
        QString operatorName;
        bool restricted = false;
        Clock::time_point lastUsed;
    };

    // The time source; tests move it on instead of waiting.
    void setNow(std::function<Clock::time_point()> now) { m_now = std::move(now); }

    // A new session for the operator; its token goes into the cookie.
    const Session& open(const QString& operatorName);
    // The session of the token, touched; null when unknown or over.
    const Session* find(const QByteArray& token);
    void close(const QByteArray& token);
    int count() const { return m_sessions.size(); }

    // Seconds the name may not log in from the address (that name failed
    // MaxFailures times there, or the address MaxAddressFailures times over
    // all names); 0 when it may.
    int pauseLeft(const QString& name, const QString& address);
    void loginFailed(const QString& name, const QString& address);
    void loginSucceeded(const QString& name, const QString& address);

    // Equal tokens, compared in constant time.
    static bool sameToken(const QByteArray& a, const QByteArray& b);
    // 32 random bytes from the system's generator, base64url.
    static QByteArray randomToken();

private:
    struct Failures {
        int count = 0;
        Clock::time_point until; // the pause's end once count reached MaxFailures
        Clock::time_point last;
    };
    Clock::time_point now() const { return m_now ? m_now() : Clock::now(); }
    static QString failureKey(const QString& name, const QString& address);
    int pauseLeft(const QString& key, int limit);
    void failed(const QString& key, int limit);
    void dropStale();

    QHash<QByteArray, Session> m_sessions;
    QHash<QString, Failures> m_failures;
    std::function<Clock::time_point()> m_now;
};

} // namespace pbx
