// Trunk occupancy over many overlapping calls: what the summaries give
// against the trunks busy second by second, while calls are stored, moved,
// repriced, settled and removed.

#include "statistics/statistics.h"

#include "billing/recordstore.h"
#include "db/tempdb.h"
#include "db/trafficsummary.h"

#include <QRandomGenerator>
#include <QSqlRecord>

#include <algorithm>

using namespace pbx;

namespace {

const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QLatin1String(kStamp));
}

qint64 wallSeconds(const QDateTime& t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

// Calls ending within the first three weeks of March 2024 (days 19783 to
// 19803 since 1970: three blocks of the summaries meet at 19784 and 19792 and
// 19800), a few hours at most, some of none or below zero, a few over
// midnight for a day or two, one longer than a week, and at 10:00 on the 5th
// forty at once (more than the exchange has trunks).
bool storeCalls(Database& db)
{
    QRandomGenerator rng(20240301);
    QStringList rows;
    QVariantList params;
    const QDateTime first = at("2024-03-01 00:00:00");
    const auto add = [&](const QDateTime& end, qint64 seconds) {
        rows << QStringLiteral("('8001', ?, ?, '北京', 1)");
        params << end.toString(QLatin1String(kStamp)) << seconds;
    };
    for (int i = 0; i < 600; ++i) {
        const QDateTime end = first.addSecs(rng.bounded(21 * 86400));
        const int kind = rng.bounded(20);
        const qint64 seconds = kind == 0 ? 0
            : kind == 1                  ? -5
            : kind == 2                  ? 3600 + rng.bounded(2 * 86400)
                                         : 1 + rng.bounded(2 * 3600);
        add(end, seconds);
    }
    for (int i = 0; i < 40; ++i)
        add(at("2024-03-05 10:00:00").addSecs(rng.bounded(600)), 1200 + rng.bounded(600));
    add(at("2024-03-20 12:34:56"), 9 * 86400 + 17);
    for (int i = 0; i < rows.size(); i += 100)
        if (!db.exec(QStringLiteral("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES ")
                    + rows.mid(i, 100).join(QLatin1Char(',')),
                params.mid(i * 2, 200)))
            return false;
    return true;
}

// Trunk occupancy by its definition, from every call record there is,
// settled or not: each second of the range counts the calls in progress
// then (from a call's end time less its seconds, at most a week, to its end),
// at most 32 of them.
QList<QuarterLoad> fromTheRows(Database& db, const QDateTime& from, const QDateTime& to)
{
    const qint64 begin = wallSeconds(from), finish = wallSeconds(to) + 1;
    std::vector<int> change(size_t(std::max<qint64>(finish - begin, 0) + 1), 0);
    auto q = db.query("SELECT endtime, usetime FROM huadan_history");
    while (q && q->next()) {
        const QDateTime end = QDateTime::fromString(q->value(0).toString(), QLatin1String(kStamp));
        if (!end.isValid())
            continue;
        const qint64 e = wallSeconds(end);
        const qint64 s
            = e - std::clamp<qint64>(q->value(1).toLongLong(), 0, TrafficStatistics::MaxCallSeconds);
        const qint64 lo = std::max(s, begin), hi = std::min(e, finish);
        if (lo < hi) {
            ++change[size_t(lo - begin)];
            --change[size_t(hi - begin)];
        }
    }
    std::vector<qint64> total(96, 0), seen(96, 0), peak(96, 0);
    int busy = 0;
    for (qint64 second = begin; second < finish; ++second) {
        busy += change[size_t(second - begin)];
        const size_t slot = size_t(second % 86400 / 900);
        const int n = std::min(busy, TrafficStatistics::TrunkCount);
        ++seen[slot];
        total[slot] += n;
        peak[slot] = std::max<qint64>(peak[slot], n);
    }
    QList<QuarterLoad> out;
    for (int i = 0; i < 96; ++i)
        out.append({ i, seen[size_t(i)] ? double(total[size_t(i)]) / double(seen[size_t(i)]) : 0,
            int(peak[size_t(i)]) });
    return out;
}

QString loadText(const QList<QuarterLoad>& load)
{
    QStringList out;
    for (const QuarterLoad& l : load)
        out << QStringLiteral("%1:%2:%3").arg(l.quarter).arg(QString::number(l.average, 'g', 12)).arg(l.peak);
    return out.join(QLatin1Char(' '));
}

// Ranges over whole blocks of days and across their borders, part quarters
// at both ends, within one quarter, the busy hour of the 5th, and before
// every call.
const char* const kRanges[][2] = {
    { "2024-02-20 00:00:00", "2024-03-31 23:59:59" },
    { "2024-03-03 07:07:07", "2024-03-17 16:16:16" },
    { "2024-03-08 23:50:01", "2024-03-09 00:20:00" },
    { "2024-03-05 10:03:00", "2024-03-05 10:11:59" },
    { "2024-03-05 00:00:00", "2024-03-05 23:59:59" },
    { "2024-03-11 12:00:00", "2024-03-16 00:00:00" },
    { "2024-01-01 00:00:00", "2024-01-31 23:59:59" },
};

// The figures the statistics give, range by range.
QStringList figures(Database& db)
{
    TrafficStatistics stats(db);
    QStringList out;
    for (const auto& r : kRanges) {
        QList<QuarterLoad> load;
        out << QStringLiteral("%1 - %2: %3")
                   .arg(r[0], r[1],
                       stats.trunkLoad(at(r[0]), at(r[1]), &load) ? loadText(load)
                                                                  : QStringLiteral("failed"));
    }
    return out;
}

QStringList expected(Database& db)
{
    QStringList out;
    for (const auto& r : kRanges)
        out << QStringLiteral("%1 - %2: %3").arg(r[0], r[1], loadText(fromTheRows(db, at(r[0]), at(r[1]))));
    return out;
}

QString trunkRows(Database& db)
{
    QStringList out;
    for (const char* sql : { "SELECT t, delta FROM huadan_trunk_event ORDER BY 1",
             "SELECT q, carried, secs, peak FROM huadan_trunk_quarter ORDER BY 1",
             "SELECT block, slot, secs, peak FROM huadan_trunk_block ORDER BY 1, 2" }) {
        auto q = db.query(QLatin1String(sql));
        while (q && q->next()) {
            QStringList row;
            for (int i = 0; i < q->record().count(); ++i)
                row << q->value(i).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// The trunk summaries as building them afresh from the records gives (or
// what failed).
QString rebuiltTrunkRows(Database& db)
{
    if (!db.transaction())
        return QStringLiteral("no transaction: ") + db.lastError();
    if (!schema::buildSummaries(db)) {
        const QString why = db.lastError();
        db.rollback();
        return QStringLiteral("not rebuilt: ") + why;
    }
    if (!db.commit())
        return QStringLiteral("not committed: ") + db.lastError();
    return trunkRows(db);
}

const QString kColumns = QStringLiteral("calling, endtime, \"type\", price, totalfee, calledno, handlefee, "
                                        "addr, usetime, flag, zhanghao, addfee, recordkey");

} // namespace

class TestTrunkLoad : public QObject {
    Q_OBJECT

private slots:
    // The statements change the calls; the figures are then those of the
    // rows. Settling and removing take records away, leaving the figures as
    // they were.
    void followsTheCalls_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("removals");
        QTest::newRow("as stored") << QStringList {} << QStringList {};
        QTest::newRow("calls moved and lengthened")
            << QStringList { "UPDATE huadan SET endtime = '2024-03-09 00:00:00' WHERE rowid % 9 = 0",
                   "UPDATE huadan SET usetime = usetime + 1800 WHERE rowid % 5 = 1",
                   "UPDATE huadan SET usetime = 0 WHERE rowid % 11 = 2",
                   "UPDATE huadan SET endtime = NULL WHERE rowid % 13 = 3",
                   "UPDATE huadan SET endtime = '2024-03-05 10:10:00', usetime = 7200 WHERE rowid % 17 = 4" }
            << QStringList {};
        QTest::newRow("repriced") << QStringList {
            "UPDATE huadan SET totalfee = 2, addr = '上海' WHERE rowid % 3 = 0"
        } << QStringList {};
        QTest::newRow("settled, then moved")
            << QStringList {}
            << QStringList {
                   QStringLiteral("INSERT INTO huadan_settled (%1, settledat, settledby) SELECT %1,"
                                  " '2024-04-01 12:00:00', 'admin' FROM huadan WHERE rowid % 2 = 0")
                       .arg(kColumns),
                   "DELETE FROM huadan WHERE rowid % 2 = 0",
                   "UPDATE huadan SET endtime = '2024-03-05 10:05:00', usetime = 600 WHERE rowid % 7 = 1",
               };
        QTest::newRow("removed") << QStringList {}
                                 << QStringList { "DELETE FROM huadan WHERE rowid % 3 = 0" };
    }
    void followsTheCalls()
    {
        QFETCH(QStringList, changes);
        QFETCH(QStringList, removals);
        TempDb tmp;
        QVERIFY(tmp.opened);
        Database& db = tmp.db();
        QVERIFY2(storeCalls(db), qPrintable(db.lastError()));
        for (const QString& sql : changes)
            QVERIFY2(db.exec(sql), qPrintable(sql + ": " + db.lastError()));
        const QStringList want = expected(db);
        QCOMPARE(figures(db), want);
        // The summaries are what building them afresh gives.
        const QString kept = trunkRows(db);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(rebuiltTrunkRows(db), kept);
        // A removed record's call still happened; a settled record still is
        // one (the later move of the rest shows in both).
        for (const QString& sql : removals)
            QVERIFY2(db.exec(sql), qPrintable(sql + ": " + db.lastError()));
        if (removals.size() > 1)
            QCOMPARE(figures(db), expected(db));
        else if (!removals.isEmpty())
            QCOMPARE(figures(db), want);
    }

    // The record path works the figures out as it commits a block: nothing
    // is left marked, and the summaries are what building them afresh gives
    // without a reader asking first. Rows another program wrote stay marked
    // until the statistics read them.
    void recordPathLeavesTheFiguresDone()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        Database& db = tmp.db();
        const auto marked = [&db] { return db.scalar(QStringLiteral("SELECT count(*) FROM huadan_trunk_dirty")).toInt(); };
        {
            RecordStore store(db);
            store.beginBlock();
            for (int i = 0; i < 56; ++i)
                store.write(RecordStore::Kind::Record,
                    QStringLiteral("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES (?, ?, ?, '北京', 1)"),
                    { QString::number(8001 + i % 7), at("2024-03-05 10:00:00").addSecs(i * 37).toString(QLatin1String(kStamp)),
                        60 + i * 53 });
            store.endBlock();
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM huadan")).toInt(), 56);
        QCOMPARE(marked(), 0);
        const QString kept = trunkRows(db);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(rebuiltTrunkRows(db), kept);

        QVERIFY(db.exec(QStringLiteral("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee)"
                                       " VALUES ('8001', '2024-03-05 10:20:00', 900, '北京', 1)")));
        QVERIFY(marked() > 0);
        QCOMPARE(figures(db), expected(db));
        QCOMPARE(marked(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTrunkLoad)
#include "test_trunkload.moc"
