#include "billing/charge.h"

#include "db/database.h"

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

std::optional<Tariff> findTariff(Database &db, const QString &digits, bool *failed)
{
    *failed = false;
    QVariantList params;
    for (const QString &p : tariffPrefixes(digits))
        params << p;
    // One indexed lookup of the six prefixes; the longest wins, then the
    // first stored row. On SQLite the few matching rows are compared here:
    // an ORDER BY would run a sorter, whose buffer is allocated and freed
    // (and the heap trimmed) for every call record.
    const bool sqlite = db.isSqlite();
    const QString columns = QStringLiteral("code, addr, \"type\", firsttime, firstrate, everytime, everyrate, "
                                           "handlefeefixed");
    const QString sql = sqlite
        ? QStringLiteral("select %1, rowid from telecode where code in (?,?,?,?,?,?)").arg(columns)
        : QStringLiteral("select %1, 0 from telecode where code in (?,?,?,?,?,?) "
                         "order by length(code) desc, ctid limit 1")
              .arg(columns);
    // Prepared once: it runs for every call record.
    QSqlQuery *q = db.cached(sql, params);
    if (!q) {
        *failed = true;
        return std::nullopt;
    }
    std::optional<Tariff> best;
    qint64 bestRow = 0;
    while (q->next()) {
        const QString code = q->value(0).toString();
        const qint64 row = q->value(8).toLongLong();
        if (best && (code.size() < best->code.size() || (code.size() == best->code.size() && row >= bestRow)))
            continue;
        Tariff t;
        t.code = code;
        t.addr = q->value(1).toString();
        t.type = q->value(2).toInt();
        t.firsttime = q->value(3).toLongLong();
        t.firstrate = q->value(4).toLongLong();
        t.everytime = q->value(5).toLongLong();
        t.everyrate = q->value(6).toLongLong();
        t.handlefeefixed = q->value(7).toLongLong();
        best = t;
        bestRow = row;
    }
    q->finish();
    return best;
}

std::optional<qint64> holidayPercent(Database &db, const QDate &date)
{
    const QString order = db.isSqlite() ? QStringLiteral("rowid") : QStringLiteral("ctid");
    QSqlQuery *q = db.cached(
        QStringLiteral("select zhekou from jieri where \"yue\"=? and ri=? order by %1 limit 1").arg(order),
        { date.month(), date.day() });
    if (!q)
        return std::nullopt;
    const qint64 percent = q->next() ? q->value(0).toLongLong() : qint64(100);
    q->finish();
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
