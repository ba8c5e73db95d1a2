/*
 * Exports one or more item models to an Excel file while the window's event loop keeps running:
 * models are read in short slices on the window's thread, and a writer thread builds the file. A
 * job takes all its sheets through one phase before the next: fetch the model to its end, count
 * rows and columns, then feed rows. Rows reach the writer through a bounded queue or, when the
 * model offers an SQL statement and no row is hidden, from a database connection the writer's
 * thread opens itself. Cancelling, a changed grid and the writer's end all lead to finish(), which
 * emits finished() once.
 */
#include "export/exportjob.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QAtomicInteger>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace pbx {

// The rows of one sheet on their way from the window's thread to the writer.
// The size, headers and name are set before the writer starts and stay.
class RowQueue : public ExportRows
{
public:
    // A threshold rather than a hard cap: push() takes a whole batch first and compares
    // afterwards, so 4095 waiting rows plus a batch of 32 leave 4127 in the queue.
    static constexpr size_t kCapacity = 4096;

    RowQueue(int rows, QStringList headers, QString sheetName)
        : m_rows(rows), m_headers(std::move(headers)), m_sheetName(std::move(sheetName))
    {
    }

    int rowCount() const override { return m_rows; }
    int columnCount() const override { return int(m_headers.size()); }
    QString header(int column) const override { return m_headers.at(column); }
    QString sheetName() const override { return m_sheetName; }

    // Blocks the writer until a row, the close or a stop arrives. After close() the rows still
    // queued are handed out first, and only then does it return false; after stop() it returns
    // false at once.
    bool next(QVector<ExportCell> &cells) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_stopped || m_closed || !m_pending.empty(); });
        if (m_stopped || m_pending.empty())
            return false;
        cells = std::move(m_pending.front());
        m_pending.pop_front();
        // Wake the reader once there is room for a good stretch again.
        if (m_readerWaits && m_pending.size() <= kCapacity / 2) {
            // Reset before the callback so that one wait gives one wake-up. With a capacity of
            // 4096 it comes when 2048 rows are left, not after each row taken.
            m_readerWaits = false;
            // The callback runs on the writer's thread without the mutex, so the reader can push
            // meanwhile.
            lock.unlock();
            if (m_room)
                m_room();
        }
        return true;
    }

    bool stopped() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }

    // Called on the window's thread when the queue has room again.
    void onRoom(std::function<void()> room) { m_room = std::move(room); }

    // Adds rows; false when the queue is full and the reader should wait.
    bool push(std::vector<QVector<ExportCell>> &rows)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Rows that arrive after a stop are dropped, but the caller's batch is emptied either way.
        if (!m_stopped)
            for (auto &row : rows)
                m_pending.push_back(std::move(row));
        rows.clear();
        m_ready.notify_one();
        if (m_pending.size() >= kCapacity) {
            // Set under the same lock as the size check, so the writer cannot drain the queue to
            // half between the two and leave the reader without its wake-up.
            m_readerWaits = true;
            return false;
        }
        return true;
    }

    bool full() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending.size() >= kCapacity;
    }

    // Every row was pushed.
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_ready.notify_all();
    }

    void stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        // Unlike close(), this throws away what is queued, so stopped() tells the writer that the
        // sheet is incomplete.
        m_pending.clear();
        m_ready.notify_all();
    }

private:
    const int m_rows;
    const QStringList m_headers;
    const QString m_sheetName;
    std::function<void()> m_room;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<QVector<ExportCell>> m_pending;
    bool m_closed = false;
    bool m_stopped = false;
    bool m_readerWaits = false;
};

// The rows of one sheet read by the writer's thread itself, through a
// database connection of its own opened there.
class QueryRows : public ExportRows
{
public:
    // `columns` holds model column numbers that are used as field positions in the statement's
    // result, so the statement must return its fields in the model's column order. `headers` needs
    // one entry per column, as columnCount() is taken from it.
    QueryRows(int rows, QStringList headers, QString sheetName, const QVariantMap &query, QList<int> columns)
        : m_rows(rows), m_headers(std::move(headers)), m_sheetName(std::move(sheetName)),
          m_connection(query.value(QStringLiteral("connection")).toString()),
          m_sql(query.value(QStringLiteral("sql")).toString()),
          m_params(query.value(QStringLiteral("params")).toList()), m_columns(std::move(columns))
    {
    }

    int rowCount() const override { return m_rows; }
    int columnCount() const override { return int(m_headers.size()); }
    QString header(int column) const override { return m_headers.at(column); }
    QString sheetName() const override { return m_sheetName; }

    // Opens the connection on the first call, which puts it on the writer's thread. A stop is
    // noticed between rows; a statement already executing is not broken off by it.
    bool next(QVector<ExportCell> &cells) override
    {
        if (m_stop.loadRelaxed() || m_failed || m_ended)
            return false;
        if (!m_query && !open())
            return false;
        if (!m_query->next()) {
            if (m_query->lastError().isValid())
                m_failed = true;
            release();
            // release() has reset m_query, so without this flag another call would open a new
            // connection and start again from the first row.
            m_ended = true;
            return false;
        }
        // With columns {2, 0}, cell 0 comes from field 2 and cell 1 from field 0.
        cells.resize(int(m_columns.size()));
        for (int c = 0; c < m_columns.size(); ++c)
            cells[c] = ExportSource::toCell(m_query->value(m_columns.at(c)));
        // Atomic because the window's thread reads the count for the progress display while rows
        // are still coming in.
        m_read.fetchAndAddRelaxed(1);
        return true;
    }
    // A failed read counts as stopped too, so that the writer does not take the rows read so far
    // for the whole sheet.
    bool stopped() const override { return m_stop.loadRelaxed() || m_failed; }

    void stop() { m_stop.storeRelaxed(1); }
    qint64 read() const { return m_read.loadRelaxed(); }
    bool failed() const { return m_failed; }
    // Closes the connection; on the writer's thread, where it was opened.
    void release()
    {
        // The query has to go before its connection: Qt expects no query to be using a connection
        // that is removed.
        m_query.reset();
        if (!m_name.isEmpty()) {
            QSqlDatabase::database(m_name, false).close();
            QSqlDatabase::removeDatabase(m_name);
            m_name.clear();
        }
    }

private:
    bool open()
    {
        // Shared by all jobs in the process, since connection names are global and two exports may
        // run at the same time.
        static QAtomicInteger<int> serial;
        m_name = QStringLiteral("export-%1").arg(serial.fetchAndAddRelaxed(1));
        // A Qt database connection may only be used on the thread that created it, so the window's
        // connection is cloned rather than shared.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_connection, m_name);
        bool ok = db.open();
        if (ok) {
            m_query = std::make_unique<QSqlQuery>(db);
            // Must be set before the statement runs; the driver then need not keep rows that were
            // already passed.
            m_query->setForwardOnly(true);
            ok = m_query->prepare(m_sql);
            for (const QVariant &p : m_params)
                m_query->addBindValue(p);
            ok = ok && m_query->exec();
        }
        if (!ok) {
            m_failed = true;
            release();
        }
        return ok;
    }

    const int m_rows;
    const QStringList m_headers;
    const QString m_sheetName;
    const QString m_connection;
    const QString m_sql;
    const QVariantList m_params;
    const QList<int> m_columns;
    QString m_name;
    std::unique_ptr<QSqlQuery> m_query;
    QAtomicInteger<int> m_stop;
    QAtomicInteger<qint64> m_read;
    bool m_failed = false;
    bool m_ended = false;
};

namespace {
// Rows read between looks at the clock, and handed over at once.
constexpr int kBatchRows = 32;

// The statement a paging model offers for reading its rows off the window's
// thread (see ExportJob); empty when it offers none.
QVariantMap exportQuery(QAbstractItemModel *model)
{
    QVariantMap query;
    // The method is found by name at run time, so a model needs no common base class, but it has
    // to declare exportQuery() as a slot or Q_INVOKABLE.
    if (model->metaObject()->indexOfMethod("exportQuery()") < 0)
        return {};
    if (!QMetaObject::invokeMethod(model, "exportQuery", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, query)))
        return {};
    // Without a statement or a known connection the result is empty, and countStep() falls back to
    // the queue.
    if (query.value(QStringLiteral("sql")).toString().isEmpty()
        || !QSqlDatabase::contains(query.value(QStringLiteral("connection")).toString()))
        return {};
    return query;
}
} // namespace

ExportRows *ExportJob::Sheet::rowsForWriter() const
{
    // The pointer stays owned by the sheet, so the sheets must outlive the writer; the destructor
    // waits for the thread for that reason.
    return query ? static_cast<ExportRows *>(query.get()) : queue.get();
}

qint64 ExportJob::rowsDone() const
{
    // m_done counts rows put into queues, and the query sheets add the rows the writer has read
    // itself.
    qint64 done = m_done;
    for (const Sheet &sheet : m_sheets)
        if (sheet.query)
            done += sheet.query->read();
    return done;
}

namespace {
std::atomic<int> g_running { 0 };
} // namespace

int ExportJob::running()
{
    return g_running.load();
}

// Several sheets force the .xlsx format whatever the file name says, because the .xls writer takes
// a single sheet.
ExportJob::ExportJob(const QList<ExportSheet> &sheets, const QString &fileName, QObject *parent)
    : QObject(parent), m_fileName(fileName), m_xlsx(sheets.size() > 1 || IsXlsxName(fileName))
{
    for (const ExportSheet &s : sheets) {
        Sheet sheet;
        sheet.model = s.model;
        sheet.options = s.options;
        m_sheets.push_back(std::move(sheet));
    }
    m_next.setSingleShot(true);
    // A zero interval runs the next slice after the events already waiting, so input and painting
    // get their turn between slices.
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &ExportJob::slice);
    // Slices report progress as well, but none run while the reader waits for room or the writer
    // reads a query, so this timer covers those stretches.
    m_progress.setInterval(100);
    connect(&m_progress, &QTimer::timeout, this, [this] { emit progress(rowsDone(), m_total); });
}

ExportJob::~ExportJob()
{
    // Still set only when the job is destroyed between start() and finish().
    if (m_counted)
        --g_running;
    // Must come before the wait: a writer blocked in next() would otherwise never end.
    stopQueues();
    if (m_writer) {
        m_writer->wait();
        delete m_writer;
    }
}

// finished() can be emitted from inside this call, for instance with no sheets, so connect to it
// before starting.
void ExportJob::start()
{
    if (m_sheets.empty()) {
        finish({ExportResult::WriteFailed, QStringLiteral("没有可导出的数据")});
        return;
    }
    for (Sheet &sheet : m_sheets) {
        if (!sheet.model) {
            finish({ExportResult::WriteFailed, QStringLiteral("没有可导出的数据")});
            return;
        }
        watch(sheet.model);
    }
    m_counted = true;
    ++g_running;
    slice();
}

void ExportJob::cancel()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    stopQueues();
    // With a writer running, the end is left to writerDone(), since the file may already be
    // complete by then.
    if (!m_writer)
        finish({ExportResult::Cancelled, QStringLiteral("导出已取消")});
}

void ExportJob::watch(QAbstractItemModel *model)
{
    // Anything that moves the rows under the reader makes what was read so
    // far a mix of two states of the grid.
    auto changed = [this] { interrupt(); };
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, changed);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, changed);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, changed);
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, changed);
    connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, changed);
    connect(model, &QObject::destroyed, this, changed);
    // Rows come in while the model is fetched to its end; after that, new
    // rows would shift the ones still to read.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this, model] {
        for (const Sheet &sheet : m_sheets)
            if (sheet.model == model && m_phase != Phase::Fetching)
                interrupt();
    });
}

void ExportJob::interrupt()
{
    // In the Writing phase the queued rows are all copied out of the model and the query sheets do
    // not use it, so changes to the grid no longer matter.
    if (m_finished || m_phase == Phase::Writing || m_phase == Phase::Done || m_interrupted)
        return;
    m_interrupted = true;
    m_next.stop();
    stopQueues();
    if (!m_writer)
        finish({ExportResult::Interrupted, QStringLiteral("表格内容在导出过程中已改变")});
}

void ExportJob::stopQueues()
{
    for (Sheet &sheet : m_sheets) {
        if (sheet.queue)
            sheet.queue->stop();
        if (sheet.query)
            sheet.query->stop();
    }
}

// Runs steps until the time is used up, the queue is full or the phases are through, then
// schedules itself again. The clock is checked only between steps, so a slow fetchMore() can
// overrun the limit.
void ExportJob::slice()
{
    if (m_finished || m_cancelled || m_interrupted)
        return;
    QElapsedTimer clock;
    clock.start();
    bool waitForRoom = false;
    while (!waitForRoom && clock.elapsed() < kSliceMs && !m_finished && !m_interrupted
           && (m_phase == Phase::Fetching || m_phase == Phase::Counting || m_phase == Phase::Feeding)) {
        if (m_current >= int(m_sheets.size())) {
            // Every sheet done with this phase: on to the next, from the first sheet.
            m_current = 0;
            if (m_phase == Phase::Fetching) {
                m_phase = Phase::Counting;
            } else if (m_phase == Phase::Counting) {
                m_phase = Phase::Feeding;
                // The writer starts before the first row is fed, so both work side by side; by now
                // each sheet's size and headers are fixed.
                startWriter();
            } else {
                m_phase = Phase::Writing;
            }
            continue;
        }
        Sheet &sheet = m_sheets[size_t(m_current)];
        if (!sheet.model) {
            interrupt();
            break;
        }
        bool more = false;
        switch (m_phase) {
        case Phase::Fetching:
            more = fetchStep(sheet);
            break;
        case Phase::Counting:
            more = countStep(sheet);
            break;
        case Phase::Feeding:
            more = feedStep(sheet);
            // A query sheet has no queue, but feedStep() returns false for it, so the pointer is
            // not touched. After a sheet's last batch there is nothing to wait for either.
            if (more && sheet.queue->full())
                waitForRoom = true;
            break;
        default:
            break;
        }
        if (!more)
            ++m_current;
    }
    if (m_phase == Phase::Feeding || m_phase == Phase::Writing)
        emit progress(rowsDone(), m_total);
    if (m_finished || m_interrupted || m_phase == Phase::Writing)
        return;
    // A full queue wakes the reader through onRoom.
    if (!waitForRoom)
        m_next.start();
}

bool ExportJob::fetchStep(Sheet &sheet)
{
    QAbstractItemModel *model = sheet.model;
    if (!model->canFetchMore(QModelIndex()))
        return false;
    model->fetchMore(QModelIndex());
    return true;
}

// Settles columns, visible rows and the row source of one sheet, 4096 rows per call: 10000 rows
// take three calls, ending at 4096, 8192 and 10000. The last call creates the queue or the query.
bool ExportJob::countStep(Sheet &sheet)
{
    QAbstractItemModel *model = sheet.model;
    if (sheet.counted == 0) {
        const int modelColumns = model->columnCount();
        if (sheet.options.columns.isEmpty()) {
            for (int c = 0; c < modelColumns; ++c)
                sheet.columns.append(c);
        } else {
            // Numbers outside the model are skipped; the order given and repeated columns are
            // kept.
            for (int c : sheet.options.columns)
                if (c >= 0 && c < modelColumns)
                    sheet.columns.append(c);
        }
        sheet.rows.reserve(size_t(model->rowCount()));
    }
    const int modelRows = model->rowCount();
    const int end = std::min(modelRows, sheet.counted + 4096);
    for (int r = sheet.counted; r < end; ++r) {
        if (!sheet.options.rowHidden || !sheet.options.rowHidden(r))
            sheet.rows.push_back(r);
        else
            sheet.hiddenRows = true;
    }
    sheet.counted = end;
    if (sheet.counted < modelRows)
        return true;

    QStringList headers;
    for (int c : sheet.columns)
        headers << cutToCellLimit(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    const QString name = sheet.options.sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheet.options.sheetName;
    m_total += qint64(sheet.rows.size());
    // The statement knows nothing of rowHidden and would return the hidden rows too, so one hidden
    // row is enough to use the queue.
    const QVariantMap query = sheet.hiddenRows ? QVariantMap() : exportQuery(model);
    if (!query.isEmpty()) {
        sheet.query = std::make_shared<QueryRows>(int(sheet.rows.size()), headers, name, query, sheet.columns);
        sheet.rows.clear();
        return false;
    }
    sheet.queue = std::make_shared<RowQueue>(int(sheet.rows.size()), headers, name);
    QPointer<ExportJob> self(this);
    sheet.queue->onRoom([self] {
        // On the writer's thread: the reader goes on on its own.
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] {
                // The call is queued, so the job may have left the Feeding phase by the time it
                // runs.
                if (self && self->m_phase == Phase::Feeding)
                    self->m_next.start();
            }, Qt::QueuedConnection);
    });
    return false;
}

bool ExportJob::feedStep(Sheet &sheet)
{
    if (sheet.query)
        return false; // the writer reads these rows itself
    QAbstractItemModel *model = sheet.model;
    std::vector<QVector<ExportCell>> batch;
    batch.reserve(kBatchRows);
    const int columns = int(sheet.columns.size());
    while (sheet.fed < int(sheet.rows.size()) && int(batch.size()) < kBatchRows) {
        // rows maps sheet rows to model rows: with {0, 2, 5} and fed at 1, model row 2 is read.
        const int r = sheet.rows[size_t(sheet.fed)];
        QVector<ExportCell> cells(columns);
        for (int c = 0; c < columns; ++c)
            cells[c] = ExportSource::toCell(model->data(model->index(r, sheet.columns.at(c)), Qt::DisplayRole));
        batch.push_back(std::move(cells));
        ++sheet.fed;
    }
    m_done += qint64(batch.size());
    sheet.queue->push(batch);
    if (sheet.fed < int(sheet.rows.size()))
        return true;
    // Also reached by a sheet without rows, after an empty push; without it the writer would wait
    // for a first row forever.
    sheet.queue->close();
    return false;
}

void ExportJob::startWriter()
{
    QList<ExportRows *> rows;
    std::vector<std::shared_ptr<QueryRows>> queries;
    for (Sheet &sheet : m_sheets) {
        rows.append(sheet.rowsForWriter());
        if (sheet.query)
            queries.push_back(sheet.query);
    }
    const QString fileName = m_fileName;
    const bool xlsx = m_xlsx;
    m_writer = QThread::create([this, rows, queries, fileName, xlsx] {
        // Written on the writer's thread and read in writerDone() only after the thread has
        // finished, so it needs no lock.
        m_writerResult = xlsx ? WriteXlsx(rows, fileName) : WriteXls(*rows.first(), fileName);
        // A writer that gives up early leaves connections open, and they have to be closed on this
        // thread.
        for (const auto &query : queries)
            query->release();
    });
    m_writer->setObjectName(QStringLiteral("export writer"));
    connect(m_writer, &QThread::finished, this, &ExportJob::writerDone);
    m_writer->start();
    m_progress.start();
}

void ExportJob::writerDone()
{
    // The writer may end before every row was read (a sheet too large, a
    // write error): the reader stops with it.
    m_next.stop();
    stopQueues();
    // A workbook finished before the writer saw the stop is complete: keep it.
    ExportResult result = m_writerResult;
    const bool readFailed = std::any_of(m_sheets.begin(), m_sheets.end(),
                                        [](const Sheet &sheet) { return sheet.query && sheet.query->failed(); });
    // The writers report any stopped source as cancelled, so the real reason is put in here. An
    // interruption goes before a cancel, and a cancel before a failed read; with none of them the
    // writer's own error stands.
    if (!result.ok() && m_interrupted)
        result = {ExportResult::Interrupted, QStringLiteral("表格内容在导出过程中已改变")};
    else if (!result.ok() && m_cancelled)
        result = {ExportResult::Cancelled, QStringLiteral("导出已取消")};
    else if (!result.ok() && readFailed)
        result = {ExportResult::WriteFailed, QStringLiteral("读取数据失败")};
    finish(result);
}

// Later calls are ignored, so the first result stays.
void ExportJob::finish(const ExportResult &result)
{
    if (m_finished)
        return;
    m_phase = Phase::Done;
    m_next.stop();
    m_progress.stop();
    m_finished = true;
    if (m_counted) {
        m_counted = false;
        // Done before the signal, so a slot that asks running() no longer counts this job.
        --g_running;
    }
    m_result = result;
    emit finished();
}

} // namespace pbx
