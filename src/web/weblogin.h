#pragma once

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QThreadPool>
#include <QVariant>

#include <functional>
#include <optional>

namespace pbx {

class Database;
class WebSessions;

// The password checks of web logins. The hash takes tens of milliseconds, so
// it runs on a thread of its own and the console's thread, which also answers
// the exchange, goes on meanwhile. One check at a time (one core and one
// hash's memory at most), the others wait their turn; the pause after wrong
// passwords is asked again when a login's turn comes, so that logins sent
// together count the failures before them.
class WebLogin : public QObject {
    Q_OBJECT
public:
    // Logins waiting or being checked, over all addresses and from one.
    static constexpr int MaxWaiting = 16;
    static constexpr int MaxWaitingPerAddress = 4;

    struct Verdict {
        enum Kind {
            Ok, // the session may open; laidian is the row's
            WrongPassword, // also for a name nobody has
            Paused, // too many failures; pauseLeft seconds to wait
            TooMany, // the address has MaxWaitingPerAddress logins waiting
            Busy, // MaxWaiting logins wait
            Failed, // the database did not answer
        } kind
            = Failed;
        int pauseLeft = 0;
        QVariant laidian;
    };
    using Done = std::function<void(const Verdict&)>;
    // The check on the other thread: as checkLoginPassword.
    using PasswordCheck
        = std::function<bool(const std::optional<QString>& stored, const QString& typed, QString* newHash)>;

    WebLogin(Database& db, WebSessions& sessions, QObject* parent = nullptr);
    // Waits for a check that is running; logins still waiting get no answer.
    ~WebLogin() override;

    // Checks name and password from address; done is called on this object's
    // thread, at once when the login is refused before any check.
    void check(const QString& name, const QString& password, const QString& address, Done done);
    int waiting() const { return m_queue.size() + (m_running ? 1 : 0); }

    // Tests put a check of their own in place of the hash.
    void setPasswordCheck(PasswordCheck check);

private:
    struct Attempt {
        QString name;
        QString password;
        QString address;
        Done done;
    };
    void startNext();
    void release(const QString& address);
    void finished(const Attempt& attempt, bool matches, const QString& newHash, const QVariant& laidian);

    Database& m_db;
    WebSessions& m_sessions;
    PasswordCheck m_check;
    QThreadPool m_pool;
    QQueue<Attempt> m_queue;
    QHash<QString, int> m_perAddress; // waiting or running, by address
    bool m_running = false;
};

} // namespace pbx
