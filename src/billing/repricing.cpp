/*
 * Gives unpriced call records a charge after the fact. The matching rows of huadan are first read
 * into memory, then one transaction computes a charge for each and updates the row it was read
 * from. The cancel flag is polled while reading, before each record and once more before the
 * commit, and a stop or a failed update rolls the transaction back.
 */
#include "billing/repricing.h"

#include "billing/charge.h"
#include "core/backgroundwork.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "db/database.h"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace pbx {

namespace {

// The columns stay QVariants as read, so that the update can bind them back unchanged to find the
// row again. exchangeRecord is true when zhanghao is null.
struct Unpriced {
    QVariant calling, endtime, type, calledno, usetime, addr;
    bool exchangeRecord = false;
};

QDate endDate(const QVariant &endtime)
{
    // endtime may come back as text or as a date-time value. One that cannot be read counts as
    // ended today.
    QDateTime at = endtime.typeId() == QMetaType::QString
        ? QDateTime::fromString(endtime.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        : endtime.toDateTime();
    return at.isValid() ? at.date() : Clock::now().date();
}

} // namespace

RepriceResult repriceUnpriced(Database &db)
{
    return repriceUnpriced(db, WorkControl());
}

RepriceResult repriceUnpriced(Database& db, const WorkControl& control)
{
    RepriceResult result;
    const auto cancelled = [] {
        RepriceResult r;
        r.cancelled = true;
        return r;
    };
    // Read to the end before the transaction starts, because the updates change addr, which this
    // select filters on.
    std::vector<Unpriced> rows;
    {
        auto q = db.query(QStringLiteral("select calling, endtime, \"type\", calledno, usetime, addr, zhanghao "
                                         "from huadan where addr like ?"),
                          { unpricedPlace() + QLatin1Char('%') });
        if (!q)
            return result;
        while (q->next()) {
            if (rows.size() % 4096 == 0 && control.cancelled())
                return cancelled();
            rows.push_back({ q->value(0), q->value(1), q->value(2), q->value(3), q->value(4), q->value(5),
                             q->value(6).isNull() });
        }
    }
    if (control.cancelled())
        return cancelled();
    if (!db.transaction())
        return result;
    // With 25000 rows the step is 250 and progress is told 100 times. With 40 rows the division
    // gives 0 and max() raises it to 1, which also keeps the modulo below from dividing by zero.
    const qint64 total = qint64(rows.size());
    qint64 done = 0;
    // Told about a hundred times over the run, not for every record.
    const qint64 every = std::max<qint64>(total / 100, 1);
    for (const Unpriced &r : rows) {
        if (control.cancelled()) {
            db.rollback();
            return cancelled();
        }
        if (++done % every == 0)
            control.report(done, total);
        const QString digits = r.calledno.toString();
        const qint64 seconds = r.usetime.toLongLong();
        const auto charge = computeCharge(db, digits, seconds,
                                          r.exchangeRecord ? ChargeSource::ExchangeRecord : ChargeSource::TrunkRelease,
                                          endDate(r.endtime));
        if (!charge) {
            ++result.left;
            continue;
        }
        // The rest of the old place name is the drop mark, if any.
        const QString place = charge->place + r.addr.toString().mid(unpricedPlace().size());
        // Rows alike in every column read here are the same call twice and
        // get the same charge, so they are matched by value.
        QSqlQuery u(db.connection());
        // In SQL a null never equals a bound value, so zhanghao is tested with "is null" or "is
        // not null" instead of a parameter.
        const QString sql = QStringLiteral("update huadan set price=?, totalfee=?, addr=?, flag=? where addr=? and "
                                           "calling=? and endtime=? and \"type\"=? and calledno=? and usetime=? and "
                                           "zhanghao is %1null")
                                .arg(r.exchangeRecord ? QString() : QStringLiteral("not "));
        if (!db.run(u, sql,
                    { moneyValue(charge->price), moneyValue(charge->total), place, charge->tariffType, r.addr,
                      r.calling, r.endtime, r.type, r.calledno, r.usetime })) {
            WriteErrorLog(QStringLiteral("repricing %1 to %2 at %3 failed: %4")
                              .arg(r.calling.toString(), digits, r.endtime.toString(), db.lastError()));
            db.rollback();
            return RepriceResult();
        }
        // Of two identical rows the first pass updates both and counts 2; the second no longer
        // finds the old addr and adds 0. An unknown count (-1) adds 0 as well.
        result.repriced += u.numRowsAffected() > 0 ? u.numRowsAffected() : 0;
    }
    if (control.cancelled()) {
        db.rollback();
        return cancelled();
    }
    if (!db.commit()) {
        db.rollback();
        return RepriceResult();
    }
    result.ok = true;
    return result;
}

} // namespace pbx
