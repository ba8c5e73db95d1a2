/*
 * Checks that settling call records moves them to another table without changing the statistics.
 * The tests fill a StatsFixture, take the figures as text, settle through HuadanQuery::settle and
 * compare the text again, for a whole month and for a range that cuts hours and days. Around this
 * they cover cancelling, later corrections, the listing with settled records, a refused write and
 * the opening of an older database. The clock is fixed during a test, because the time of
 * settlement is stored and compared.
 */
#include "admin/session.h"
#include "billing/huadanquery.h"
#include "core/backgroundwork.h"
#include "core/clock.h"
#include "db/longwrite.h"
#include "db/schema.h"
#include "statistics/statistics.h"
#include "statistics/statsfixture.h"

#include <QtTest>

using namespace pbx;

namespace {

// The time stored as settledat; the tests expect it as the text "2024-03-05 09:00:00".
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 0, 0));

// Turns the figures into one line per value, in the order they are delivered, so a single
// comparison covers them all, their order included, and a failure shows the text that differs.
QString figuresText(const TrafficFigures &f)
{
    QStringList out;
    for (const DayTraffic &d : f.days)
        out << QStringLiteral("day %1 %2 %3").arg(d.day.toString(Qt::ISODate)).arg(d.calls).arg(d.charge);
    for (const HourTraffic &h : f.hours)
        out << QStringLiteral("hour %1 %2 %3").arg(h.hour).arg(h.calls).arg(h.charge);
    for (const RankedCharge &r : f.extensions)
        out << QStringLiteral("ext %1 %2 %3").arg(r.key).arg(r.calls).arg(r.charge);
    for (const RankedCharge &r : f.destinations)
        out << QStringLiteral("place %1 %2 %3").arg(r.key).arg(r.calls).arg(r.charge);
    for (const QuarterLoad &l : f.trunkLoad)
        out << QStringLiteral("quarter %1 %2 %3").arg(l.quarter).arg(l.average).arg(l.peak);
    for (const IncomingDay &d : f.incoming)
        out << QStringLiteral("in %1 %2 %3").arg(d.day.toString(Qt::ISODate)).arg(d.answered).arg(d.missed);
    return out.join(QLatin1Char('\n'));
}

// The month, and a range whose ends cut hours and days (read from the
// records rather than the summaries).
struct Range {
    QDateTime from, to;
};
// The second range starts at 23:10 and ends at 10:17:30, so its first and last hours are
// incomplete, and it crosses from January to February.
const Range kRanges[] = {
    { at("2024-02-01 00:00:00"), at("2024-02-29 23:59:59") },
    { at("2024-01-31 23:10:00"), at("2024-02-01 10:17:30") },
};

// A failed query gives a text starting with "failed" and the database's error in place of the
// figures, which a caller can test for.
QString allFigures(Database &db)
{
    QStringList out;
    for (const Range &r : kRanges) {
        const TrafficFigures f = TrafficStatistics(db).all(r.from, r.to);
        if (!f.ok)
            return QStringLiteral("failed: ") + db.lastError();
        out << figuresText(f);
    }
    return out.join(QStringLiteral("\n--\n"));
}

// The dates are wide enough for every record of the fixture. upToRow is read at the call, so a
// fresh filter is built for a settlement instead of keeping one from before.
HuadanFilter everything()
{
    HuadanFilter f;
    f.from = at("2000-01-01 00:00:00");
    f.to = at("2099-01-01 00:00:00");
    f.upToRow = HuadanQuery::lastRow();
    return f;
}

} // namespace

class TestSettledHistory : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function, and cleanup after it even when the test has
    // failed, so the fixed clock does not outlast its test.
    void init() { Clock::setOverride([] { return kNow; }); }
    void cleanup() { Clock::setOverride({}); }

    // Settled on a connection of its own, a stretch of one record at a time,
    // the result is the one of a single piece; cancelled after the first
    // stretch, the transaction goes whole and nothing has changed.
    void settlingInStretchesAndCancelling()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        Database& db = f.tmp.db();
        const QString figures = allFigures(db);
        const QString spent = QStringLiteral("SELECT coalesce(sum(spent), 0) FROM huadan_spent");
        const int records = db.scalar("SELECT count(*) FROM huadan").toInt();
        const double spentBefore = db.scalar(spent).toDouble();
        // More than two records are needed so that cancelling after the first stretch leaves work
        // undone, and a charge above 0 so that resetting it can be noticed.
        QVERIFY(records > 2 && spentBefore > 0);

        // Shared between the callback and the settlement through the pointer in "control", so it
        // has to outlive both runs.
        std::atomic_bool cancel { false };
        QList<qint64> told;
        // The first report comes with done at 0 and lets the work go on; the next one, after a
        // stretch, sets the flag. A failing QCOMPARE in here leaves just the callback, but the
        // test still counts as failed.
        WorkControl control { &cancel, [&](qint64 done, qint64 total) {
                                 told << done;
                                 QCOMPARE(total, qint64(records));
                                 if (done > 0)
                                     cancel = true;
                             } };
        // Starts with the value that is not expected, so a callback that never ran could not pass
        // as cancelled.
        HuadanQuery::SettleOutcome outcome = HuadanQuery::SettleOutcome::Settled;
        QVERIFY(withOwnConnection(db, [&](Database& own) {
            // The last argument is the length of a stretch: one record, so that there is a point
            // to cancel at after the first. The null pointer means that the number settled is not
            // asked for.
            outcome = HuadanQuery::settle(own, everything(), QStringLiteral("admin"), control, nullptr, 1);
        }));
        QCOMPARE(outcome, HuadanQuery::SettleOutcome::Cancelled);
        QCOMPARE(told.size(), 2); // the count, then the first stretch
        // Read through the first connection, so this is what the database really holds: the
        // stretch already moved has been taken back together with its charges.
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan").toInt(), records);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan_settled").toInt(), 0);
        QCOMPARE(db.scalar(spent).toDouble(), spentBefore);
        QCOMPARE(allFigures(db), figures);

        // The flag is still set from the first run and would stop the second. The callback is
        // replaced too, since the old one would set it again.
        cancel = false;
        told.clear();
        control.progress = [&told](qint64 done, qint64) { told << done; };
        int settled = 0;
        QVERIFY(withOwnConnection(db, [&](Database& own) {
            outcome = HuadanQuery::settle(own, everything(), QStringLiteral("admin"), control, &settled, 1);
        }));
        QCOMPARE(outcome, HuadanQuery::SettleOutcome::Settled);
        QCOMPARE(settled, records);
        QCOMPARE(told.last(), qint64(records));
        // More than the count and one stretch were reported, so the records did move in several
        // pieces.
        QVERIFY(told.size() > 2);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan").toInt(), 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan_settled").toInt(), records);
        QCOMPARE(db.scalar(spent).toDouble(), 0.0);
        QCOMPARE(allFigures(db), figures);
    }

    // Settling moves the records to the settled table and resets the
    // deposits; every figure of the month stays as it was, and a correction
    // of a record still unsettled still moves them.
    void settlingKeepsTheFigures()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        Database &db = f.tmp.db();
        const QString before = allFigures(db);
        // Without this check, two failures with the same error text would compare as equal
        // figures.
        QVERIFY(!before.startsWith(QLatin1String("failed")));

        HuadanFilter one = everything();
        one.key = QStringLiteral("8001");
        int settled = 0;
        QVERIFY(HuadanQuery::settle(one, QStringLiteral("前台"), &settled));
        // 8001 has two of the six records; the later settlement of everything takes the other
        // four.
        QCOMPARE(settled, 2);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan WHERE calling = '8001'").toInt(), 0);
        QCOMPARE(db.scalar("SELECT coalesce(sum(spent), 0) FROM huadan_spent WHERE calling = '8001'").toInt(), 0);
        // The record keeps its own fields, such as the place and the number called, and gains who
        // settled it and when, from the name passed in and the fixed clock.
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan_settled WHERE calling = '8001' AND settledby = '前台'"
                           " AND settledat = '2024-03-05 09:00:00' AND addr = '北京' AND calledno = '010'")
                     .toInt(),
                 2);
        QCOMPARE(allFigures(db), before);

        // Everything else: still the same.
        QVERIFY(HuadanQuery::settle(everything(), QStringLiteral("admin"), &settled));
        QCOMPARE(settled, 4);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan").toInt(), 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan_settled").toInt(), 6);
        QCOMPARE(allFigures(db), before);

        // The caller log cleared: the month's incoming calls stay (whole
        // days are summarised; a day cut by the range is read from the log).
        const TrafficFigures month = TrafficStatistics(db).all(kRanges[0].from, kRanges[0].to);
        QVERIFY(db.exec("DELETE FROM laidian"));
        QCOMPARE(figuresText(TrafficStatistics(db).all(kRanges[0].from, kRanges[0].to)), figuresText(month));

        // A settled record is not settled twice.
        HuadanFilter again = everything();
        // Asking for settled records too must not make settle take them again; it succeeds with a
        // count of 0.
        again.includeSettled = true;
        QVERIFY(HuadanQuery::settle(again, QStringLiteral("admin"), &settled));
        QCOMPARE(settled, 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan_settled").toInt(), 6);
    }

    void correctionsStillMoveTheFigures()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        Database &db = f.tmp.db();
        // 8001 is settled first, so the corrections below meet a mix of settled and unsettled
        // records.
        HuadanFilter one = everything();
        one.key = QStringLiteral("8001");
        QVERIFY(HuadanQuery::settle(one, QStringLiteral("admin")));
        const Range &month = kRanges[0];
        const TrafficFigures before = TrafficStatistics(db).all(month.from, month.to);
        QVERIFY(before.ok);
        // 8003's call on 02-01 repriced from 0.5 to 5, and 8002's of 02-02
        // moved to 02-03.
        QVERIFY(db.exec("UPDATE huadan SET totalfee = 5, addr = '深圳' WHERE calling = '8003'"));
        QVERIFY(db.exec("UPDATE huadan SET endtime = '2024-02-03 09:00:00' WHERE endtime = '2024-02-02 09:00:00'"));
        const TrafficFigures after = TrafficStatistics(db).all(month.from, month.to);
        QVERIFY(after.ok);
        // The days begin with 02-01 at index 0. The new price adds 5 - 0.5 = 4.5 there without
        // changing the number of calls, and the moved call goes from index 1 to index 2.
        QCOMPARE(after.days.at(0).charge, before.days.at(0).charge + 4.5);
        QCOMPARE(after.days.at(0).calls, before.days.at(0).calls);
        QCOMPARE(after.days.at(1).calls, before.days.at(1).calls - 1);
        QCOMPARE(after.days.at(2).calls, before.days.at(2).calls + 1);
        QCOMPARE(after.destinations.first().key, QStringLiteral("深圳"));
        // The settled 8001 still ranks.
        bool found = false;
        // One call, because the other of its two settled records lies outside the month.
        for (const RankedCharge &r : after.extensions)
            found = found || (r.key == QLatin1String("8001") && r.calls == 1);
        QVERIFY(found);
    }

    // The window's listing with settled records: both kinds, in order,
    // with their totals; a settlement that fails half-way leaves both
    // tables as they were.
    void listingWithSettled()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        HuadanFilter one = everything();
        one.key = QStringLiteral("8002");
        QVERIFY(HuadanQuery::settle(one, QStringLiteral("admin")));

        HuadanFilter all = everything();
        all.includeSettled = true;
        QString sql;
        QVariantList params;
        QVERIFY(HuadanQuery::selectSql(&all, &sql, &params));
        auto q = f.tmp.db().query(sql, params);
        QVERIFY(q);
        QStringList rows;
        // Column 9 holds the time of settlement and is empty for an unsettled record, so the text
        // shows both the order and the kind of a row.
        while (q->next())
            rows << q->value(0).toString() + QLatin1Char('|') + q->value(9).toString();
        QCOMPARE(rows, (QStringList { "8004|", "8002|2024-03-05 09:00:00", "8003|", "8001|",
                                      "8002|2024-03-05 09:00:00", "8001|" }));
        const HuadanTotals t = HuadanQuery::totals(&all);
        QVERIFY(t.ok);
        QCOMPARE(t.count, 6);
        // The sum is compared as text with six significant digits, so that binary rounding in the
        // last places does not matter.
        QCOMPARE(QString::number(t.totalFee.toDouble()), QStringLiteral("16.2"));
        all.includeSettled = false;
        QCOMPARE(HuadanQuery::totals(&all).count, 4);

        // Makes writing to the settled table fail, so the settlement must report false. Of the six
        // records four stay unsettled and the two of 8002 stay settled, as before the attempt.
        QVERIFY(refuseWrites(QStringLiteral("insert"), QStringLiteral("huadan_settled"), QStringLiteral("full")));
        QVERIFY(!HuadanQuery::settle(everything(), QStringLiteral("admin")));
        QCOMPARE(scalarOf("SELECT count(*) FROM huadan").toInt(), 4);
        QCOMPARE(scalarOf("SELECT count(*) FROM huadan_settled").toInt(), 2);
    }

    // A database of the version before: no settled table, no view, and
    // summaries that a removal took from. It gets them on opening, and from
    // then on settling keeps the figures.
    void olderDatabaseGetsTheTable()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        Database &db = f.tmp.db();
        QVERIFY(db.exec("DROP VIEW huadan_history"));
        QVERIFY(db.exec("DROP TABLE huadan_settled"));
        // Set back so that opening the database again runs the later steps of the schema.
        QVERIFY(db.exec("UPDATE schema_version SET version = 5"));
        // In SQLite's syntax, a trigger that empties the hourly summary whenever a record is
        // removed. Settling removes records from huadan, so if the trigger outlived the upgrade,
        // the figures at the end would differ.
        if (db.isSqlite())
            QVERIFY(db.exec("CREATE TRIGGER huadan_summary_delete AFTER DELETE ON huadan BEGIN"
                            " DELETE FROM huadan_hour; END"));
        // Makes sure that the database really is incomplete before it is opened again; otherwise
        // the empty list afterwards would prove nothing.
        QVERIFY(!schema::missingParts(db).isEmpty());
        db.close();
        QVERIFY2(f.tmp.reopen(), qPrintable(db.lastError()));
        QCOMPARE(schema::missingParts(db), QStringList());
        QCOMPARE(schema::version(db), schema::latestVersion());
        // Taken after the reopening, since the tables changed above are complete again only from
        // then on.
        const QString before = allFigures(db);
        QVERIFY(HuadanQuery::settle(everything(), QStringLiteral("admin")));
        QCOMPARE(db.scalar("SELECT count(*) FROM huadan_settled").toInt(), 6);
        QCOMPARE(allFigures(db), before);
    }
};

// The statistics and settlements need no window, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestSettledHistory)
#include "test_settledhistory.moc"
