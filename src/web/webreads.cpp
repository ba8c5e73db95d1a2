#include "web/webreads.h"

#include "db/database.h"

#include <QJsonObject>

#include <atomic>
#include <memory>

namespace pbx {

// Lives on the reading thread with its connection.
class WebReads::Worker : public QObject {
public:
    Worker(const DbConfig& config, QString name)
        : m_config(config)
        , m_name(std::move(name))
    {
    }
    ~Worker() override
    {
        if (m_db)
            m_db->close();
    }
    // The connection, opened on first use (and again after a failed open).
    Database* database()
    {
        if (!m_db)
            m_db = std::make_unique<Database>(m_name);
        if (!m_db->isOpen() && !m_db->openBeside(m_config))
            return nullptr;
        return m_db.get();
    }
    std::atomic<bool> stopping { false };

private:
    DbConfig m_config;
    QString m_name;
    std::unique_ptr<Database> m_db;
};

WebReads::WebReads(const DbConfig& config, QObject* parent)
    : QObject(parent)
    , m_worker(new Worker(config, QStringLiteral("pbx-web-reads-%1").arg(quintptr(this), 0, 16)))
{
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("web reads"));
    m_thread.start();
    // Opened now, so that the first query does not wait for the checks of
    // an open.
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->database(); }, Qt::QueuedConnection);
}

WebReads::~WebReads()
{
    m_worker->stopping = true;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void WebReads::run(Job job, WebRespond respond)
{
    if (m_waiting >= MaxWaiting) {
        respond(WebReply { 503, QJsonObject { { "error", QStringLiteral("服务器忙，请稍后再试") } },
            { { "Retry-After", "5" } } });
        return;
    }
    ++m_waiting;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, job = std::move(job), respond = std::move(respond)] {
            if (worker->stopping)
                return;
            Database* db = worker->database();
            const WebReply reply = db
                ? job(*db)
                : WebReply { 503, QJsonObject { { "error", QStringLiteral("数据库不可用") } }, {} };
            // Posted to this object: dropped with it when it is gone first.
            QMetaObject::invokeMethod(
                this,
                [this, respond, reply] {
                    --m_waiting;
                    respond(reply);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace pbx
