// Ten years of records (bench/tenyears.h), measured: what a user feels with
// 10,000,000 call records and 2,000,000 caller-log rows, on SQLite or on
// PostgreSQL (--pg: the server of PBX_TEST_PG_*). Printed, never asserted:
//
// - opening the database (on SQLite with its quick_check), and from the
//   login accepted to the main window shown with the board and both grids
//   (offscreen), with the window's resident memory;
// - the call-record window: opening on the default range with its totals,
//   one extension over the ten years, one day, Ctrl+End to the oldest row,
//   settling one extension's ~40,000 records (put back afterwards), and one
//   month exported to .xlsx;
// - the database's size per million records.
//
// Every action is timed until the grid has painted the rows it shows.
//
// Usage: bench_tenyears [--pg] WORK
//        bench_tenyears --fixture [--pg] WORK   builds the fixture (once)

#include "tenyears.h"

#include "admin/session.h"
#include "app/console.h"
#include "billing/windows/frmhuadan.h"
#include "billing/windows/huadanmodel.h"
#include "billing/huadanquery.h"
#include "core/clock.h"
#include "db/longwrite.h"
#include "db/trafficsummary.h"
#include "db/trunksummary.h"
#include "export/ui/exportgrid.h"
#include "monitor/ui/frmmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <cstdio>
#include <functional>

using namespace pbx;

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Ctrl+End or Ctrl+Home on the grid, from its first row.
void keyFromTop(QTableView* grid, Qt::Key key)
{
    grid->setFocus();
    // Without a current cell the key only makes the first one current.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, key, Qt::ControlModifier);
}

// Runs the action and paints the grid's rows; milliseconds.
double timed(QTableView* grid, const std::function<void()>& action)
{
    QElapsedTimer t;
    t.start();
    action();
    QCoreApplication::processEvents();
    grid->viewport()->repaint();
    return ms(t);
}

void line(const char* what, double millis, const QString& detail = QString())
{
    // Call with the time already taken: the detail describes its outcome.
    std::printf("  %-44s %9.1f ms  %s [VmRSS %ld kB]\n", what, millis, qPrintable(detail), residentKb());
    std::fflush(stdout);
}

QString shown(HuadanModel* model)
{
    return QStringLiteral("(%1 records, total %2)")
        .arg(model->totals().count)
        .arg(model->totals().totalFee.toString());
}

// The extension whose stored records are nearest 40,000 in number.
QString settlementExtension(Database& db, qlonglong* count)
{
    auto q = db.query(QStringLiteral("SELECT calling, count(*) AS n FROM huadan GROUP BY calling"));
    QString best;
    qlonglong bestCount = 0;
    while (q && q->next())
        if (best.isEmpty() || qAbs(q->value(1).toLongLong() - 40000) < qAbs(bestCount - 40000)) {
            best = q->value(0).toString();
            bestCount = q->value(1).toLongLong();
        }
    *count = bestCount;
    return best;
}

// Puts the settled records of `extension` back where they were: the rows
// kept before the settlement, with their own row numbers, and the summaries
// left as they were (they never counted the settlement out).
bool putBack(Database& db, const QString& extension, const QString& stamp)
{
    const QString columns = QStringLiteral("calling, endtime, \"type\", price, totalfee, calledno, "
                                           "handlefee, addr, usetime, flag, zhanghao, addfee, recordkey");
    // The summaries (trunk occupancy too) never counted the settlement out.
    const QStringList dropTriggers = (db.isSqlite()
        ? QStringList { QStringLiteral("DROP TRIGGER huadan_summary_insert"),
              QStringLiteral("DROP TRIGGER huadan_summary_update") }
        : QStringList { QStringLiteral("DROP TRIGGER huadan_summary ON huadan") })
        + schema::dropTrunkTriggerStatements(db.isSqlite() ? schema::Dialect::Sqlite : schema::Dialect::Postgres);
    bool ok = db.transaction();
    for (const QString& sql : dropTriggers)
        ok = ok && db.exec(sql);
    ok = ok
        && db.exec(
            QStringLiteral("INSERT INTO huadan (rowid, %1) SELECT rowid, %1 FROM bench_kept").arg(columns))
        && db.exec(QStringLiteral("DELETE FROM huadan_settled WHERE calling = ? AND settledat = ?"),
            { extension, stamp })
        && schema::replaceSummaryTriggers(db) && db.commit();
    if (!ok)
        db.rollback();
    db.exec(QStringLiteral("DROP TABLE bench_kept"));
    return ok;
}

void recordWindow(Database& db, const QString& work)
{
    std::printf("call-record window:\n");
    auto* window = new Tfrmhuadan(nullptr);
    window->resize(1100, 700);
    auto* grid = window->findChild<QTableView*>(QStringLiteral("cxGrid1DBTableView1"));
    auto* key = window->findChild<QLineEdit*>(QStringLiteral("edtKey"));
    auto* dateFrom = window->findChild<QDateEdit*>(QStringLiteral("rzdtmpckrOuuDateBof"));
    auto* timeFrom = window->findChild<QTimeEdit*>(QStringLiteral("rzdtmpckrOuuTimeBof"));
    auto* dateTo = window->findChild<QDateEdit*>(QStringLiteral("rzdtmpckrOuuDateEof"));
    auto* timeTo = window->findChild<QTimeEdit*>(QStringLiteral("rzdtmpckrOuuTimeEof"));
    HuadanModel* model = window->model();

    {
        const double took = timed(grid, [&] { window->show(); });
        line("open, default range and its totals", took, shown(model));
    }
    const QDate defaultFrom = dateFrom->date();
    const QDate defaultTo = dateTo->date();
    const QTime defaultTimeTo = timeTo->time();

    {
        const double took = timed(grid, [&] { keyFromTop(grid, Qt::Key_End); });
        line("Ctrl+End (oldest record)", took,
            QStringLiteral("(row %1: %2)")
                .arg(grid->currentIndex().row())
                .arg(model->index(grid->currentIndex().row(), 4).data().toString()));
    }
    {
        const double took = timed(grid, [&] { keyFromTop(grid, Qt::Key_Home); });
        line("Ctrl+Home (newest record)", took);
    }
    {
        const double took = timed(grid, [&] {
            grid->scrollTo(model->index(model->rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
        });
        line("scroll to the middle", took);
    }

    qlonglong extensionCount = 0;
    const QString extension = settlementExtension(db, &extensionCount);
    key->setText(extension);
    {
        const double took = timed(grid, [&] { window->search(); });
        line(qPrintable(QStringLiteral("extension %1 over ten years").arg(extension)), took, shown(model));
    }
    {
        const double took = timed(grid, [&] { keyFromTop(grid, Qt::Key_End); });
        line("  its Ctrl+End", took);
    }

    key->clear();
    dateFrom->setDate(QDate(2024, 5, 17));
    timeFrom->setTime(QTime(0, 0, 0));
    dateTo->setDate(QDate(2024, 5, 17));
    timeTo->setTime(QTime(23, 59, 59));
    {
        const double took = timed(grid, [&] { window->search(); });
        line("one day (2024-05-17)", took, shown(model));
    }

    auto* settled = window->findChild<QCheckBox*>(QStringLiteral("chkSettled"));
    dateFrom->setDate(defaultFrom);
    timeFrom->setTime(QTime(0, 0, 1));
    dateTo->setDate(defaultTo);
    timeTo->setTime(defaultTimeTo);
    LoginState::current().set(QStringLiteral("1"), QStringLiteral("bench"), QVariant());
    {
        const double took = timed(grid, [&] { settled->setChecked(true); });
        line("default range with settled records", took, shown(model));
    }
    {
        const double took = timed(grid, [&] { keyFromTop(grid, Qt::Key_End); });
        line("  its Ctrl+End", took);
    }
    settled->setChecked(false);

    // Settlement of one extension over the ten years, as the window does it
    // after its question: the count and sum for the question, then the move.
    {
        db.exec(QStringLiteral("DROP TABLE IF EXISTS bench_kept"));
        // (The extension is digits; a server takes no bound value here.)
        db.exec(
            QStringLiteral("CREATE TABLE bench_kept AS SELECT %1 FROM huadan WHERE calling = '%2'")
                .arg(db.isSqlite() ? QStringLiteral("rowid AS rowid, *") : QStringLiteral("*"), extension));
        HuadanFilter filter;
        filter.from = QDateTime(defaultFrom, QTime(0, 0, 1));
        filter.to = QDateTime(defaultTo, defaultTimeTo);
        filter.key = extension;
        int moved = 0;
        if (db.isSqlite())
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QElapsedTimer t;
        t.start();
        filter.upToRow = HuadanQuery::lastRow();
        const HuadanTotals totals = HuadanQuery::totals(&filter);
        const double question = ms(t);
        // As the window runs it (on a worker there): a connection of its own,
        // the record path holding back meanwhile; the user sees it done when
        // the move has committed.
        bool ok = false;
        {
            LongWrite hold;
            withOwnConnection(db, [&](Database& own) {
                ok = HuadanQuery::settle(own, filter, QStringLiteral("bench"), WorkControl {}, &moved)
                    == HuadanQuery::SettleOutcome::Settled;
            });
        }
        line(qPrintable(QStringLiteral("settle extension %1").arg(extension)), ms(t),
            QStringLiteral("(%1 of %2 records moved%3; the question's count %4 ms)")
                .arg(moved)
                .arg(extensionCount)
                .arg(ok ? QString() : QStringLiteral(", FAILED"))
                .arg(question, 0, 'f', 1));
        if (db.isSqlite()) {
            std::printf("  (the settlement wrote %lld kB to the journal)\n",
                        QFileInfo(tenyears::sqliteFolder(work) + QStringLiteral("/switch.mdb-wal")).size() / 1024);
            // The checkpoint that follows, aside.
            QElapsedTimer aside;
            aside.start();
            LongWrites::waitForCheckpoints();
            std::printf("  (the checkpoint after it took %.0f ms more, on a thread of its own)\n", ms(aside));
        }
        const QString stamp
            = db.scalar(QStringLiteral("SELECT max(settledat) FROM huadan_settled WHERE calling = ?"),
                    { extension })
                  .toString();
        if (!putBack(db, extension, stamp))
            std::printf("  the settled records could not be put back: %s\n", qPrintable(db.lastError()));
    }

    dateFrom->setDate(QDate(2024, 5, 1));
    timeFrom->setTime(QTime(0, 0, 0));
    dateTo->setDate(QDate(2024, 5, 31));
    timeTo->setTime(QTime(23, 59, 59));
    {
        const double took = timed(grid, [&] { window->search(); });
        line("one month (2024-05)", took, shown(model));
    }
    const QString file = work + QStringLiteral("/tenyears-month.xlsx");
    QFile::remove(file);
    QElapsedTimer t;
    t.start();
    const bool exported = RunExport({ ExportSheet { model, {} } }, file).ok();
    line("  exported to .xlsx", ms(t),
        QStringLiteral("(%1, %2 kB)")
            .arg(exported ? QStringLiteral("ok") : QStringLiteral("FAILED"))
            .arg(QFileInfo(file).size() / 1024));
    QFile::remove(file);
    window->close();
    QCoreApplication::processEvents();
}

qint64 databaseBytes(Database& db, const QString& work)
{
    if (db.isSqlite())
        return QFileInfo(tenyears::sqliteFolder(work) + QStringLiteral("/switch.mdb")).size();
    return db.scalar(QStringLiteral("SELECT pg_database_size(current_database())")).toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    Clock::readTimeZoneOnce();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool pg = args.removeAll(QStringLiteral("--pg")) > 0;
    const bool fixtureOnly = args.removeAll(QStringLiteral("--fixture")) > 0;
    const QString work = args.value(0, QDir::currentPath());
    const tenyears::Engine engine = pg ? tenyears::Engine::Postgres : tenyears::Engine::Sqlite;
    Database& db = Database::shared();
    QString error;
    QElapsedTimer t;
    t.start();
    if (!tenyears::open(db, engine, work, &error)) {
        std::fprintf(stderr, "bench_tenyears: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 records = db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong();
    const qint64 settledRecords
        = db.scalar(QStringLiteral("SELECT count(*) FROM huadan_settled")).toLongLong();
    std::printf("ten years (%s): %lld records, %lld of them settled, %lld caller-log rows\n",
        pg ? "PostgreSQL" : "SQLite", records + settledRecords, settledRecords,
        db.scalar(QStringLiteral("SELECT count(*) FROM laidian")).toLongLong());
    if (fixtureOnly)
        return 0;
    const double bytes = double(databaseBytes(db, work));
    std::printf("database size: %.0f MB, %.0f MB per million records (caller log included)\n", bytes / 1e6,
        bytes / 1e6 / ((records + settledRecords) / 1e6));

    // A start: the database opened as start-up opens it, then the main window.
    db.close();
    t.restart();
    if (!tenyears::open(db, engine, work, &error)) {
        std::fprintf(stderr, "bench_tenyears: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("start:\n");
    line(pg ? "database opened (schema check)" : "database opened (quick_check, schema check)", ms(t));
    LoginState::current().clear();
    const long before = residentKb();
    t.restart();
    {
        Console console(db);
        TfrmMain window(console.mainWindowLinks());
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
        line("login accepted -> main window, board and grids", ms(t));
        QTest::qWait(1000);
        std::printf("main window resident memory: %ld kB (%ld kB before the window)\n", residentKb(), before);
        recordWindow(db, work);
        std::printf("resident memory after the call-record window: %ld kB\n", residentKb());
        console.shutdown();
    }
    db.close();
    return 0;
}
