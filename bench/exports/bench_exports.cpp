// The exchange's poll-answer latency while the call-record grid is exported
// to .xlsx: the console core (Console) linked over loopback to an exchange
// on a thread of its own that polls ("EA60") every 100 ms and times each
// answer ("EE67"). Printed for the export as the windows run it (rows read
// in slices, the file written on the writer's thread) and, with --before,
// for the same export run in one piece on the window's thread as it was
// before; with --sliced, also read through the grid's model in slices on
// the window's thread (as grids without a statement of their own are). The filled database (N call records, default 1,000,000) is kept
// in the work folder and reused by later runs. Measured, never asserted.
//
// Usage: bench_exports [records] [work folder] [--before] [--sliced]

#include "app/console.h"
#include "benchfill.h"
#include "billing/windows/huadanmodel.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "core/ui/frmprograss.h"
#include "db/database.h"
#include "db/services.h"
#include "export/ui/exportgrid.h"
#include "pollbench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIdentityProxyModel>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

using namespace pbx;

int main(int argc, char *argv[])
{
    // No screen needed; one that is there shows the progress window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool before = args.removeAll(QStringLiteral("--before")) > 0;
    const bool sliced = args.removeAll(QStringLiteral("--sliced")) > 0;
    const qint64 records = args.value(0, QStringLiteral("1000000")).toLongLong();
    QTemporaryDir scratch;
    const QString folder = args.size() > 1 ? args.at(1) : scratch.path();
    QDir().mkpath(folder + QStringLiteral("/exports"));
    ProgramFolder::set(folder + QStringLiteral("/exports"));
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "bench_exports: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    Database &db = Database::shared();
    QRandomGenerator rng(20240517);
    QElapsedTimer fill;
    fill.start();
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    fillTable(db, QStringLiteral("huadan"),
              QStringLiteral("INSERT INTO huadan (calling, endtime, \"type\", price, totalfee, calledno,"
                             " handlefee, addr, usetime, flag, zhanghao) VALUES (?, ?, ?, 0.5, ?, ?, 1, ?, ?, 1, 0)"),
              records, [&](QSqlQuery &q, qint64 n) {
                  q.addBindValue(QString::number(8001 + rng.bounded(256)));
                  q.addBindValue(first.addSecs(n * 30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                  q.addBindValue(1 + rng.bounded(32));
                  q.addBindValue(double(rng.bounded(2000)) / 100.0);
                  q.addBindValue(QStringLiteral("0%1").arg(rng.bounded(100000000)));
                  q.addBindValue(QStringLiteral("地区%1").arg(rng.bounded(300)));
                  q.addBindValue(rng.bounded(900));
              });
    std::printf("exports: %lld call records (filled in %.1f s)\n",
                db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong(), fill.elapsed() / 1000.0);

    QThread exchangeThread;
    PollingExchange exchange;
    exchange.moveToThread(&exchangeThread);
    exchangeThread.start();
    QMetaObject::invokeMethod(&exchange, [&] { exchange.begin(); }, Qt::BlockingQueuedConnection);
    Settings settings;
    settings.setSerialPort(QStringLiteral("99"));
    settings.setNetworkAddress(QStringLiteral("127.0.0.1"));
    settings.setNetworkPort(exchange.port);

    // The call-record grid over every record, as the window lists them.
    HuadanModel model;
    model.load(nullptr);
    const QString file = folder + QStringLiteral("/exports/calls.xlsx");

    // A running console has its windows up: fonts and styles are loaded
    // before anything is measured.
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
    report("exports", "idle, 3 s", exchange.latencies(), 3, exchange.answers() > 0);

    auto run = [&](const char *what, const std::function<bool()> &exportIt) {
        QFile::remove(file);
        exchange.restart();
        QElapsedTimer t;
        t.start();
        const bool ok = exportIt();
        const double seconds = t.elapsed() / 1000.0;
        // The polls held up by a blocked thread are answered now.
        waitFor([] { return false; }, 300);
        report("exports", what, exchange.latencies(), seconds, ok && QFile::exists(file));
    };
    const QString name = QStringLiteral("%1 records to .xlsx").arg(model.rowCount());
    run(qPrintable(QStringLiteral("export of ") + name + QStringLiteral(", off the window's thread")),
        [&] { return RunExport({ExportSheet{&model, {}}}, file).ok(); });
    // The same rows read through the model, slice by slice on the window's
    // thread, as a grid without a statement of its own is read (a proxy
    // hides the statement).
    if (sliced) {
        QIdentityProxyModel proxy;
        proxy.setSourceModel(&model);
        run(qPrintable(QStringLiteral("export of ") + name
                       + QStringLiteral(", read through the grid's model in slices")),
            [&] { return RunExport({ExportSheet{&proxy, {}}}, file).ok(); });
    }
    if (before)
        run(qPrintable(QStringLiteral("export of ") + name + QStringLiteral(", in one piece on the window's thread")),
            [&] { return ExportModelToExcel(model, file).ok(); });

    console.shutdown();
    QMetaObject::invokeMethod(&exchange, [&] { exchange.end(); }, Qt::BlockingQueuedConnection);
    exchangeThread.quit();
    exchangeThread.wait();
    return 0;
}
