#include "billing/charge.h"

#include "db/database.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <cstdlib>

namespace pbx {

QString fallbackPlace()
{
    return QStringLiteral("系统自认");
}

QString unpricedPlace()
{
    return QStringLiteral("未定价");
}

QString linkDropMark()
{
    return QStringLiteral("[断线]");
}

QString badDateMark()
{
    return QStringLiteral("[日期无效]");
}

ChargeResult tariffCharge(const Tariff &t, const QString &digits, qint64 seconds, qint64 holidayPercent)
{
    ChargeResult r;
    Money total = fromFen(t.firstrate);
    if (t.firsttime < seconds) {
        const qint64 rem = seconds - t.firsttime;
        const qint64 every = t.everytime > 0 ? t.everytime : 1;
        qint64 units = rem / every;
        if (units < 1)
            units = 1;
        else if (rem % every != 0)
            ++units;
        // everyrate x units x zhekou is the discounted part in ten-thousandths
        // exactly, so no binary fraction creeps into the sum.
        if (digits.startsWith(QLatin1Char('0')))
            total += t.everyrate * units * holidayPercent;
        else
            total += fromFen(t.everyrate * units);
        total += fromFen(t.handlefeefixed);
    }
    r.total = total;
    r.price = fromFen(t.firstrate > 0 ? t.firstrate : t.everyrate);
    r.place = t.addr;
    r.tariffType = t.type;
    return r;
}

std::optional<ChargeResult> fallbackCharge(const QString &digits, qint64 seconds, ChargeSource source)
{
    if (digits.isEmpty() || !digits.at(0).isDigit() || digits.at(0).unicode() > '9')
        return std::nullopt;
    const bool toll = digits.at(0) == QLatin1Char('0');
    ChargeResult r;
    r.place = fallbackPlace();
    r.tariffType = 0;
    if (source == ChargeSource::TrunkRelease) {
        r.total = r.price = toll ? 6000 : 2200;
    } else {
        // 0.06 a second; otherwise 0.22 a minute pro rata, rounded to even.
        r.total = toll ? seconds * 600 : roundDivEven(seconds * 2200, 60);
        r.price = 0;
    }
    return r;
}

QStringList tariffPrefixes(const QString &digits)
{
    QStringList out;
    for (int n = 6; n >= 1; --n)
        out << digits.left(n);
    return out;
}

namespace {
// telecode as the record path reads it: every row by its code (the first
// stored row of a code), read again whenever the table may have changed
// (tableChanges: the tariff window, an import, a restore), so a call is priced
// with a few hash lookups instead of a query.
struct TariffTable {
    QString connection;
    quint64 changes = 0;
    bool loaded = false;
    QElapsedTimer read;
    QHash<QString, Tariff> byCode;
};

// On a database server other desks edit tariffs too: the server announces
// their changes, which move the change counter (ChangeNotifier). In case a
// notice cannot come (no notifier listens), the table is also read again
// after this long.
constexpr qint64 ServerTariffFreshMs = 5000;

// One per thread: a repricing on a worker thread prices with its own copy
// while the record path goes on with the window thread's.
TariffTable &tariffTable()
{
    thread_local TariffTable table;
    return table;
}

bool loadTariffs(Database &db, TariffTable &table)
{
    const quint64 changes = tableChanges("telecode");
    auto q = db.query(QStringLiteral("select code, addr, \"type\", firsttime, firstrate, everytime, everyrate, "
                                     "handlefeefixed from telecode order by rowid"));
    if (!q) {
        table.loaded = false;
        return false;
    }
    QHash<QString, Tariff> rows;
    while (q->next()) {
        Tariff t;
        t.code = q->value(0).toString();
        if (rows.contains(t.code))
            continue;
        t.addr = q->value(1).toString();
        t.type = q->value(2).toInt();
        t.firsttime = q->value(3).toLongLong();
        t.firstrate = q->value(4).toLongLong();
        t.everytime = q->value(5).toLongLong();
        t.everyrate = q->value(6).toLongLong();
        t.handlefeefixed = q->value(7).toLongLong();
        rows.insert(t.code, t);
    }
    table.byCode.swap(rows);
    table.connection = db.connectionName();
    table.changes = changes;
    table.read.start();
    table.loaded = true;
    return true;
}

// Today's holiday row, read at most every few seconds: jieri is kept by
// other programs too, whose edits count within that time.
struct HolidayRow {
    QString connection;
    QDate date;
    quint64 changes = 0;
    QElapsedTimer read;
    qint64 percent = 100;
};
constexpr qint64 HolidayFreshMs = 5000;
} // namespace

std::optional<Tariff> findTariff(Database &db, const QString &digits, bool *failed)
{
    *failed = false;
    TariffTable &table = tariffTable();
    if (!table.loaded || table.changes != tableChanges("telecode") || table.connection != db.connectionName()
        || (!db.isSqlite() && table.read.elapsed() > ServerTariffFreshMs)) {
        if (!loadTariffs(db, table)) {
            *failed = true;
            return std::nullopt;
        }
    }
    // The longest matching prefix wins.
    for (const QString &prefix : tariffPrefixes(digits)) {
        const auto it = table.byCode.constFind(prefix);
        if (it != table.byCode.constEnd())
            return *it;
    }
    return std::nullopt;
}

std::optional<qint64> holidayPercent(Database &db, const QDate &date)
{
    thread_local HolidayRow cached; // per thread, as the tariff table
    if (cached.read.isValid() && cached.date == date && cached.connection == db.connectionName()
        && cached.changes == tableChanges("jieri") && cached.read.elapsed() < HolidayFreshMs)
        return cached.percent;
    const quint64 changes = tableChanges("jieri");
        QSqlQuery *q = db.cached(
        QStringLiteral("select zhekou from jieri where \"yue\"=? and ri=? order by rowid limit 1"),
        { date.month(), date.day() });
    if (!q) {
        cached.read.invalidate();
        return std::nullopt;
    }
    const qint64 percent = q->next() ? q->value(0).toLongLong() : qint64(100);
    q->finish();
    cached.connection = db.connectionName();
    cached.date = date;
    cached.changes = changes;
    cached.percent = percent;
    cached.read.start();
    return percent;
}

std::optional<ChargeResult> computeCharge(Database &db, const QString &digits, qint64 seconds, ChargeSource source,
                                          const QDate &today)
{
    const std::optional<qint64> percent = holidayPercent(db, today);
    if (!percent)
        return std::nullopt;
    bool failed = false;
    const std::optional<Tariff> tariff = findTariff(db, digits, &failed);
    if (failed)
        return std::nullopt;
    if (tariff)
        return tariffCharge(*tariff, digits, seconds, *percent);
    return fallbackCharge(digits, seconds, source);
}

qint64 trunkBillableSeconds(const QDateTime &now, const QDateTime &seized, int reversalFlag, int billingDelay,
                            bool reversalMode)
{
    const qint64 ms = std::llabs(seized.msecsTo(now));
    const qint64 elapsed = roundDivEven(ms, 1000);
    const qint64 delay = reversalMode ? (reversalFlag == 999 ? 1 : 88) : billingDelay;
    return elapsed - delay;
}

} // namespace pbx
