#pragma once

#include "db/dbconfig.h"
#include "web/webrequest.h"

#include <QObject>
#include <QThread>

#include <functional>

namespace pbx {

class Database;

// The API's record and statistics queries, on a thread of their own with a
// database connection of their own: a query over a year of records takes
// tens of milliseconds, and the console's thread, which answers the
// exchange, goes on meanwhile. One query at a time, in the order asked.
class WebReads : public QObject {
    Q_OBJECT
public:
    // Queries asked and not yet answered; more are refused (503).
    static constexpr int MaxWaiting = 32;
    using Job = std::function<WebReply(Database&)>;

    // Opens the connection on its thread as config says (the one the
    // console's own connection was opened with).
    explicit WebReads(const DbConfig& config, QObject* parent = nullptr);
    // Waits for the query that runs; the others get no answer.
    ~WebReads() override;

    // Runs job on the reading thread; respond gets its reply on this
    // object's thread.
    void run(Job job, WebRespond respond);
    int waiting() const { return m_waiting; }

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker;
    int m_waiting = 0;
};

} // namespace pbx
