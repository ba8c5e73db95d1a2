// The call-record path, measured: complete outgoing calls (EA15, digits,
// the one-second tick, EA17) and exchange records (EA62) go as bytes through
// the network framer, the dispatcher, pricing against 5,000 tariffs, the
// durable insert, the deposit check and a refresh of the current-records
// grid model, against a huadan table pre-filled with 10,000 and then
// 1,000,000 rows. Beside it, the raw limit: single-row durable inserts into
// the same file with the same settings.
//
// Usage: bench_records [records per case, default 2000] [work folder]

#include "billing/callrecords.h"
#include "billing/timedtasks.h"
#include "core/clock.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "link/dispatcher.h"
#include "link/framer.h"
#include "monitor/board.h"
#include "monitor/callprogress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <cstdio>

using namespace pbx;

namespace {

QDateTime g_now(QDate(2024, 5, 17), QTime(9, 0, 0));

QString digitCode(QRandomGenerator &rng, int length, bool toll)
{
    QString s = toll ? QStringLiteral("0") : QString::number(1 + rng.bounded(9));
    while (s.size() < length)
        s += QString::number(rng.bounded(10));
    return s;
}

void fillTariffs(Database &db, QRandomGenerator &rng)
{
    db.transaction();
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("insert into telecode(code,addr,\"type\",firsttime,firstrate,everytime,everyrate,"
                             "handlefeefixed) values(?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < 5000; ++i) {
        q.addBindValue(digitCode(rng, 3 + rng.bounded(4), i % 2 == 0));
        q.addBindValue(QStringLiteral("地区%1").arg(i));
        q.addBindValue(1 + rng.bounded(9));
        q.addBindValue(180);
        q.addBindValue(20 + rng.bounded(30));
        q.addBindValue(60);
        q.addBindValue(10 + rng.bounded(30));
        q.addBindValue(rng.bounded(5));
        q.exec();
    }
    db.commit();
}

// Adds rows to huadan until it holds target rows, spread over the 256
// extensions, in batches.
void fillRecords(Database &db, qint64 target, QRandomGenerator &rng)
{
    qint64 have = db.scalar(QStringLiteral("select count(*) from huadan")).toLongLong();
    QSqlQuery q(db.connection());
    while (have < target) {
        db.transaction();
        q.prepare(QStringLiteral("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                                 "usetime,flag,zhanghao) values(?,?,?,?,?,?,1,?,?,?,0)"));
        for (int i = 0; i < 50000 && have < target; ++i, ++have) {
            q.addBindValue(QString::number(8001 + rng.bounded(256)));
            q.addBindValue(QDateTime(QDate(2023, 1, 1), QTime(0, 0)).addSecs(have * 30).toString(
                QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            q.addBindValue(1 + rng.bounded(30));
            q.addBindValue(0.2);
            q.addBindValue(double(rng.bounded(100000)) / 10000.0);
            q.addBindValue(digitCode(rng, 8 + rng.bounded(4), rng.bounded(2)));
            q.addBindValue(QStringLiteral("地区"));
            q.addBindValue(rng.bounded(600));
            q.addBindValue(rng.bounded(10));
            q.exec();
        }
        db.commit();
    }
}

// Port 235 is the byte EB, which the exchange's framing reads as the end of
// the message; the feeder leaves it out.
int notTerminator(int port)
{
    return port == 0xEB ? 1 : port;
}

QByteArray hexBytes(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}

struct Rig {
    Board board;
    Dispatcher dispatcher;
    NetworkFramer framer;
    CallProgress progress { board };
    std::unique_ptr<CallRecords> records;
    std::unique_ptr<TimedTasks> tasks;
    QSqlQueryModel grid;
    int sent = 0;

    explicit Rig(Database &db)
    {
        QStringList numbers;
        for (int p = 1; p <= 256; ++p)
            numbers << QString::number(8000 + p);
        board.setExtensionLists(numbers, {});
        board.resetSlots(Clock::now());
        records = std::make_unique<CallRecords>(board, db, [this](const QString &) { ++sent; }, Settings());
        tasks = std::make_unique<TimedTasks>(board, db, [this](const QString &) { ++sent; },
                                             [] { return TimedTasks::BillingValues {}; });
        progress.registerWith(dispatcher);
        records->registerWith(dispatcher);
        // The current-records grid, reloaded as the main window does.
        QObject::connect(records.get(), &CallRecords::recordsChanged, records.get(), [this, &db] {
            QSqlQuery q(db.connection());
            db.run(q, QStringLiteral("select * from huadan order by endtime desc limit 50"));
            grid.setQuery(std::move(q));
            while (grid.canFetchMore())
                grid.fetchMore();
        });
    }
    void feed(const QByteArray &bytes)
    {
        for (const QString &m : framer.feed(bytes))
            dispatcher.Chuli(m);
    }
};

double outgoingCalls(Rig &rig, int n, QRandomGenerator &rng)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const int port = notTerminator(1 + rng.bounded(255));
        const int trunk = 1 + rng.bounded(30);
        QByteArray bytes = hexBytes(QStringLiteral("EA15%1%2EB").arg(port, 2, 16, QLatin1Char('0')).arg(trunk, 2, 16, QLatin1Char('0')));
        const QString number = digitCode(rng, 8 + rng.bounded(4), rng.bounded(2));
        for (QChar c : number) {
            const int d = c.digitValue() == 0 ? 10 : c.digitValue();
            bytes += hexBytes(QStringLiteral("EA16%1%2EB").arg(trunk, 2, 16, QLatin1Char('0')).arg(d, 2, 16, QLatin1Char('0')));
        }
        rig.feed(bytes);
        g_now = g_now.addSecs(30 + rng.bounded(600));
        rig.tasks->billableSeconds();
        rig.feed(hexBytes(QStringLiteral("EA17%1EB").arg(trunk, 2, 16, QLatin1Char('0'))));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double exchangeRecords(Rig &rig, int n, QRandomGenerator &rng)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const int port = notTerminator(1 + rng.bounded(255));
        QString digits = digitCode(rng, 8 + rng.bounded(4), rng.bounded(2));
        digits.replace(QLatin1Char('0'), QLatin1Char('A'));
        digits = (digits + QLatin1Char('E')).leftJustified(16, QLatin1Char('0'));
        auto hex2 = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); };
        const QString msg = QStringLiteral("EA62") + hex2(port) + QStringLiteral("00") + hex2(1 + rng.bounded(30))
            + QStringLiteral("051708") + QStringLiteral("%1").arg(rng.bounded(60), 2, 10, QLatin1Char('0')) + digits
            + QStringLiteral("EB");
        rig.feed(hexBytes(msg));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double rawInserts(Database &db, int n, QRandomGenerator &rng)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i)
        db.exec(QStringLiteral("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                               "usetime,flag,zhanghao)values(?,?,?,?,?,?,?,?,?,?,?)"),
                { QString::number(8001 + rng.bounded(256)), g_now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), 3,
                  0.2, 0.35, QStringLiteral("0105551234"), 1, QStringLiteral("北京"), 185, 3, 0 });
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Figures {
    double raw, outgoing, exchange; // records per second
};

Figures measure(Database &db, Rig &rig, int n, QRandomGenerator &rng)
{
    Figures f;
    f.raw = n / rawInserts(db, n, rng);
    f.outgoing = n / outgoingCalls(rig, n, rng);
    f.exchange = n / exchangeRecords(rig, n, rng);
    return f;
}

void print(const char *label, const Figures &f)
{
    std::printf("%-18s raw insert %8.1f rec/s | EA17 calls %8.1f rec/s (ratio %.2f) | EA62 records %8.1f rec/s "
                "(ratio %.2f)\n",
                label, f.raw, f.outgoing, f.outgoing / f.raw, f.exchange, f.exchange / f.raw);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int n = args.size() > 1 ? args.at(1).toInt() : 2000;
    QTemporaryDir tmp(args.size() > 2 ? args.at(2) + QStringLiteral("/bench-XXXXXX") : QString());
    ProgramFolder::set(tmp.path());
    Clock::setOverride([] { return g_now; });
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the database in %s\n", qPrintable(tmp.path()));
        return 1;
    }
    Database &db = Database::shared();
    QRandomGenerator rng(20240517);
    fillTariffs(db, rng);
    // Every extension is deposit-controlled with a limit it never reaches, so
    // every record runs the full sum.
    db.exec(QStringLiteral("update yonghu set limitmoney=1000000000"));
    Rig rig(db);

    std::printf("records per case: %d, folder %s\n", n, qPrintable(tmp.path()));
    fillRecords(db, 10000, rng);
    const Figures small = measure(db, rig, n, rng);
    print("10,000 rows", small);

    std::fflush(stdout);
    fillRecords(db, 1000000, rng);
    const Figures large = measure(db, rig, n, rng);
    print("1,000,000 rows", large);

    std::printf("cost per record at 1,000,000 / at 10,000 rows: EA17 %.2f, EA62 %.2f, raw insert %.2f\n",
                small.outgoing / large.outgoing, small.exchange / large.exchange, small.raw / large.raw);
    std::printf("level commands sent: %d, huadan rows at the end: %lld\n", rig.sent,
                db.scalar(QStringLiteral("select count(*) from huadan")).toLongLong());
    QDir logs(ProgramFolder::file(QStringLiteral("ErrorLog")));
    qint64 logBytes = 0;
    QByteArray firstLines;
    for (const QFileInfo &fi : logs.entryInfoList(QDir::Files)) {
        logBytes += fi.size();
        QFile f(fi.filePath());
        if (firstLines.size() < 1000 && f.open(QIODevice::ReadOnly))
            firstLines += f.read(1000);
    }
    std::printf("error log bytes: %lld\n%s", logBytes, firstLines.constData());
    return 0;
}
