#include "db/longwrite.h"

#include "db/database.h"

#include <QAtomicInteger>

#include <atomic>

namespace pbx {

namespace {
std::atomic<int> g_running { 0 };
} // namespace

LongWrites& LongWrites::instance()
{
    static LongWrites* writes = new LongWrites;
    return *writes;
}

bool LongWrites::active()
{
    return g_running.load() > 0;
}

void LongWrites::begin()
{
    if (m_running++ == 0) {
        g_running = 1;
        Database::shared().setLockWait(LockWaitMs);
    }
}

void LongWrites::end()
{
    if (m_running == 0 || --m_running > 0)
        return;
    g_running = 0;
    Database::shared().setLockWait(-1);
    emit ended();
}

LongWrite::LongWrite()
{
    LongWrites::instance().begin();
}

LongWrite::~LongWrite()
{
    LongWrites::instance().end();
}

bool withOwnConnection(const Database& like, const std::function<void(Database&)>& work, QString* why)
{
    static QAtomicInteger<int> serial;
    Database own(QStringLiteral("worker-%1").arg(serial.fetchAndAddRelaxed(1)));
    if (!own.openLike(like)) {
        if (why)
            *why = own.lastError();
        return false;
    }
    work(own);
    return true;
}

} // namespace pbx
