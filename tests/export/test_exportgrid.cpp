/*
 * Exports table views and bare models to Excel files, then reads back the cells, file names,
 * messages and folder contents that result. Some tests go through ExportGridToExcel, which blocks
 * until the export is over, so anything that must happen meanwhile (answering a dialog, pressing
 * cancel, reloading the model) is armed on a timer before the call. Others build an ExportJob and
 * let runToEnd start it and wait, so signals such as progress must be connected first. MsgRecorder
 * is created ahead of the export, and its list of shown messages is checked afterwards.
 */
#include "filedialoginput.h"
#include "core/ui/filedialogs.h"
#include "core/ui/frmprograss.h"
#include "export/exportjob.h"
#include "export/ui/exportgrid.h"

#include "countingmodel.h"
#include "msgrecorder.h"
#include "xlsreader.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pbx;

namespace {

// Extension | Name | Charge | Note, with "Note" hidden, "Charge" moved to the
// front and the second row hidden, as a user may leave a grid.
struct Grid
{
    // Declared before the view, so it is destroyed after it and the view never outlives its model.
    QStandardItemModel model{3, 4};
    QTableView view;

    Grid()
    {
        model.setHorizontalHeaderLabels(
            {QStringLiteral("分机号"), QStringLiteral("姓名"), QStringLiteral("话费"), QStringLiteral("备注")});
        const QVariantList rows[] = {
            {QStringLiteral("8001"), QStringLiteral("张三"), 1.5, QStringLiteral("secret")},
            {QStringLiteral("8002"), QStringLiteral("hidden"), 2.0, QStringLiteral("secret")},
            {QStringLiteral("8003"), QStringLiteral("李四"), 0.25, QStringLiteral("secret")},
        };
        // Charges are stored as doubles, not text, which is what lets a test expect number cells
        // such as 1.5 in the file.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                model.setData(model.index(r, c), rows[r][c]);
        view.setModel(&model);
        view.setColumnHidden(3, true);
        view.setRowHidden(1, true);
        // moveSection takes visual positions. The order on screen becomes model columns 2, 0, 1,
        // with hidden column 3 last, while the model's own order stays as it was.
        view.horizontalHeader()->moveSection(2, 0);
    }
};

// Runs `act` on the next modal dialog once it is up.
template <class Act>
void onModalDialog(Act act)
{
    // The code that opens the dialog blocks in the dialog's own event loop, so a repeating timer
    // looks for it from inside that loop. Call this before opening the dialog. The timer has no
    // parent and goes on firing until a QFileDialog is the active modal widget.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so it cannot fire a second time should `act` process
            // events. deleteLater puts off the deletion, because the timer and this lambda are
            // still in use here.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// A grid over an SQL statement that offers it to the export, so the rows are
// read on the writer's thread; `data` marks what the grid itself shows, so a
// row read through the model would give itself away.
class StatementGrid : public QSqlQueryModel
{
    Q_OBJECT
public:
    QString connection;
    QString sql;
    // Q_INVOKABLE makes this callable by name through the meta-object. The single parameter, 2,
    // fills the "?" of the statement, so "n % ? = 0" picks the even numbers.
    Q_INVOKABLE QVariantMap exportQuery() const
    {
        return {{QStringLiteral("connection"), connection}, {QStringLiteral("sql"), sql},
                {QStringLiteral("params"), QVariantList{2}}};
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant v = QSqlQueryModel::data(index, role);
        // Display values turn into text: the number 2 becomes "model:2". Other roles pass through
        // unchanged.
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("model:") + v.toString()) : v;
    }
};

// Runs the job to its end and returns its outcome.
ExportResult runToEnd(ExportJob &job)
{
    // The spy is in place before start(), so an early finish is still recorded. A job that has
    // already finished must not be waited for, as wait() looks for a further signal and would sit
    // out the full 60 seconds.
    QSignalSpy finished(&job, &ExportJob::finished);
    job.start();
    if (!job.isFinished())
        finished.wait(60000);
    return job.result();
}

// The folder's entries, hidden ones (a file being written) included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// The tests share m_dir, so each uses file names of its own there. Tests that need an exact folder
// listing or a database create a separate temporary folder.
class TestExportGrid : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // QtTest runs this first and skips the other tests if it fails, so they can rely on the
    // folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void exportsWhatTheGridShows()
    {
        Grid grid;
        MsgRecorder messages;
        const QString base = m_dir.filePath(QStringLiteral("shown"));
        QVERIFY(ExportGridToExcel(&grid.view, base));

        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].kind, MsgKind::Info);
        QCOMPARE(messages.shown[0].text, QStringLiteral("Excel文件已经成功保存至【") + base + QStringLiteral(".xls】"));

        XlsSheet sheet(base + QStringLiteral(".xls"));
        QVERIFY(sheet.ok);
        // One header row plus the two visible rows, 8001 and 8003. The hidden row leaves no gap,
        // so 8003 with its charge of 0.25 lands in sheet row 2.
        QCOMPARE(sheet.rows, 3u);
        QCOMPARE(sheet.columns, quint16(3));
        QCOMPARE(sheet.cell(0, 0), QVariant(QStringLiteral("话费")));
        QCOMPARE(sheet.cell(0, 1), QVariant(QStringLiteral("分机号")));
        QCOMPARE(sheet.cell(0, 2), QVariant(QStringLiteral("姓名")));
        QCOMPARE(sheet.cell(1, 0), QVariant(1.5));
        QCOMPARE(sheet.cell(2, 0), QVariant(0.25));
        QCOMPARE(sheet.cell(2, 2), QVariant(QStringLiteral("李四")));
    }

    // A typed extension wins over the chosen format and keeps its case. preferXlsx decides just
    // when no extension was typed.
    void fileNameAndFormat_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("preferXlsx");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "a" << false << "a.xls";
        QTest::newRow("no extension, Excel 2007 chosen") << "b" << true << "b.xlsx";
        QTest::newRow("typed .xls") << "c.xls" << false << "c.xls";
        QTest::newRow("typed .XLSX") << "d.XLSX" << false << "d.XLSX";
        QTest::newRow("typed .xls under the Excel 2007 filter") << "e.xls" << true << "e.xls";
    }
    void fileNameAndFormat()
    {
        QFETCH(QString, typed);
        QFETCH(bool, preferXlsx);
        QFETCH(QString, written);
        Grid grid;
        MsgRecorder messages;
        QVERIFY(ExportGridToExcel(&grid.view, m_dir.filePath(typed), preferXlsx));
        // value(0) gives a default entry when no message was recorded, so the comparison fails
        // instead of reading past the end of the list.
        QCOMPARE(messages.shown.value(0).text,
                 QStringLiteral("Excel文件已经成功保存至【") + m_dir.filePath(written) + QStringLiteral("】"));
        QFile f(m_dir.filePath(written));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(4);
        // The opening bytes show the real format whatever the name says: an OLE compound file for
        // .xls, a ZIP archive for .xlsx. "d.XLSX" does not end with ".xls", so it takes the ZIP
        // branch.
        QCOMPARE(head, written.endsWith(QLatin1String(".xls")) ? QByteArray("\xD0\xCF\x11\xE0") : QByteArray("PK\x03\x04"));
    }

    void failureNamesTheFile()
    {
        Grid grid;
        MsgRecorder messages;
        // The folder does not exist, so the file cannot be created. The message quotes the path as
        // it was passed in, without an added ".xls".
        const QString base = m_dir.filePath(QStringLiteral("missing/folder/calls"));
        QVERIFY(!ExportGridToExcel(&grid.view, base));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].kind, MsgKind::Error);
        QCOMPARE(messages.shown[0].text,
                 QStringLiteral("Excel文件导出失败，可能文件【") + base + QStringLiteral("】正在使用中！"));
    }

    void gridTooBigForXlsSaysSo()
    {
        // An .xls sheet holds 65536 rows and the header takes one, leaving 65535 for data. This
        // model is one row over.
        QStandardItemModel model(65536, 1);
        QTableView view;
        view.setModel(&model);
        MsgRecorder messages;
        const QString base = m_dir.filePath(QStringLiteral("big"));
        QVERIFY(!ExportGridToExcel(&view, base));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].kind, MsgKind::Error);
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("65535")));
        QVERIFY(!QFile::exists(base + QStringLiteral(".xls")));
    }

    void dialogAsksWhereToSave()
    {
        Grid grid;
        MsgRecorder messages;
        const QString base = m_dir.filePath(QStringLiteral("chosen"));
        QString title, folder;
        QStringList filters;
        // The values are copied out and compared after the call, because a failing QCOMPARE in
        // here would return from the lambda alone and leave the dialog open.
        onModalDialog([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            // The second filter is the Excel 2007 one. The typed name has no extension, so this
            // choice is what makes the file end in ".xlsx".
            dialog->selectNameFilter(filters.value(1));
            typeFileName(dialog, base);
            // accept() is protected in QFileDialog but public in QDialog. The cast gets past that,
            // and the virtual call still runs QFileDialog's version.
            static_cast<QDialog *>(dialog)->accept();
        });
        ExportGridToExcel(&grid.view);
        QCOMPARE(title, QStringLiteral("请选择Excel文件保存路径"));
        QCOMPARE(folder, QDir(fileDialogFolder()).absolutePath()); // where every file dialog starts
        QCOMPARE(filters, (QStringList{QStringLiteral("Excel文件(*.xls)"), QStringLiteral("Excel 2007文件(*.xlsx)")}));
        QVERIFY(QFile::exists(base + QStringLiteral(".xlsx")));
        QCOMPARE(messages.shown.value(0).kind, MsgKind::Info);
    }

    // Every row of a lazily fetching grid, read slice by slice while the
    // file is written on the writer's thread.
    void jobWritesEveryRowOfALazyGrid()
    {
        // Starts with 256 of its 60000 rows loaded; the rest appear through fetchMore, so a job
        // that trusted the first rowCount() would stop at 256.
        CountingModel model(60000, 3, 256);
        const QString file = m_dir.filePath(QStringLiteral("lazy-job.xls"));
        ExportJob job({ExportSheet{&model, {}}}, file);
        QSignalSpy progress(&job, &ExportJob::progress);
        const ExportResult result = runToEnd(job);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(job.rowsDone(), 60000);
        QVERIFY(progress.size() > 1); // it went back to the event loop between slices
        XlsSheet sheet(file);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.rows, 60001u);
        // Cells hold row * 1000 + column and sheet row 1 is model row 0, so column 2 gives 2. The
        // last model row, 59999, gives 59999002.
        QCOMPARE(sheet.cell(1, 2), QVariant(2.0));
        QCOMPARE(sheet.cell(60000, 2), QVariant(59999002.0));
    }

    // A grid that offers its statement is read by the writer's thread over a
    // connection of its own, in the statement's order, and the connection
    // is gone afterwards; with a hidden row it is read through the model.
    void statementReadOnTheWritersThread_data()
    {
        QTest::addColumn<bool>("hideRow");
        QTest::newRow("every row shown") << false;
        QTest::newRow("a row hidden") << true;
    }
    void statementReadOnTheWritersThread()
    {
        QFETCH(bool, hideRow);
        QTemporaryDir folder;
        const QString name = QStringLiteral("grid-%1").arg(hideRow);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // A database on disk, because a second connection must see the same table; an
            // in-memory SQLite database would be private to its connection.
            db.setDatabaseName(folder.filePath(QStringLiteral("grid.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table t (n integer, label text)")));
            QVERIFY(q.exec(QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000) "
                                          "insert into t select i, '分机' || i from c")));
            StatementGrid grid;
            grid.connection = name;
            // With the parameter 2 this yields the same rows as the query shown in the grid: 3000,
            // 2998 and so on down to 2, 1500 in all.
            grid.sql = QStringLiteral("select n, label from t where n % ? = 0 order by n desc");
            QSqlQuery shown(db);
            QVERIFY(shown.exec(QStringLiteral("select n, label from t where n % 2 = 0 order by n desc")));
            grid.setQuery(std::move(shown));
            QTableView view;
            view.setModel(&grid);
            view.setRowHidden(0, hideRow);
            // Puts the label in sheet column 0 and the number in column 1, so the layout is
            // checked on both ways of reading.
            view.horizontalHeader()->moveSection(1, 0);
            const QString file = folder.filePath(QStringLiteral("grid.xls"));
            ExportJob job({ExportSheet{&grid, visibleGridLayout(&view)}}, file);
            const ExportResult result = runToEnd(job);
            QVERIFY2(result.ok(), qPrintable(result.error));
            QCOMPARE(job.rowsDone(), hideRow ? 1499 : 1500);
            XlsSheet sheet(file);
            QVERIFY(sheet.ok);
            QCOMPARE(sheet.rows, hideRow ? 1500u : 1501u);
            const QString prefix = hideRow ? QStringLiteral("model:") : QString();
            // Hiding row 0 drops 3000, so the first exported label is 2998, and it carries the
            // "model:" mark. Read from the statement, the first is 3000 without the mark.
            QCOMPARE(sheet.cell(1, 0), QVariant(prefix + (hideRow ? QStringLiteral("分机2998") : QStringLiteral("分机3000"))));
            // The last row is n = 2: text "model:2" through the model, a plain number from the
            // statement.
            QCOMPARE(sheet.cell(sheet.rows - 1, 1), hideRow ? QVariant(QStringLiteral("model:2")) : QVariant(2.0));
            for (const QString &c : QSqlDatabase::connectionNames())
                QVERIFY2(!c.startsWith(QLatin1String("export-")), qPrintable(c));
        }
        // Done after the block above has ended, since the database handle, queries and grid must
        // be gone before their connection is removed.
        QSqlDatabase::removeDatabase(name);
    }

    // A cancelled or interrupted export leaves nothing half written: no file
    // of its own, no partial file beside it, and a file it would have
    // replaced as it was.
    void stoppedExportLeavesNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("reload");
        QTest::newRow("xls cancelled") << "stop.xls" << false << false;
        QTest::newRow("xlsx cancelled") << "stop.xlsx" << false << false;
        QTest::newRow("xlsx cancelled over an older file") << "older.xlsx" << true << false;
        QTest::newRow("xls, grid reloaded") << "reload.xls" << false << true;
        QTest::newRow("xlsx, grid reloaded over an older file") << "reload.xlsx" << true << true;
    }
    void stoppedExportLeavesNoFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(bool, reload);
        QTemporaryDir folder;
        const QString file = folder.filePath(name);
        if (existing) {
            // The file is closed at the end of this block, so "older" is on disk before the job
            // starts.
            QFile older(file);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older");
        }
        CountingModel model(60000, 4, 256);
        ExportJob job({ExportSheet{&model, {}}}, file);
        // Stopped once the first rows are on their way to the writer.
        QObject::connect(&job, &ExportJob::progress, &job, [&](qint64 done) {
            // Runs on progress, while the job is under way. reload() resets the model without
            // changing a value, so the reset alone must end the job as Interrupted; cancel() must
            // end it as Cancelled.
            if (done > 0 && !job.isFinished())
                reload ? model.reload() : job.cancel();
        });
        const ExportResult result = runToEnd(job);
        QCOMPARE(result.status, reload ? ExportResult::Interrupted : ExportResult::Cancelled);
        // The folder belongs to this data row alone, so a leftover partial file, even a hidden
        // one, would show up as an extra entry.
        QCOMPARE(entries(folder.path()), existing ? QStringList{name} : QStringList{});
        if (existing) {
            QFile older(file);
            QVERIFY(older.open(QIODevice::ReadOnly));
            QCOMPARE(older.readAll(), QByteArray("older"));
        }
    }

    // "取消" on the progress window stops the export: no file, no message.
    void progressWindowCancels()
    {
        // A million rows keep the export busy long enough for the window to appear and be clicked.
        // That is beyond the .xls limit, hence the `true` for xlsx below.
        CountingModel model(1000000, 4, 256);
        QTableView view;
        view.setModel(&model);
        MsgRecorder messages;
        const QString base = m_dir.filePath(QStringLiteral("cancelled"));
        bool shown = false;
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &shown] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<TfrmPrograss *>(w);
                if (progress && progress->isVisible()) {
                    shown = true;
                    timer->stop();
                    timer->deleteLater();
                    progress->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                }
            }
        });
        timer->start();
        QVERIFY(!ExportGridToExcel(&view, base, true));
        // Proves that the window was visible and the click was made, so the false result above is
        // not taken from some other failure.
        QVERIFY(shown);
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!QFile::exists(base + QStringLiteral(".xlsx")));
    }

    // A grid reloaded under the export: the user is told to export again.
    void reloadedGridIsSaid()
    {
        CountingModel model(60000, 4, 256);
        QTableView view;
        view.setModel(&model);
        MsgRecorder messages;
        // Fires once an event loop runs, which first happens inside the export call below. 60000
        // rows fit into an .xls, so the size limit cannot be the cause of the error.
        QTimer::singleShot(0, &model, [&model] { model.reload(); });
        const QString base = m_dir.filePath(QStringLiteral("reloaded"));
        QVERIFY(!ExportGridToExcel(&view, base));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].kind, MsgKind::Error);
        QCOMPARE(messages.shown[0].text, QStringLiteral("表格内容在导出过程中已改变，请重新导出"));
        QVERIFY(!QFile::exists(base + QStringLiteral(".xls")));
    }

    void cancelledDialogDoesNothing()
    {
        Grid grid;
        MsgRecorder messages;
        // Rejecting the dialog counts as the user's own choice, so neither a success nor an error
        // message may follow.
        onModalDialog([](QFileDialog *dialog) { dialog->reject(); });
        ExportGridToExcel(&grid.view);
        QVERIFY(messages.shown.isEmpty());
    }
};

// Supplies main() with the application object the widgets need. The include after it brings in the
// meta-object code for the Q_OBJECT classes defined above.
QTEST_MAIN(TestExportGrid)
#include "test_exportgrid.moc"
