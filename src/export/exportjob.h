#pragma once

#include "export/excelexport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QThread;

namespace pbx {

class QueryRows;
class RowQueue;

// One spreadsheet export that never holds the window's thread for long. The
// models belong to the window's thread, so their rows are read there, in
// slices of at most kSliceMs (a lazily fetching model is fetched to the end
// the same way), going back to the event loop between slices; the file is
// written on a thread of its own, fed through a bounded queue. The exchange
// link, the board and the windows go on while it runs.
//
// One sheet goes to the format its file name says (".xlsx" Excel 2007,
// anything else Excel 97-2003); several sheets make one Excel 2007 workbook.
// A grid reloaded or closed while its rows are read ends the export as
// Interrupted. Only a complete file ever takes the target's name: a
// cancelled, interrupted or failed export leaves none.
//
// A grid whose rows cost a database query by position (a paging model) can
// have the writer's thread read them itself, through a connection of its own:
// the model then offers `Q_INVOKABLE QVariantMap exportQuery() const` with
// "connection" (the name of the QSqlDatabase connection it reads from),
// "sql" (the statement listing its rows in the grid's order, a result column
// per model column) and "params" (a QVariantList to bind). Grids with hidden
// rows are read through the model as any other.
class ExportJob : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSliceMs = 20;

    ExportJob(const QList<ExportSheet> &sheets, const QString &fileName, QObject *parent = nullptr);
    // Cancels what still runs and waits for the writer to let go of the file.
    ~ExportJob() override;

    // Starts reading (the first slice runs at once) and returns.
    void start();
    // Stops the export; finished() follows once the writer has let go.
    void cancel();

    bool isFinished() const { return m_finished; }
    // How many exports have started and not finished, in the whole program:
    // a grid that reloads now would end them.
    static int running();
    ExportResult result() const { return m_result; }
    // Rows handed to the writer so far, and the rows to write (0 until every
    // sheet was counted).
    qint64 rowsDone() const;
    qint64 rowsTotal() const { return m_total; }

signals:
    void progress(qint64 done, qint64 total);
    void finished();

private:
    struct Sheet
    {
        QPointer<QAbstractItemModel> model;
        GridExportOptions options;
        QList<int> columns;
        std::vector<int> rows;
        int counted = 0; // model rows looked at for rowHidden
        int fed = 0;     // entries of `rows` handed to the writer
        bool hiddenRows = false;
        std::shared_ptr<RowQueue> queue;
        std::shared_ptr<QueryRows> query; // set when the writer reads the rows itself
        ExportRows *rowsForWriter() const;
    };
    enum class Phase { Fetching, Counting, Feeding, Writing, Done };

    void slice();
    bool fetchStep(Sheet &sheet);
    bool countStep(Sheet &sheet);
    bool feedStep(Sheet &sheet);
    void startWriter();
    void writerDone();
    void watch(QAbstractItemModel *model);
    void interrupt();
    void stopQueues();
    void finish(const ExportResult &result);

    std::vector<Sheet> m_sheets;
    QString m_fileName;
    bool m_xlsx = false;
    Phase m_phase = Phase::Fetching;
    int m_current = 0;
    QTimer m_next;
    QTimer m_progress;
    QThread *m_writer = nullptr;
    ExportResult m_writerResult;
    ExportResult m_result;
    bool m_finished = false;
    bool m_counted = false; // counted in running()
    bool m_cancelled = false;
    bool m_interrupted = false;
    qint64 m_done = 0;
    qint64 m_total = 0;
};

} // namespace pbx
