// The exchange's poll-answer latency while each long action a user starts
// runs over a database of N call records (default 1,000,000, a record every
// 30 s from 2024-01-01, kept in the work folder and reused): the console
// core (Console) linked over loopback to an exchange on a thread of its own
// that polls ("EA60") every 100 ms and times each answer ("EE67"). Every
// action runs as its window runs it, behind the progress window:
//   export        the call-record grid over every record to .xlsx
//   print         the print preview of the call-record report of one week
//                 (the rows read and formatted, the pages laid out and
//                 painted off the window's thread; the preview shows them)
//   statistics    the statistics window's figures of the year to .xlsx
//                 (the figures computed before, not measured)
//   tariff import a carrier's table of 5,000 prefixes from CSV
//   backup        the database copied with VACUUM INTO
//   repricing     20,000 unpriced records priced again
//   settlement    half of the records settled (the other half with --before)
// With --before, the actions that ran on the window's thread before (print,
// tariff import, backup, repricing, settlement) also run there in place, as
// they did. Measured, never asserted.
//
// Usage: bench_longwork [records] [work folder] [--before]

#include "benchfill.h"
#include "pollbench.h"

#include "admin/session.h"
#include "app/console.h"
#include "billing/windows/frmfeiset.h"
#include "billing/windows/frmhuadan.h"
#include "billing/windows/huadanmodel.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "core/ui/backgroundtask.h"
#include "core/ui/frmprograss.h"
#include "db/database.h"
#include "db/services.h"
#include "export/ui/exportgrid.h"
#include "programming/parameterbackup.h"
#include "statistics/ui/frmstatistics.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimeEdit>

using namespace pbx;

namespace {

void setRange(Tfrmhuadan& w, const QDateTime& from, const QDateTime& to)
{
    w.findChild<QDateEdit*>(QStringLiteral("rzdtmpckrOuuDateBof"))->setDate(from.date());
    w.findChild<QTimeEdit*>(QStringLiteral("rzdtmpckrOuuTimeBof"))->setTime(from.time());
    w.findChild<QDateEdit*>(QStringLiteral("rzdtmpckrOuuDateEof"))->setDate(to.date());
    w.findChild<QTimeEdit*>(QStringLiteral("rzdtmpckrOuuTimeEof"))->setTime(to.time());
}

// Marks `count` priced records unpriced again, from the oldest on.
void unprice(Database& db, int count)
{
    db.exec(QStringLiteral("UPDATE huadan SET addr = '未定价' WHERE rowid IN (SELECT rowid FROM huadan "
                           "WHERE addr <> '未定价' ORDER BY rowid LIMIT %1)")
                .arg(count));
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool before = args.removeAll(QStringLiteral("--before")) > 0;
    const qint64 records = args.value(0, QStringLiteral("1000000")).toLongLong();
    QTemporaryDir scratch;
    const QString folder = (args.size() > 1 ? args.at(1) : scratch.path()) + QStringLiteral("/longwork");
    QDir().mkpath(folder);
    ProgramFolder::set(folder);
    // The settlement and repricing change the records: every run starts
    // from a copy of the filled file.
    const QString filled = folder + QStringLiteral("/filled.mdb");
    const QString mdb = ProgramFolder::file(QStringLiteral("switch.mdb"));
    QFile::remove(mdb);
    QFile::remove(mdb + QStringLiteral("-wal"));
    QFile::remove(mdb + QStringLiteral("-shm"));
    if (QFile::exists(filled))
        QFile::copy(filled, mdb);
    QFile::remove(ProgramFolder::file(QStringLiteral("BillDetail.frf")));
    QFile::copy(QStringLiteral(PBX_SOURCE_DIR "/resources/BillDetail.frf"),
        ProgramFolder::file(QStringLiteral("BillDetail.frf")));
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "bench_longwork: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    Database& db = Database::shared();
    QRandomGenerator rng(20240517);
    QElapsedTimer fill;
    fill.start();
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    const qint64 had = db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong();
    fillTable(db, QStringLiteral("huadan"),
        QStringLiteral(
            "INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, calledno,"
            " handlefee, addr, usetime, flag, zhanghao) VALUES (?, ?, ?, 0.5, ?, ?, 1, ?, ?, 1, 0)"),
        records, [&](QSqlQuery& q, qint64 n) {
            q.addBindValue(QString::number(8001 + rng.bounded(256)));
            q.addBindValue(first.addSecs(n * 30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            q.addBindValue(1 + rng.bounded(32));
            q.addBindValue(double(rng.bounded(2000)) / 100.0);
            q.addBindValue(QStringLiteral("0%1").arg(rng.bounded(100000000)));
            q.addBindValue(QStringLiteral("地区%1").arg(rng.bounded(300)));
            q.addBindValue(rng.bounded(900));
        });
    if (had < records) {
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
        QFile::remove(filled);
        QFile::copy(mdb, filled);
        ConnectDatabase();
    }
    const QDateTime last = first.addSecs((records - 1) * 30);
    std::printf("longwork: %lld call records (filled in %.1f s)\n",
        db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong(), fill.elapsed() / 1000.0);
    // A carrier's tariff table.
    const QString tariffs = folder + QStringLiteral("/tariffs.csv");
    {
        QFile csv(tariffs);
        csv.open(QIODevice::WriteOnly);
        csv.write("code,addr,type,firsttime,firstrate,everytime,everyrate,handlefeefixed\n");
        for (int i = 0; i < 5000; ++i)
            csv.write(
                QStringLiteral("0%1,地区%2,3,180,%3,60,10,0\n").arg(100 + i).arg(i).arg(20 + i % 7).toUtf8());
    }

    QThread exchangeThread;
    PollingExchange exchange;
    exchange.moveToThread(&exchangeThread);
    exchangeThread.start();
    QMetaObject::invokeMethod(
        &exchange, [&] { exchange.begin(); }, Qt::BlockingQueuedConnection);
    Settings settings;
    settings.setSerialPort(QStringLiteral("99"));
    settings.setNetworkAddress(QStringLiteral("127.0.0.1"));
    settings.setNetworkPort(exchange.port);
    // Every question is answered yes; what else is told goes to standard error.
    setMsgPresenter([](MsgKind kind, const QString& text, const QString&) {
        if (kind != MsgKind::NoYes && kind != MsgKind::YesNo)
            std::fprintf(stderr, "longwork: told: %s\n", qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
        return MsgResult::Yes;
    });
    LoginState::current().set(QStringLiteral("admin"), QStringLiteral("admin"), QVariant());
    {
        TfrmPrograss warm;
        warm.show();
        QCoreApplication::processEvents();
    }

    Console console(db);
    console.start();
    waitFor([&] { return exchange.answers() > 0; }, 10000);
    waitFor([] { return false; }, 2000);
    exchange.restart();
    waitFor([] { return false; }, 3000);
    report("longwork", "idle, 3 s", exchange.latencies(), 3, exchange.answers() > 0);

    auto run = [&](const QString& what, const std::function<bool()>& action) {
        // Polls held up by the preparation (marking records unpriced, the
        // counts) are answered before the measuring starts.
        waitFor([] { return false; }, 300);
        exchange.restart();
        QElapsedTimer t;
        t.start();
        const bool ok = action();
        const double seconds = t.elapsed() / 1000.0;
        // The polls held up by a blocked thread are answered now.
        waitFor([] { return false; }, 300);
        report("longwork", qPrintable(what), exchange.latencies(), seconds, ok);
    };
    const WorkRunner inPlace = [](const CancellableWork& work) { work(nullptr); };
    const auto count = [&db](const char* sql) { return db.scalar(QLatin1String(sql)).toLongLong(); };

    {
        HuadanModel model;
        model.load(nullptr);
        const QString file = folder + QStringLiteral("/calls.xlsx");
        QFile::remove(file);
        run(QStringLiteral("export of %1 records to .xlsx").arg(model.rowCount()), [&] {
            return RunExport({ ExportSheet { &model, {} } }, file).ok();
        });
    }

    auto* records_ = new Tfrmhuadan;
    records_->show();
    QCoreApplication::processEvents();
    const QDateTime weekTo = last;
    const QDateTime weekFrom = last.addDays(-7).addSecs(1);
    setRange(*records_, weekFrom, weekTo);
    records_->search();
    const QString week = QStringLiteral("print of one week (%1 records)").arg(records_->model()->rowCount());
    auto printIt = [&](const QString& how) {
        run(week + how, [&] {
            // The preview as the button opens it: the pages are made, the
            // dialog shows them and is closed again.
            bool shown = false;
            QTimer close;
            close.setInterval(20);
            QObject::connect(&close, &QTimer::timeout, [&] {
                if (auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
                    if (auto* w = d->findChild<QPrintPreviewWidget*>())
                        shown = w->pageCount() > 0;
                    d->reject();
                }
            });
            close.start();
            records_->print();
            return shown;
        });
    };
    if (before) {
        records_->setWorkRunner(inPlace);
        printIt(QStringLiteral(", on the window's thread as before"));
        records_->setWorkRunner({});
    }
    printIt(QStringLiteral(", off the window's thread"));

    {
        TfrmStatistics stats;
        stats.setRange(first.date(), last.date());
        const QString file = folder + QStringLiteral("/figures.xlsx");
        QFile::remove(file);
        run(QStringLiteral("statistics export of the year's figures"),
            [&] { return stats.exportFigures(file); });
    }

    {
        Tfrmfeiset tariffWindow;
        const auto importIt = [&](const QString& how) {
            db.exec(QStringLiteral(
                "DELETE FROM telecode WHERE code LIKE '01%' OR code LIKE '02%' OR code LIKE '03%'"
                " OR code LIKE '04%' OR code LIKE '05%'"));
            run(QStringLiteral("tariff import of 5,000 prefixes") + how, [&] {
                tariffWindow.importCsv(tariffs);
                return count("SELECT count(*) FROM telecode") >= 5000;
            });
        };
        if (before) {
            tariffWindow.setWorkRunner(inPlace);
            importIt(QStringLiteral(", on the window's thread as before"));
            tariffWindow.setWorkRunner({});
        }
        importIt(QStringLiteral(", off the window's thread"));
    }

    {
        const QString target = folder + QStringLiteral("/backup.mdb");
        QFile::remove(target);
        if (before) {
            run(QStringLiteral("backup of the database, on the window's thread as before"),
                [&] { return backupDatabase(db, target).ok; });
            QFile::remove(target);
        }
        run(QStringLiteral("backup of the database, off the window's thread"),
            [&] { return backupDatabase(db, target, progressRunner(nullptr)).ok; });
    }

    const auto repriceIt = [&](const QString& how) {
        unprice(db, 20000);
        run(QStringLiteral("repricing of 20,000 unpriced records") + how, [&] {
            records_->reprice();
            return count("SELECT count(*) FROM huadan WHERE addr = '未定价'") == 0;
        });
    };
    if (before) {
        records_->setWorkRunner(inPlace);
        repriceIt(QStringLiteral(", on the window's thread as before"));
        records_->setWorkRunner({});
    }
    repriceIt(QStringLiteral(", off the window's thread"));

    const QDateTime middle = first.addSecs(records / 2 * 30);
    const auto settleIt = [&](const QDateTime& from, const QDateTime& to, const QString& how) {
        setRange(*records_, from, to);
        const qint64 left = count("SELECT count(*) FROM huadan");
        run(QStringLiteral("settlement of %1 records")
                    .arg(db.scalar(QStringLiteral("SELECT count(*) FROM huadan "
                                                  "WHERE endtime BETWEEN ? AND ?"),
                               { from, to })
                             .toLongLong())
                + how,
            [&] {
                records_->settle();
                return count("SELECT count(*) FROM huadan") < left;
            });
    };
    if (before) {
        records_->setWorkRunner(inPlace);
        settleIt(first, middle, QStringLiteral(", on the window's thread as before"));
        records_->setWorkRunner({});
    }
    settleIt(middle.addSecs(1), last, QStringLiteral(", off the window's thread"));

    delete records_;
    console.shutdown();
    QMetaObject::invokeMethod(
        &exchange, [&] { exchange.end(); }, Qt::BlockingQueuedConnection);
    exchangeThread.quit();
    exchangeThread.wait();
    return 0;
}
