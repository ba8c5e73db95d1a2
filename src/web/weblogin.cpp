#include "web/weblogin.h"

#include "admin/operators.h"
#include "admin/passwordhash.h"
#include "core/errorlog.h"
#include "web/websessions.h"

#include <QMetaObject>

namespace pbx {

WebLogin::WebLogin(Database& db, WebSessions& sessions, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_sessions(sessions)
    , m_check(checkLoginPassword)
{
    m_pool.setMaxThreadCount(1);
    // The dummy hash costs a hash to make: made now, beside the console's
    // thread, so that the first unknown name costs no more than a known one.
    m_pool.start([] { dummyPasswordHash(); });
}

WebLogin::~WebLogin()
{
    m_queue.clear();
    // The answer of the running check is posted to this object and dropped
    // with it.
    m_pool.waitForDone();
}

void WebLogin::setPasswordCheck(PasswordCheck check)
{
    m_check = check ? std::move(check) : PasswordCheck(checkLoginPassword);
}

void WebLogin::check(const QString& name, const QString& password, const QString& address, Done done)
{
    Verdict refused;
    if ((refused.pauseLeft = m_sessions.pauseLeft(name, address)) > 0)
        refused.kind = Verdict::Paused;
    else if (waiting() >= MaxWaiting)
        refused.kind = Verdict::Busy;
    else if (m_perAddress.value(address) >= MaxWaitingPerAddress)
        refused.kind = Verdict::TooMany;
    else {
        ++m_perAddress[address];
        m_queue.enqueue(Attempt { name, password, address, std::move(done) });
        startNext();
        return;
    }
    done(refused);
}

void WebLogin::release(const QString& address)
{
    if (--m_perAddress[address] <= 0)
        m_perAddress.remove(address);
}

void WebLogin::startNext()
{
    while (!m_running && !m_queue.isEmpty()) {
        const Attempt a = m_queue.dequeue();
        Verdict refused;
        if ((refused.pauseLeft = m_sessions.pauseLeft(a.name, a.address)) > 0) {
            // The failures of the logins before this one paused it.
            release(a.address);
            refused.kind = Verdict::Paused;
            a.done(refused);
            continue;
        }
        QString stored;
        QVariant laidian;
        const OperatorStore::Lookup found = OperatorStore(m_db).find(a.name, &stored, &laidian);
        if (found == OperatorStore::Lookup::Failed) {
            release(a.address);
            a.done(refused); // Failed
            continue;
        }
        std::optional<QString> row;
        if (found == OperatorStore::Lookup::Found)
            row = stored;
        m_running = true;
        m_pool.start([this, a, row, laidian, check = m_check] {
            QString newHash;
            const bool matches = check(row, a.password, &newHash);
            QMetaObject::invokeMethod(
                this, [this, a, matches, newHash, laidian] { finished(a, matches, newHash, laidian); },
                Qt::QueuedConnection);
        });
    }
}

void WebLogin::finished(const Attempt& a, bool matches, const QString& newHash, const QVariant& laidian)
{
    m_running = false;
    release(a.address);
    Verdict v;
    if (matches) {
        // A row that held its password in plain text keeps the hash from
        // now on; the login stands either way.
        if (!newHash.isEmpty() && !OperatorStore(m_db).storeHash(a.name, newHash))
            WriteErrorLog(QStringLiteral("无法保存操作员%1的密码散列").arg(a.name));
        m_sessions.loginSucceeded(a.name, a.address);
        v.kind = Verdict::Ok;
        v.laidian = laidian;
    } else {
        m_sessions.loginFailed(a.name, a.address);
        v.kind = Verdict::WrongPassword;
    }
    a.done(v);
    startNext();
}

} // namespace pbx
