// The call-record path, measured: bursts of complete outgoing calls (EA15,
// digits, the one-second tick, EA17 on every trunk) and of exchange records
// (EA62) go as bytes, in blocks of at most 1024 like the network link reads
// them, through the console's link (framer, dispatcher), pricing against
// 5,000 tariffs, the record store (one transaction per block), the deposit
// check and a refresh of the current-records grid model, against a huadan
// table pre-filled with 10,000 and then 1,000,000 rows. Beside it, the raw
// limit: single-row durable inserts into the same file with the same
// settings, and pricing alone.
//
// Usage: bench_records [records per burst, default 3000] [work folder]
//        (PBX_BENCH_ROUNDS rounds at each size, default 5; the medians are
//        reported)
//        bench_records --window [work folder]   resident memory of the main
//            window (offscreen) over 1,000,000 records and caller-log rows
//        bench_records --tenyears [--pg] [records per burst] [work folder]
//            the same at 10,000 rows and on a copy of the ten-year fixture
//            (bench/tenyears.h, 10,000,000 records), on SQLite or (--pg) on
//            the PostgreSQL server of PBX_TEST_PG_*; beside it the engine's
//            own bulk insert into the same schema (every index and trigger,
//            one transaction, one prepared statement)
//
// Profiling one burst: run under `perf record -D -1 --control
// fifo:CTL` with PBX_BENCH_PERF_CTL=CTL and PBX_BENCH_PROFILE naming the
// burst ("10000/EA17", "1000000/EA62", "1000000/raw"); the events are on
// during that burst only. PBX_BENCH_PROFILE=each turns them on for every
// burst and has perf (started with --switch-output=signal) begin a new file
// after each: raw, EA17, EA62 at 10,000 rows, then at 1,000,000.

#include "admin/session.h"
#include "benchfill.h"
#include "tenyears.h"
#include "billing/charge.h"
#include "core/clock.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "app/console.h"
#include "monitor/ui/frmmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace pbx;

namespace {

QDateTime g_now(QDate(2024, 5, 17), QTime(9, 0, 0));
volatile qint64 g_sink = 0;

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
// extensions, one every 30 s from the start of 2023.
void fillRecords(Database &db, qint64 target, QRandomGenerator &rng)
{
    fillTable(db, QStringLiteral("huadan"),
              QStringLiteral("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                             "usetime,flag,zhanghao) values(?,?,?,?,?,?,1,?,?,?,0)"),
              target, [&rng](QSqlQuery &q, qint64 n) {
                  q.addBindValue(QString::number(8001 + rng.bounded(256)));
                  q.addBindValue(QDateTime(QDate(2023, 1, 1), QTime(0, 0)).addSecs(n * 30).toString(
                      QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                  q.addBindValue(1 + rng.bounded(30));
                  q.addBindValue(0.2);
                  q.addBindValue(double(rng.bounded(100000)) / 10000.0);
                  q.addBindValue(digitCode(rng, 8 + rng.bounded(4), rng.bounded(2)));
                  q.addBindValue(QStringLiteral("地区"));
                  q.addBindValue(rng.bounded(600));
                  q.addBindValue(rng.bounded(10));
              });
}

// Adds rows to laidian until it holds target rows.
void fillCallerLog(Database &db, qint64 target, QRandomGenerator &rng)
{
    fillTable(db, QStringLiteral("laidian"),
              QStringLiteral("insert into laidian(ldlx,calling,callendo,talktime) values(?,?,?,?)"), target,
              [&rng](QSqlQuery &q, qint64 n) {
                  q.addBindValue(rng.bounded(3) == 0 ? QStringLiteral("未接来电") : QStringLiteral("已接来电"));
                  q.addBindValue(digitCode(rng, 8 + rng.bounded(4), rng.bounded(2)));
                  q.addBindValue(QString::number(8001 + rng.bounded(256)));
                  q.addBindValue(QDateTime(QDate(2023, 1, 1), QTime(0, 0)).addSecs(n * 30).toString(
                      QStringLiteral("yyyy-MM-dd HH:mm:ss")));
              });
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
    Console console;
    QSqlQueryModel grid;
    int transactions = 0;

    explicit Rig(Database &db)
        : console(db)
    {
        console.loadExtensionLists();
        QObject::connect(&console.store(), &RecordStore::committed, &console, [this](int) { ++transactions; });
        // The current-records grid, reloaded as the main window does: at most
        // once per burst of records (the window's refresh is coalesced).
        QObject::connect(&console, &Console::recordsChanged, &console, [this] { dirty = true; });
        m_db = &db;
    }
    void refreshGrid()
    {
        if (!dirty)
            return;
        dirty = false;
        QSqlQuery q(m_db->connection());
        m_db->run(q, QStringLiteral("select * from huadan order by endtime desc limit 50"));
        grid.setQuery(std::move(q));
        while (grid.canFetchMore())
            grid.fetchMore();
    }
    // The bytes as the network link reads them: blocks of at most 1024.
    void feed(const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size(); at += 1024)
            console.link().receive(bytes.mid(at, 1024));
    }
    bool dirty = false;
    Database *m_db = nullptr;
};

QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

// n complete outgoing calls, 30 at a time (every trunk), each round one
// stream: seizures and digits, the billing tick, then the 30 releases.
double outgoingCalls(Rig &rig, int n, QRandomGenerator &rng)
{
    std::vector<QByteArray> calls, releases;
    for (int done = 0; done < n; done += 30) {
        QByteArray seize, release;
        for (int trunk = 1; trunk <= 30 && done + trunk <= n; ++trunk) {
            const int port = notTerminator(1 + rng.bounded(255));
            seize += hexBytes(QStringLiteral("EA15") + hex2(port) + hex2(trunk) + QStringLiteral("EB"));
            const QString number = digitCode(rng, 8 + rng.bounded(4), rng.bounded(2));
            for (QChar c : number) {
                const int d = c.digitValue() == 0 ? 10 : c.digitValue();
                seize += hexBytes(QStringLiteral("EA16") + hex2(trunk) + hex2(d) + QStringLiteral("EB"));
            }
            release += hexBytes(QStringLiteral("EA17") + hex2(trunk) + QStringLiteral("EB"));
        }
        calls.push_back(seize);
        releases.push_back(release);
    }
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < calls.size(); ++i) {
        rig.feed(calls[i]);
        g_now = g_now.addSecs(30 + rng.bounded(600));
        rig.console.timedTasks().billableSeconds();
        rig.feed(releases[i]);
        rig.refreshGrid();
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// n exchange records in one burst (the exchange uploading what it kept
// while the console was away).
double exchangeRecords(Rig &rig, int n, QRandomGenerator &rng)
{
    QByteArray burst;
    for (int i = 0; i < n; ++i) {
        const int port = notTerminator(1 + rng.bounded(255));
        QString digits = digitCode(rng, 8 + rng.bounded(4), rng.bounded(2));
        digits.replace(QLatin1Char('0'), QLatin1Char('A'));
        digits = (digits + QLatin1Char('E')).leftJustified(16, QLatin1Char('0'));
        const QString msg = QStringLiteral("EA62") + hex2(port) + QStringLiteral("00") + hex2(1 + rng.bounded(30))
            + QStringLiteral("051708") + QStringLiteral("%1").arg(rng.bounded(60), 2, 10, QLatin1Char('0')) + digits
            + QStringLiteral("EB");
        burst += hexBytes(msg);
    }
    QElapsedTimer timer;
    timer.start();
    qint64 refreshed = 0;
    for (qsizetype at = 0; at < burst.size(); at += 1024) {
        rig.console.link().receive(burst.mid(at, 1024));
        // The window's grid reloads a few times a second during a burst.
        if (timer.elapsed() - refreshed >= 250) {
            rig.refreshGrid();
            refreshed = timer.elapsed();
        }
    }
    rig.refreshGrid();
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

// Pricing alone: the tariff and holiday lookups and the charge.
double pricing(Database &db, int n, QRandomGenerator &rng)
{
    QStringList numbers;
    for (int i = 0; i < 1000; ++i)
        numbers << digitCode(rng, 8 + rng.bounded(4), rng.bounded(2));
    QElapsedTimer timer;
    timer.start();
    qint64 sum = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = computeCharge(db, numbers.at(i % numbers.size()), 30 + i % 600, ChargeSource::ExchangeRecord,
                                     g_now.date());
        sum += c ? c->total : 0;
    }
    const double s = double(timer.nsecsElapsed()) / 1e9;
    g_sink = sum;
    return n / s;
}

struct Figures {
    double raw, outgoing, exchange; // records per second
    double outgoingCpu, exchangeCpu; // processor time per record, ms
};

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Turns the events of a waiting `perf record` on for the burst named in
// PBX_BENCH_PROFILE, and off after it.
class Profiled
{
public:
    Profiled(qint64 rows, const char *burst)
    {
        const QByteArray ctl = qgetenv("PBX_BENCH_PERF_CTL");
        const QByteArray which = qgetenv("PBX_BENCH_PROFILE");
        m_each = which == "each";
        if (ctl.isEmpty() || (!m_each && which != QByteArray::number(rows) + '/' + burst))
            return;
        m_ctl = std::fopen(ctl.constData(), "w");
        tell("enable");
    }
    ~Profiled()
    {
        tell("disable");
        if (!m_ctl)
            return;
        std::fclose(m_ctl);
        if (m_each) {
            kill(getppid(), SIGUSR2);
            usleep(300000); // the new file is open before the next burst
        }
    }

private:
    void tell(const char *command)
    {
        if (!m_ctl)
            return;
        std::fprintf(m_ctl, "%s\n", command);
        std::fflush(m_ctl);
    }
    std::FILE *m_ctl = nullptr;
    bool m_each = false;
};

Figures measureOnce(Database &db, Rig &rig, int n, QRandomGenerator &rng, qint64 rows)
{
    Figures f;
    // The raw loop is bounded by the disk's sync rate: a few hundred rows
    // tell it as well as thousands.
    const int rawRows = std::min(n, 500);
    {
        Profiled p(rows, "raw");
        f.raw = rawRows / rawInserts(db, rawRows, rng);
    }
    double cpu = cpuSeconds();
    {
        Profiled p(rows, "EA17");
        f.outgoing = n / outgoingCalls(rig, n, rng);
    }
    f.outgoingCpu = (cpuSeconds() - cpu) * 1000 / n;
    cpu = cpuSeconds();
    {
        Profiled p(rows, "EA62");
        f.exchange = n / exchangeRecords(rig, n, rng);
    }
    f.exchangeCpu = (cpuSeconds() - cpu) * 1000 / n;
    return f;
}

void print(const char *label, const Figures &f)
{
    std::printf("%-18s raw insert %8.1f rec/s | EA17 calls %8.1f rec/s (ratio %.2f) | EA62 burst %8.1f rec/s "
                "(ratio %.2f)\n",
                label, f.raw, f.outgoing, f.outgoing / f.raw, f.exchange, f.exchange / f.raw);
    std::printf("%-18s processor time per record: EA17 %.3f ms of %.3f ms, EA62 %.3f ms of %.3f ms\n", "",
                f.outgoingCpu, 1000 / f.outgoing, f.exchangeCpu, 1000 / f.exchange);
    std::fflush(stdout);
}

// The median over the rounds of one figure of each round.
template<typename Figure>
double median(const std::vector<Figures> &rounds, Figure figure)
{
    std::vector<double> v;
    for (const Figures &f : rounds)
        v.push_back(figure(f));
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The same rounds `rounds` times at one table size: the rows a round adds
// are deleted after it, so every round starts from the same size. One
// round's figures move with whatever else the machine is doing (a sync that
// waits on the disk, another process); the median of the rounds, taken for
// each figure and each ratio on its own, is what is reported.
struct Summary {
    Figures median;
    double outgoingRatio, exchangeRatio;
};

Summary measure(Database &db, Rig &rig, int n, QRandomGenerator &rng, int rounds, const char *label)
{
    const qint64 rows = db.scalar(QStringLiteral("select count(*) from huadan")).toLongLong();
    const qint64 lastRow = db.scalar(QStringLiteral("select max(rowid) from huadan")).toLongLong();
    std::vector<Figures> all;
    for (int round = 1; round <= rounds; ++round) {
        if (db.isSqlite())
            db.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
        all.push_back(measureOnce(db, rig, n, rng, rows));
        print(qPrintable(QStringLiteral("%1 #%2").arg(QLatin1String(label)).arg(round)), all.back());
        db.exec(QStringLiteral("delete from huadan where rowid > ?"), { lastRow });
    }
    Summary s { { median(all, [](const Figures &f) { return f.raw; }),
                  median(all, [](const Figures &f) { return f.outgoing; }),
                  median(all, [](const Figures &f) { return f.exchange; }),
                  median(all, [](const Figures &f) { return f.outgoingCpu; }),
                  median(all, [](const Figures &f) { return f.exchangeCpu; }) },
                median(all, [](const Figures &f) { return f.outgoing / f.raw; }),
                median(all, [](const Figures &f) { return f.exchange / f.raw; }) };
    std::printf("%-18s median of %d: raw insert %8.1f rec/s | EA17 calls %8.1f rec/s (ratio %.2f) | EA62 burst "
                "%8.1f rec/s (ratio %.2f) | processor time per record EA17 %.3f ms, EA62 %.3f ms\n",
                label, rounds, s.median.raw, s.median.outgoing, s.outgoingRatio, s.median.exchange, s.exchangeRatio,
                s.median.outgoingCpu, s.median.exchangeCpu);
    return s;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The main window, offscreen, over a database of 1,000,000 call records and
// 1,000,000 caller-log rows (built first in a process of its own).
int windowMemory(const QString &folder, bool build)
{
    ProgramFolder::set(folder);
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the database in %s\n", qPrintable(folder));
        return 1;
    }
    Database &db = Database::shared();
    if (build) {
        QRandomGenerator rng(20240518);
        QElapsedTimer t;
        t.start();
        fillRecords(db, 1000000, rng);
        fillCallerLog(db, 1000000, rng);
        std::printf("window fixture: 1,000,000 records and 1,000,000 caller-log rows built in %.1f s\n",
                    t.elapsed() / 1000.0);
        return 0;
    }
    const long before = residentKb();
    LoginState::current().clear();
    Console console(db);
    TfrmMain window(console.mainWindowLinks());
    window.resize(1280, 800);
    window.show();
    QTest::qWait(1500);
    window.reloadCurrentRecords();
    window.reloadCallerLog();
    QTest::qWait(500);
    std::printf("main window (offscreen) with 1,000,000 records and 1,000,000 caller-log rows: VmRSS %ld kB "
                "(%ld kB before the window)\n",
                residentKb(), before);
    return 0;
}

// The engine's own bulk insert: n rows like the record path's through one
// prepared statement in one transaction (or one per `perCommit` rows, as
// the record path commits each block it receives), into the same table with
// every index and trigger. Rows per second; the rows are deleted again.
double bulkInsert(Database &db, int n, QRandomGenerator &rng, int perCommit = 0)
{
    const qint64 lastRow = db.scalar(QStringLiteral("select max(rowid) from huadan")).toLongLong();
    QSqlQuery q(db.connection());
    QElapsedTimer timer;
    timer.start();
    db.transaction();
    q.prepare(QStringLiteral("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                             "usetime,flag,zhanghao,recordkey)values(?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < n; ++i) {
        q.addBindValue(QString::number(8001 + rng.bounded(256)));
        q.addBindValue(g_now.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.addBindValue(1 + rng.bounded(30));
        q.addBindValue(0.2);
        q.addBindValue(double(rng.bounded(100000)) / 10000.0);
        q.addBindValue(digitCode(rng, 8 + rng.bounded(4), rng.bounded(2)));
        q.addBindValue(1);
        q.addBindValue(QStringLiteral("地区"));
        q.addBindValue(rng.bounded(600));
        q.addBindValue(rng.bounded(10));
        q.addBindValue(0);
        q.addBindValue(QStringLiteral("2024 BULK%1%2").arg(lastRow).arg(i));
        q.exec();
        if (perCommit > 0 && (i + 1) % perCommit == 0) {
            db.commit();
            db.transaction();
        }
    }
    db.commit();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    db.exec(QStringLiteral("delete from huadan where rowid > ?"), { lastRow });
    return n / s;
}

// Opens `database` (a scratch one, made anew) on the test server, or the
// SQLite file of `folder`.
bool openFor(bool pg, const QString &folder, const QString &database)
{
    Database &db = Database::shared();
    db.close();
    if (!pg) {
        QDir().mkpath(folder);
        ProgramFolder::set(folder);
        return ConnectDatabase();
    }
    ProgramFolder::set(folder);
    return ConnectDatabase(tenyears::serverConfig(database));
}

bool onServer(const QString &sql)
{
    QString error;
    if (tenyears::detail::onCatalogue(sql, &error))
        return true;
    std::printf("%s: %s\n", qPrintable(sql), qPrintable(error));
    return false;
}

Summary measureAt(bool pg, const QString &label, int n, int rounds, QRandomGenerator &rng, double *bulk)
{
    Database &db = Database::shared();
    fillTariffs(db, rng);
    db.exec(QStringLiteral("update yonghu set limitmoney=1000000000"));
    if (pg)
        db.exec(QStringLiteral("ANALYZE"));
    Summary s;
    {
        Rig rig(db);
        s = measure(db, rig, n, rng, rounds, qPrintable(label));
    }
    *bulk = bulkInsert(db, n, rng);
    std::printf("%-18s the engine's bulk insert (one transaction): %8.1f rec/s\n", qPrintable(label), *bulk);
    // A block of 1 KiB holds 56 exchange records (EA62): the record path
    // commits that often.
    std::printf("%-18s the same, committed every 56 rows:            %8.1f rec/s\n", qPrintable(label),
                bulkInsert(db, n, rng, 56));
    return s;
}

// PBX_BENCH_AFTER: statements (";" between them) run on each stage's
// database as opened, so that what an opening would put back stays out
// (e.g. a trigger, to measure without it).
void runAfterOpening(Database &db)
{
    for (const QString &sql : qEnvironmentVariable("PBX_BENCH_AFTER").split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!db.exec(sql))
            std::printf("PBX_BENCH_AFTER: %s failed\n", qPrintable(sql));
}

int tenYears(bool pg, int n, const QString &work)
{
    if (pg && !tenyears::serverConfigured()) {
        std::fprintf(stderr, "PBX_TEST_PG_* not set\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = qBound(1, qEnvironmentVariableIsSet("PBX_BENCH_ROUNDS")
                                     ? qEnvironmentVariableIntValue("PBX_BENCH_ROUNDS") : 5, 99);
    QRandomGenerator rng(20240517);
    Clock::setOverride([] { return g_now; });
    std::printf("records per burst: %d, %s\n", n, pg ? "PostgreSQL" : "SQLite");

    // 10,000 rows, in a database of their own.
    QTemporaryDir small(work + QStringLiteral("/bench-XXXXXX"));
    const QString smallDb = QStringLiteral("pbx_bench_records_small");
    if (pg && !(onServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(smallDb))
                && onServer(QStringLiteral("CREATE DATABASE %1").arg(smallDb))))
        return 1;
    if (!openFor(pg, small.path(), smallDb)) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    fillRecords(Database::shared(), 10000, rng);
    runAfterOpening(Database::shared());
    double smallBulk = 0;
    const Summary few = measureAt(pg, QStringLiteral("10,000 rows"), n, rounds, rng, &smallBulk);
    Database::shared().close();
    if (pg)
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(smallDb));

    // The ten years, on a copy (the rounds add and remove records).
    QElapsedTimer copying;
    copying.start();
    {
        QString error;
        if (!tenyears::open(Database::shared(), pg ? tenyears::Engine::Postgres : tenyears::Engine::Sqlite, work,
                            &error)) {
            std::fprintf(stderr, "the ten-year fixture: %s\n", qPrintable(error));
            return 1;
        }
        if (!pg)
            Database::shared().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        Database::shared().close();
    }
    const QString copyFolder = work + QStringLiteral("/tenyears-copy");
    const QString copyDb = QStringLiteral("pbx_tenyears_copy");
    if (pg) {
        if (!(onServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(copyDb))
              && onServer(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(copyDb, QLatin1String(tenyears::kPgDatabase)))))
            return 1;
    } else {
        QDir(copyFolder).removeRecursively();
        QDir().mkpath(copyFolder);
        if (!QFile::copy(tenyears::sqliteFolder(work) + QStringLiteral("/switch.mdb"),
                         copyFolder + QStringLiteral("/switch.mdb"))) {
            std::fprintf(stderr, "cannot copy the fixture\n");
            return 1;
        }
    }
    if (!openFor(pg, copyFolder, copyDb)) {
        std::fprintf(stderr, "cannot open the copy: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    // PBX_BENCH_SETUP: statements run on the copy first (";" between them),
    // e.g. to take out a trigger or an index and measure without it.
    // The copy is opened again afterwards, as the next start would.
    const QStringList setup = qEnvironmentVariable("PBX_BENCH_SETUP").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &sql : setup)
        if (!Database::shared().exec(sql))
            std::printf("PBX_BENCH_SETUP: %s failed\n", qPrintable(sql));
    if (!setup.isEmpty() && !openFor(pg, copyFolder, copyDb)) {
        std::fprintf(stderr, "cannot open the copy again: %s\n", qPrintable(Database::shared().lastError()));
        return 1;
    }
    runAfterOpening(Database::shared());
    std::printf("ten-year fixture copied and opened in %.1f s: %lld rows in huadan\n", copying.elapsed() / 1000.0,
                Database::shared().scalar(QStringLiteral("select count(*) from huadan")).toLongLong());
    double largeBulk = 0;
    const Summary many = measureAt(pg, QStringLiteral("10,000,000 records"), n, rounds, rng, &largeBulk);
    Database::shared().close();
    if (pg)
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(copyDb));
    else
        QDir(copyFolder).removeRecursively();

    std::printf("cost per record at 10,000,000 / at 10,000 rows (medians): EA17 %.2f, EA62 %.2f, raw insert %.2f, "
                "bulk insert %.2f\n",
                few.median.outgoing / many.median.outgoing, few.median.exchange / many.median.exchange,
                few.median.raw / many.median.raw, smallBulk / largeBulk);
    std::printf("record path against the engine's bulk insert: EA62 %.2f at 10,000 rows, %.2f at 10,000,000\n",
                few.median.exchange / smallBulk, many.median.exchange / largeBulk);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // As the console does.
    Clock::readTimeZoneOnce();
    if (argc > 1 && (std::strcmp(argv[1], "--window") == 0 || std::strcmp(argv[1], "--window-fixture") == 0)) {
        const bool build = std::strcmp(argv[1], "--window-fixture") == 0;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return windowMemory(app.arguments().value(2), build);
    }
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--tenyears") == 0) {
        QStringList rest = app.arguments().mid(2);
        const bool pg = rest.removeAll(QStringLiteral("--pg")) > 0;
        return tenYears(pg, rest.value(0, QStringLiteral("3000")).toInt(), rest.value(1, QDir::currentPath()));
    }
    const QStringList args = app.arguments();
    const int n = args.size() > 1 ? args.at(1).toInt() : 3000;
    QTemporaryDir tmp(args.size() > 2 ? args.at(2) + QStringLiteral("/bench-XXXXXX") : QString());
    ProgramFolder::set(tmp.path());
    Clock::setOverride([] { return g_now; });
    if (!ConnectDatabase()) {
        std::fprintf(stderr, "cannot open the database in %s\n", qPrintable(tmp.path()));
        return 1;
    }
    Database &db = Database::shared();
    for (const QString &sql : qEnvironmentVariable("PBX_BENCH_SETUP").split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!db.exec(sql))
            std::printf("PBX_BENCH_SETUP: %s failed\n", qPrintable(sql));
    QRandomGenerator rng(20240517);
    fillTariffs(db, rng);
    // Every extension is deposit-controlled with a limit it never reaches, so
    // every record runs the full check.
    db.exec(QStringLiteral("update yonghu set limitmoney=1000000000"));
    Rig rig(db);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("records per burst: %d, folder %s\n", n, qPrintable(tmp.path()));
    std::printf("pricing alone: %.0f calls/s\n", pricing(db, 100000, rng));
    const int rounds = qBound(1, qEnvironmentVariableIsSet("PBX_BENCH_ROUNDS")
                                     ? qEnvironmentVariableIntValue("PBX_BENCH_ROUNDS") : 5, 99);
    fillRecords(db, 10000, rng);
    const Summary small = measure(db, rig, n, rng, rounds, "10,000 rows");

    QElapsedTimer fill;
    fill.start();
    fillRecords(db, 1000000, rng);
    std::printf("filled to 1,000,000 rows in %.1f s\n", fill.elapsed() / 1000.0);
    const Summary large = measure(db, rig, n, rng, rounds, "1,000,000 rows");

    std::printf("cost per record at 1,000,000 / at 10,000 rows (medians): EA17 %.2f, EA62 %.2f, raw insert %.2f\n",
                small.median.outgoing / large.median.outgoing, small.median.exchange / large.median.exchange,
                small.median.raw / large.median.raw);
    std::printf("transactions: %d, records waiting: %d, huadan rows at the end: %lld\n", rig.transactions,
                rig.console.store().waitingRecords(),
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
