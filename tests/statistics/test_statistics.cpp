#include "statistics/statistics.h"

#include "db/schema.h"
#include "db/trafficsummary.h"
#include "statsfixture.h"

#include <QSqlRecord>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace pbx;

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// Figures as short texts ("key:a:b" joined by spaces), listed in full where
// every day is listed and only where not zero otherwise.
QString daysText(const QList<DayTraffic>& days)
{
    QStringList out;
    for (const DayTraffic& d : days)
        out << QStringLiteral("%1:%2:%3").arg(d.day.toString(Qt::ISODate)).arg(d.calls).arg(number(d.charge));
    return out.join(QLatin1Char(' '));
}

QString hoursText(const QList<HourTraffic>& hours)
{
    QStringList out;
    for (const HourTraffic& h : hours)
        if (h.calls || h.charge)
            out << QStringLiteral("%1:%2:%3").arg(h.hour).arg(h.calls).arg(number(h.charge));
    return out.join(QLatin1Char(' '));
}

QString ranksText(const QList<RankedCharge>& ranks)
{
    QStringList out;
    for (const RankedCharge& r : ranks)
        out << QStringLiteral("%1:%2:%3").arg(r.key).arg(r.calls).arg(number(r.charge));
    return out.join(QLatin1Char(' '));
}

QString loadText(const QList<QuarterLoad>& load)
{
    QStringList out;
    for (const QuarterLoad& l : load)
        if (l.average || l.peak)
            out << QStringLiteral("%1:%2:%3").arg(l.quarter).arg(number(l.average)).arg(l.peak);
    return out.join(QLatin1Char(' '));
}

QString incomingText(const QList<IncomingDay>& days)
{
    QStringList out;
    for (const IncomingDay& d : days)
        out << QStringLiteral("%1:%2:%3").arg(d.day.toString(Qt::ISODate)).arg(d.answered).arg(d.missed);
    return out.join(QLatin1Char(' '));
}

const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

qint64 wallSeconds(const QDateTime& t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : (a - b + 1) / b;
}

// The figures worked out here from every stored row, by their definitions:
// records whose end time text lies in [from, to], grouped by its day and
// hour, ranked by charge, calls and key (a place without the mark of a
// dropped link, unpriced calls left out), and the trunks busy second by
// second: every second of the range counts the calls in progress then (from
// a call's start, its end time less its seconds, to its end), at most 32.
TrafficFigures fromTheRows(Database& db, const QDateTime& from, const QDateTime& to)
{
    TrafficFigures f;
    const QString lo = from.toString(QLatin1String(kStamp)), hi = to.toString(QLatin1String(kStamp));
    struct Sum {
        qlonglong calls = 0;
        double charge = 0;
    };
    std::map<QString, Sum> days, hours, calling, addr;
    // Every call record there is, settled or not.
    std::map<qint64, int> busy; // second: calls in progress
    const qint64 begin = wallSeconds(from), finish = wallSeconds(to) + 1;
    auto q = db.query("SELECT calling, endtime, usetime, addr, totalfee FROM huadan_history");
    if (!q)
        return f;
    while (q->next()) {
        const QString end = q->value(1).toString();
        const QDateTime at = QDateTime::fromString(end, QLatin1String(kStamp));
        if (!q->value(1).isNull() && at.isValid()) {
            const qint64 e = wallSeconds(at), use = std::max<qint64>(q->value(2).toLongLong(), 0);
            for (qint64 second = std::max(e - use, begin); second < std::min(e, finish); ++second)
                ++busy[second];
        }
        if (q->value(1).isNull() || end < lo || end > hi)
            continue;
        const double fee = q->value(4).toDouble();
        for (auto* m : { &days, &hours, &calling, &addr }) {
            QString key = m == &days ? end.left(10)
                : m == &hours        ? end.mid(11, 2)
                : m == &calling      ? q->value(0).toString()
                                     : q->value(3).toString().remove(QStringLiteral("[断线]"));
            if (m == &addr && (key.isEmpty() || key == QStringLiteral("未定价")))
                continue;
            (*m)[key].calls++;
            (*m)[key].charge += fee;
        }
    }
    for (QDate d = from.date(); d <= to.date(); d = d.addDays(1)) {
        const Sum sum = days[d.toString(Qt::ISODate)];
        f.days.append({ d, sum.calls, sum.charge, d });
    }
    for (int h = 0; h < 24; ++h) {
        const Sum sum = hours[QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'))];
        f.hours.append({ h, sum.calls, sum.charge });
    }
    for (auto [m, out] : { std::pair { &calling, &f.extensions }, std::pair { &addr, &f.destinations } }) {
        for (const auto& [key, sum] : *m)
            out->append({ key, sum.calls, sum.charge });
        std::sort(out->begin(), out->end(), [](const RankedCharge& a, const RankedCharge& b) {
            if (QString::number(a.charge, 'f', 4) != QString::number(b.charge, 'f', 4))
                return a.charge > b.charge;
            return a.calls != b.calls ? a.calls > b.calls : a.key < b.key;
        });
        if (out->size() > TrafficStatistics::RankSize)
            out->resize(TrafficStatistics::RankSize);
    }
    std::vector<qint64> total(96, 0), seen(96, 0), peak(96, 0);
    const auto quarterOf = [](qint64 second) { return int(((floorDiv(second, 900) % 96) + 96) % 96); };
    for (qint64 k = floorDiv(begin, 900); k * 900 < finish; ++k)
        seen[size_t(quarterOf(k * 900))] += std::min(finish, (k + 1) * 900) - std::max(begin, k * 900);
    for (const auto& [second, calls] : busy) {
        const int n = std::min(calls, TrafficStatistics::TrunkCount);
        total[size_t(quarterOf(second))] += n;
        peak[size_t(quarterOf(second))] = std::max<qint64>(peak[size_t(quarterOf(second))], n);
    }
    for (int i = 0; i < 96; ++i)
        f.trunkLoad.append({ i, seen[i] ? double(total[i]) / double(seen[i]) : 0, int(peak[i]) });

    std::map<QString, IncomingDay> incoming;
    auto l = db.query("SELECT ldlx, talktime FROM laidian");
    if (!l)
        return f;
    while (l->next()) {
        const QString at = l->value(1).toString();
        if (l->value(1).isNull() || at < lo || at > hi)
            continue;
        IncomingDay& d = incoming[at.left(10)];
        d.answered += l->value(0).toString() == QStringLiteral("已接来电") ? 1 : 0;
        d.missed += l->value(0).toString() == QStringLiteral("未接来电") ? 1 : 0;
    }
    for (QDate d = from.date(); d <= to.date(); d = d.addDays(1)) {
        IncomingDay day = incoming[d.toString(Qt::ISODate)];
        day.day = day.last = d;
        f.incoming.append(day);
    }
    f.ok = true;
    return f;
}

// Every summary row, in order, as text.
QString summaryRows(Database& db)
{
    QStringList out;
    for (const char* sql : { "SELECT hourkey, calls, fee FROM huadan_hour ORDER BY 1",
             "SELECT daykey, calling, calls, fee FROM huadan_ext_day ORDER BY 1, 2",
             "SELECT daykey, addr, calls, fee FROM huadan_addr_day ORDER BY 1, 2",
             "SELECT monthkey, calling, calls, fee FROM huadan_ext_month ORDER BY 1, 2",
             "SELECT monthkey, addr, calls, fee FROM huadan_addr_month ORDER BY 1, 2",
             "SELECT yearkey, calling, calls, fee FROM huadan_ext_year ORDER BY 1, 2",
             "SELECT yearkey, addr, calls, fee FROM huadan_addr_year ORDER BY 1, 2",
             "SELECT t, delta FROM huadan_trunk_event ORDER BY 1",
             "SELECT q, carried, secs, peak FROM huadan_trunk_quarter ORDER BY 1",
             "SELECT block, slot, secs, peak FROM huadan_trunk_block ORDER BY 1, 2",
             "SELECT daykey, answered, missed FROM laidian_day ORDER BY 1" }) {
        auto q = db.query(QLatin1String(sql));
        if (!q)
            return QStringLiteral("failed: %1").arg(QLatin1String(sql));
        out << QLatin1String(sql);
        while (q->next()) {
            QStringList row;
            for (int i = 0; i < q->record().count(); ++i)
                row << q->value(i).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// The ranges every check reads: whole days across midnight and the month's
// end, part hours and quarters at both ends, two seconds, a whole year, the
// leap day to a range ending on midnight, whole months with whole and part
// days at their sides, nothing stored, reversed, whole years with whole
// months and part days at their sides, and ranges whose ends are read as
// whole months or years less the days or months before or after them.
const char* const kRanges[][2] = {
    { "2024-01-15 12:00:00", "2024-03-01 06:00:00" },
    { "2024-01-01 00:00:00", "2024-02-15 23:59:59" },
    { "2023-12-31 23:59:59", "2024-02-01 00:09:59" },
    { "2024-01-31 00:00:00", "2024-02-01 23:59:59" },
    { "2024-01-31 23:45:30", "2024-02-01 10:17:00" },
    { "2024-02-01 10:14:59", "2024-02-01 10:15:00" },
    { "2024-01-01 00:00:00", "2024-12-31 23:59:59" },
    { "2024-02-29 12:00:00", "2024-03-01 00:00:00" },
    { "2024-01-31 23:40:00", "2024-02-02 09:00:00" },
    { "2023-06-01 00:00:00", "2023-06-02 23:59:59" },
    { "2024-02-02 00:00:00", "2024-02-01 00:00:00" },
    { "2022-11-15 08:00:00", "2025-02-03 12:00:00" },
    { "2024-02-02 13:00:00", "2026-11-27 23:59:59" },
    { "2023-12-31 12:00:00", "2024-06-29 08:00:00" },
};

// The figures from the summaries equal those worked out from the rows, for
// every range.
void compareWithTheRows(Database& db)
{
    TrafficStatistics stats(db);
    for (const auto& r : kRanges) {
        const QDateTime from = at(r[0]), to = at(r[1]);
        const TrafficFigures got = stats.all(from, to);
        TrafficFigures want = fromTheRows(db, from, to);
        // The per-day figures as the range's period groups them.
        want.days = TrafficStatistics::grouped(want.days, got.period);
        want.incoming = TrafficStatistics::grouped(want.incoming, got.period);
        const QByteArray range = QByteArray(r[0]) + " - " + r[1];
        QVERIFY2(got.ok && want.ok, range.constData());
        QCOMPARE(daysText(got.days) + "\n" + range, daysText(want.days) + "\n" + range);
        QCOMPARE(hoursText(got.hours) + "\n" + range, hoursText(want.hours) + "\n" + range);
        QCOMPARE(ranksText(got.extensions) + "\n" + range, ranksText(want.extensions) + "\n" + range);
        QCOMPARE(ranksText(got.destinations) + "\n" + range, ranksText(want.destinations) + "\n" + range);
        QCOMPARE(loadText(got.trunkLoad) + "\n" + range, loadText(want.trunkLoad) + "\n" + range);
        QCOMPARE(incomingText(got.incoming) + "\n" + range, incomingText(want.incoming) + "\n" + range);
    }
}

// What settling the records of condition does to the tables (as the
// call-record window's settlement does it).
QStringList settlement(const char* condition)
{
    const QString columns = QStringLiteral(
        "calling, endtime, \"type\", price, totalfee, calledno, handlefee, addr, usetime, flag, zhanghao, addfee, recordkey");
    return { QStringLiteral("INSERT INTO huadan_settled (%1, settledat, settledby) SELECT %1, '2024-03-01 12:00:00',"
                            " 'admin' FROM huadan WHERE %2")
                 .arg(columns, QLatin1String(condition)),
        QStringLiteral("DELETE FROM huadan WHERE %1").arg(QLatin1String(condition)) };
}

// Makes the database as an older version left it: no summaries, the wide
// statistics indexes, version 2.
bool makeOlder(TempDb& tmp)
{
    Database& db = tmp.db();
    const QStringList drop = db.isSqlite()
        ? QStringList { "DROP TRIGGER huadan_summary_insert", "DROP TRIGGER huadan_summary_update",
              "DROP TRIGGER laidian_summary_insert", "DROP TRIGGER laidian_summary_update",
              "DROP TRIGGER huadan_trunk_insert", "DROP TRIGGER huadan_trunk_update" }
        : QStringList { "DROP FUNCTION huadan_summarize() CASCADE",
              "DROP FUNCTION laidian_summarize() CASCADE", "DROP FUNCTION huadan_trunk_keep() CASCADE",
              "DROP FUNCTION wall_seconds(text)" };
    for (const QString& sql : drop
            + QStringList { "DROP VIEW huadan_history", "DROP TABLE huadan_settled", "DROP TABLE huadan_hour",
                "DROP TABLE huadan_ext_day", "DROP TABLE huadan_addr_day", "DROP TABLE huadan_ext_month",
                "DROP TABLE huadan_addr_month", "DROP TABLE huadan_ext_year", "DROP TABLE huadan_addr_year",
                "DROP TABLE huadan_trunk_event", "DROP TABLE huadan_trunk_quarter",
                "DROP TABLE huadan_trunk_block", "DROP TABLE laidian_day",
                "CREATE INDEX idx_huadan_statistics ON huadan (endtime, totalfee, usetime, calling, addr)",
                "CREATE INDEX idx_laidian_statistics ON laidian (talktime, ldlx)",
                "UPDATE schema_version SET version = 2" })
        if (!db.exec(sql))
            return false;
    return true;
}

// A record stored while the summaries it should reach were missing.
const char* const kStoredMeanwhile = "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
                                     " ('8007', '2024-02-01 10:16:00', 120, '北京', 4)";

// Makes the database as version 7 left it: trunk occupancy not kept to the
// second but the calls counted by the quarters they touched, no charges by
// year, and a record stored that only its summaries saw.
bool makeVersion7(TempDb& tmp)
{
    Database& db = tmp.db();
    const bool sqlite = db.isSqlite();
    const QStringList trunk = sqlite
        ? QStringList { "DROP TRIGGER huadan_trunk_insert", "DROP TRIGGER huadan_trunk_update" }
        : QStringList { "DROP FUNCTION huadan_trunk_keep() CASCADE" };
    // (Its own triggers, which knew nothing of the years, are replaced on
    // opening: here they are only dropped.)
    const QStringList summaries = sqlite
        ? QStringList { "DROP TRIGGER huadan_summary_insert", "DROP TRIGGER huadan_summary_update" }
        : QStringList { "DROP FUNCTION huadan_summarize() CASCADE" };
    for (const QString& sql : trunk
            + QStringList { "DROP TABLE huadan_trunk_event", "DROP TABLE huadan_trunk_quarter",
                "DROP TABLE huadan_trunk_block",
                "CREATE TABLE huadan_quarter (endq BIGINT NOT NULL, firstq BIGINT NOT NULL, lastq BIGINT NOT "
                "NULL,"
                " calls BIGINT NOT NULL, PRIMARY KEY (endq, firstq, lastq))",
                kStoredMeanwhile }
            + summaries
            + QStringList { "DROP TABLE huadan_ext_year", "DROP TABLE huadan_addr_year",
                "UPDATE schema_version SET version = 7" })
        if (!db.exec(sql))
            return false;
    return true;
}

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void figures_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QString>("destinations");
        QTest::addColumn<QString>("load");
        QTest::addColumn<QString>("incoming");

        QTest::newRow("empty range") << "2023-06-01 00:00:00"
                                     << "2023-06-02 23:59:59"
                                     << "2023-06-01:0:0 2023-06-02:0:0"
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "2023-06-01:0:0 2023-06-02:0:0";
        // The 23:40 call ends after midnight on the first of the month: it is
        // a record of that day, but the trunk was busy on the 31st too.
        QTest::newRow("across midnight and the month's end") << "2024-01-31 00:00:00"
                                                             << "2024-02-01 23:59:59"
                                                             << "2024-01-31:1:3 2024-02-01:3:4"
                                                             << "0:1:2.5 10:2:1.5 23:1:3"
                                                             << "8001:2:4 8002:1:2.5 8003:1:0.5"
                                                             << "北京:2:4 上海:1:2.5"
                                                             << "0:0.333333:1 40:0.2:2 41:0.166667:1 94:0.666667:2 95:0.666667:2"
                                                             << "2024-01-31:1:0 2024-02-01:0:2";
        // Trunk-seconds over the quarter's seconds: a call begun before the
        // range counts from the range's start; the call ending at 10:15:00
        // does not reach the next quarter.
        QTest::newRow("one day, its first call begun the day before") << "2024-02-01 00:00:00"
                                                                      << "2024-02-01 23:59:59"
                                                                      << "2024-02-01:3:4"
                                                                      << "0:1:2.5 10:2:1.5"
                                                                      << "8002:1:2.5 8001:1:1 8003:1:0.5"
                                                                      << "上海:1:2.5 北京:1:1"
                                                                      << "0:0.666667:1 40:0.4:2 41:0.333333:1"
                                                                      << "2024-02-01:0:2";
        QTest::newRow("both ends included to the second") << "2024-01-31 23:50:00"
                                                          << "2024-02-01 00:10:00"
                                                          << "2024-01-31:1:3 2024-02-01:1:2.5"
                                                          << "0:1:2.5 23:1:3"
                                                          << "8001:1:3 8002:1:2.5"
                                                          << "北京:1:3 上海:1:2.5"
                                                          << "0:0.998336:1 95:1:1"
                                                          << "2024-01-31:1:0 2024-02-01:0:1";
        // No call ends in it, yet one holds a trunk from 10:10 to past its end.
        QTest::newRow("a call still running at the end") << "2024-02-01 10:00:00"
                                                         << "2024-02-01 10:12:59"
                                                         << "2024-02-01:0:0"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "40:0.230769:1"
                                                         << "2024-02-01:0:0";
        QTest::newRow("reversed range") << "2024-02-02 00:00:00"
                                        << "2024-02-01 00:00:00"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "";
    }
    void figures()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        TrafficStatistics stats(f.tmp.db());
        const TrafficFigures fig = stats.all(at(qPrintable(from)), at(qPrintable(to)));
        QVERIFY(fig.ok);
        QTEST(daysText(fig.days), "days");
        QTEST(hoursText(fig.hours), "hours");
        QCOMPARE(fig.hours.size(), 24);
        QTEST(ranksText(fig.extensions), "extensions");
        QTEST(ranksText(fig.destinations), "destinations");
        QTEST(loadText(fig.trunkLoad), "load");
        QCOMPARE(fig.trunkLoad.size(), TrafficStatistics::QuartersPerDay);
        QTEST(incomingText(fig.incoming), "incoming");
    }

    // Only the ten highest charges, highest first; equal charges by calls,
    // then by number.
    void rankingsHoldTheTopTen()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        for (int i = 1; i <= 12; ++i)
            QVERIFY(tmp.db().exec(
                "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES (?, ?, 60, ?, ?)",
                { QString::number(9000 + i), "2025-01-01 12:00:00",
                    QStringLiteral("地区%1").arg(i, 2, 10, QLatin1Char('0')), i <= 2 ? 5.0 : double(i) }));
        QVERIFY(tmp.db().exec(
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES ('9002', ?, 60, '', 0)",
            { "2025-01-01 13:00:00" }));
        TrafficStatistics stats(tmp.db());
        QList<RankedCharge> ranks;
        QVERIFY(stats.topExtensions(at("2025-01-01 00:00:00"), at("2025-01-01 23:59:59"), &ranks));
        QCOMPARE(ranksText(ranks),
            QStringLiteral("9012:1:12 9011:1:11 9010:1:10 9009:1:9 9008:1:8 9007:1:7 "
                           "9006:1:6 9002:2:5 9001:1:5 9005:1:5"));
        QVERIFY(stats.topDestinations(at("2025-01-01 00:00:00"), at("2025-01-01 23:59:59"), &ranks));
        QCOMPARE(ranks.size(), 10);
        QCOMPARE(ranks.first().key, QStringLiteral("地区12"));
    }

    // A place cut short by a dropped link ranks with its place; unpriced
    // calls have no place and stay out.
    void markedPlacesRankUnderTheirPlace()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        QVERIFY(f.tmp.db().exec("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
                                " ('8005', '2024-02-01 10:16:00', 60, '上海[断线]', 1.6),"
                                " ('8006', '2024-02-01 10:16:30', 30, '未定价', 0.5),"
                                " ('8006', '2024-02-01 13:00:00', 30, '未定价[断线]', 0.5)"));
        TrafficStatistics stats(f.tmp.db());
        QList<RankedCharge> ranks;
        // Whole days (from the summaries) and part days (from the records).
        for (const char* const* range : { kRanges[3], kRanges[4] }) {
            QVERIFY(stats.topDestinations(at(range[0]), at(range[1]), &ranks));
            QVERIFY2(ranks.size() >= 1 && ranks.first().key == QStringLiteral("上海"), range[0]);
            for (const RankedCharge& r : ranks)
                QVERIFY2(!r.key.contains(QStringLiteral("[断线]")) && r.key != QStringLiteral("未定价"),
                    qPrintable(r.key));
        }
        QVERIFY(stats.topDestinations(at(kRanges[3][0]), at(kRanges[3][1]), &ranks));
        QCOMPARE(ranksText(ranks), QStringLiteral("上海:2:4.1 北京:2:4"));
    }

    // Never more trunks in use than the exchange has, even where records
    // overlap beyond it; the mean is trunk-seconds over the quarter's seconds.
    void neverMoreTrunksThanTheExchangeHas()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        for (int i = 0; i < 40; ++i)
            QVERIFY(tmp.db().exec("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee)"
                                  " VALUES ('8001', '2025-03-03 10:15:00', 900, '北京', 1)"));
        QVERIFY(tmp.db().exec("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee)"
                              " VALUES ('8002', '2025-03-03 10:22:30', 450, '北京', 1)"));
        TrafficStatistics stats(tmp.db());
        QList<QuarterLoad> load;
        QVERIFY(stats.trunkLoad(at("2025-03-03 00:00:00"), at("2025-03-03 23:59:59"), &load));
        QCOMPARE(loadText(load), QStringLiteral("40:32:32 41:0.5:1"));
    }

    // Long ranges: by week beyond about two months, by month beyond about a
    // year's worth; every sum kept, the first and last entries holding only
    // the range's days.
    void longRangesGroupByWeekOrMonth_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("62 days: by day") << "2024-01-01 00:00:00"
                                         << "2024-03-02 23:59:59" << int(Period::Day) << ""
                                         << "2024-01-01";
        // 2024-01-01 is a Monday; Jan 31 to Feb 2 fall in the week of Jan 29.
        QTest::newRow("63 days: by week") << "2024-01-01 00:00:00"
                                          << "2024-03-03 23:59:59" << int(Period::Week)
                                          << "2024-01-29:5:7.2 2024-02-26:1:9"
                                          << "2024-01-01至01-07";
        QTest::newRow("a year's worth: by month") << "2024-01-15 00:00:00"
                                                  << "2024-12-31 23:59:59" << int(Period::Month)
                                                  << "2024-01-15:1:3 2024-02-01:4:4.2 2024-03-01:1:9"
                                                  << "2024-01";
    }
    void longRangesGroupByWeekOrMonth()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, period);
        QFETCH(QString, days);
        QFETCH(QString, firstLabel);
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        TrafficStatistics stats(f.tmp.db());
        const TrafficFigures fig = stats.all(at(qPrintable(from)), at(qPrintable(to)));
        QVERIFY(fig.ok);
        QCOMPARE(int(fig.period), period);
        // The entries that hold calls, by their first day.
        QStringList held;
        qlonglong calls = 0;
        for (const DayTraffic& d : fig.days) {
            calls += d.calls;
            if (d.calls && Period(period) != Period::Day)
                held << QStringLiteral("%1:%2:%3").arg(d.day.toString(Qt::ISODate)).arg(d.calls).arg(number(d.charge));
        }
        QCOMPARE(held.join(QLatin1Char(' ')), days);
        QCOMPARE(fig.days.first().day, at(qPrintable(from)).date());
        QCOMPARE(fig.days.last().last, at(qPrintable(to)).date());
        QCOMPARE(fig.incoming.size(), fig.days.size());
        const FigureTable table = TrafficStatistics::tables(fig).first();
        QCOMPARE(table.rows.first().first().toString(), firstLabel);
        QCOMPARE(table.rows.size(), fig.days.size());
        QVERIFY(calls > 0);
    }

    // Whatever stores, settles, reprices or moves records, or logs, answers
    // or clears incoming calls, the summaries follow: the figures stay those
    // of the rows for every range, and the summaries are what building them
    // afresh from the rows gives (so no row of zeros is left behind).
    void summariesFollowTheRows_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("as stored") << QStringList {};
        QTest::newRow("more records") << QStringList {
            // three hours over midnight; none of its seconds; no charge, no
            // calling number; seconds below zero; a leap day; no end time
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
            " ('8005', '2024-02-01 01:30:00', 10800, '北京', 12.3456)",
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
            " ('8005', '2024-02-01 10:15:00', 0, '上海', 0.1)",
            "INSERT INTO huadan (calling, endtime, usetime, addr)"
            " VALUES (NULL, '2024-01-31 23:59:59', 5, NULL)",
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
            " ('8001', '2024-02-01 00:00:00', -3, '北京', 0.2)",
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
            " ('8003', '2024-02-29 23:59:59', 61, '广州', 0.3)",
            "INSERT INTO huadan (calling, usetime, totalfee) VALUES ('8006', 60, 1)",
            // an end time that is no time is stored all the same
            "INSERT INTO huadan (calling, endtime, usetime, totalfee) VALUES ('8008', 'unknown', 60, 1)",
            // places with the marks of a dropped link and of no tariff
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
            " ('8005', '2024-02-01 11:00:00', 60, '上海[断线]', 1.5),"
            " ('8006', '2024-01-31 12:00:00', 30, '未定价', 0),"
            " ('8006', '2024-02-01 12:00:30', 30, '未定价[断线]', 0)",
        };
        QTest::newRow("settled by extension and time") << settlement(
            "calling = '8001' AND endtime BETWEEN '2024-01-31 00:00:00' AND '2024-02-01 10:15:00'");
        QTest::newRow("settled by place, then everything")
            << settlement("addr = '上海'") + settlement("1 = 1");
        QTest::newRow("settled and stored again") << settlement("calling = '8002'") + QStringList {
            "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee) VALUES"
            " ('8002', '2024-02-01 00:10:00', 1800, '上海', 2.5)",
        };
        QTest::newRow("settled, then the rest repriced") << settlement("calling = '8001'") + QStringList {
            "UPDATE huadan SET totalfee = 7.25, addr = '深圳' WHERE calling = '8002'",
        };
        QTest::newRow("repriced") << QStringList {
            "UPDATE huadan SET totalfee = 7.25, addr = '深圳' WHERE calling = '8002'",
            "UPDATE huadan SET totalfee = NULL, addr = '' WHERE calling = '8003'",
        };
        QTest::newRow("end and seconds moved") << QStringList {
            "UPDATE huadan SET endtime = '2024-02-01 00:05:00', usetime = 3600, calling = '8009'"
            " WHERE calling = '8003'",
            "UPDATE huadan SET endtime = NULL WHERE calling = '8004'",
            "UPDATE huadan SET price = 1 WHERE calling = '8001'",
        };
        QTest::newRow("caller log") << QStringList {
            "INSERT INTO laidian (ldlx, calling, callendo, talktime) VALUES"
            " ('未接来电', '139', '3', '2024-02-01 23:59:59'),"
            " ('已接来电', '138', '8002', '2024-02-29 23:00:00'),"
            " ('其他', '137', '8002', '2024-02-01 12:00:00')",
            "UPDATE laidian SET ldlx = '已接来电'"
            " WHERE talktime = '2024-02-01 12:00:00' AND ldlx = '未接来电'",
            "UPDATE laidian SET talktime = '2024-02-02 08:00:00' WHERE talktime = '2024-02-01 00:00:00'",
        };
    }
    void summariesFollowTheRows()
    {
        QFETCH(QStringList, statements);
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        for (const QString& sql : statements)
            QVERIFY2(f.tmp.db().exec(sql), qPrintable(sql + ": " + f.tmp.db().lastError()));
        compareWithTheRows(f.tmp.db());
        if (QTest::currentTestFailed())
            return;
        const QString kept = summaryRows(f.tmp.db());
        QVERIFY(f.tmp.db().transaction());
        QVERIFY2(schema::buildSummaries(f.tmp.db()), qPrintable(f.tmp.db().lastError()));
        QVERIFY(f.tmp.db().commit());
        QCOMPARE(kept, summaryRows(f.tmp.db()));
    }

    // A file of the version before the summaries gets them when it is
    // opened, built from its rows, and loses the wide statistics indexes; one
    // that counted the calls by the quarters they touched gets the trunk
    // occupancy to the second instead; a file that lost a summary's trigger
    // has them built afresh.
    void olderFileGetsItsSummaries_data()
    {
        QTest::addColumn<int>("older");
        QTest::newRow("before the summaries") << 2;
        QTest::newRow("trunks counted by the quarters touched") << 7;
        QTest::newRow("a trigger lost") << 0;
    }
    void olderFileGetsItsSummaries()
    {
        QFETCH(int, older);
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        Database& db = f.tmp.db();
        if (older == 2)
            QVERIFY2(makeOlder(f.tmp), qPrintable(db.lastError()));
        else if (older == 7)
            QVERIFY2(makeVersion7(f.tmp), qPrintable(db.lastError()));
        else
            QVERIFY(db.exec(db.isSqlite() ? "DROP TRIGGER huadan_summary_insert"
                                          : "DROP TRIGGER huadan_summary ON huadan"));
        QVERIFY(!schema::missingParts(db).isEmpty());
        // Rows stored meanwhile, unseen by the summaries.
        if (older != 7)
            QVERIFY(db.exec(kStoredMeanwhile));
        // (The caller log read afresh where every summary is built again; a
        // file of version 7 keeps its other summaries, cleared rows counted.)
        if (older != 7)
            QVERIFY(db.exec("DELETE FROM laidian WHERE ldlx = '已接来电'"));
        db.close();
        QVERIFY2(f.tmp.reopen(), qPrintable(db.lastError()));
        QCOMPARE(schema::missingParts(db), QStringList());
        QCOMPARE(schema::version(db), schema::latestVersion());
        const QString indexes = db.isSqlite()
            ? "SELECT count(*) FROM sqlite_master WHERE name LIKE '%_statistics'"
            : "SELECT count(*) FROM pg_indexes WHERE indexname LIKE '%_statistics'";
        QCOMPARE(db.scalar(indexes).toInt(), 0);
        QVERIFY(!db.connection().tables().contains(QStringLiteral("huadan_quarter")));
        compareWithTheRows(db);
        // And they are kept from then on.
        QVERIFY(db.exec("UPDATE huadan SET totalfee = 9 WHERE calling = '8007'"));
        compareWithTheRows(db);
    }

    // A failing statement is reported, not shown as an empty range.
    void failureIsReported()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        QVERIFY(f.tmp.db().exec("DROP TABLE laidian"));
        TrafficStatistics stats(f.tmp.db());
        QVERIFY(!stats.all(at("2024-01-31 00:00:00"), at("2024-02-01 23:59:59")).ok);
    }
};

QTEST_GUILESS_MAIN(TestStatistics)
#include "test_statistics.moc"
