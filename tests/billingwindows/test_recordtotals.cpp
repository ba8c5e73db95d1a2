// The call-record window over long histories: its totals come from the
// record totals the database keeps (whole months and days) and the records
// (partial days), and a page far from both ends is found by its day. Both
// must list and count exactly what the records themselves give, around day
// and month borders, with equal end times, settled records mixed in, and
// records stored after the grid's snapshot.

#include "billing/huadanquery.h"
#include "core/clock.h"
#include "db/schema.h"
#include "db/tempdb.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace pbx;

namespace {

// Text in any other form gives an invalid QDateTime, which as the end of a filter means no limit.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A null calling is stored as SQL NULL, a record without a calling number; an empty but non-null
// string would be stored as empty text. The number n goes into calledno, 7 becoming "07", so that
// records ending in the same second can be told apart.
bool insert(const QString& calling, const QString& endtime, double fee, int n)
{
    return Database::shared().exec(
        QStringLiteral(
            "INSERT INTO huadan (calling, endtime, totalfee, calledno, usetime) VALUES (?, ?, ?, ?, 60)"),
        { calling.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(calling), endtime, fee,
            QStringLiteral("0%1").arg(n) });
}

// Records from 2024-01-30 to 2024-02-02 and one on 2024-03-01: three calls
// in the same second at midnight, at the month's end, a party stored as
// "005", one without a calling number; the records of 8002 in January settled.
bool fill()
{
    // A null calling stands for a record without a calling number.
    struct Call {
        const char *calling, *endtime;
        double fee;
    };
    const Call calls[] = {
        { "8001", "2024-01-30 08:00:00", 0.5 },
        { "8002", "2024-01-30 12:00:00", 1.25 },
        { "8001", "2024-01-31 00:00:00", 0.3 },
        { "005", "2024-01-31 09:30:00", 2.0 },
        { "8002", "2024-01-31 23:59:59", 0.7 },
        { "8001", "2024-01-31 23:59:59", 0.1 },
        { "8003", "2024-02-01 00:00:00", 0.2 },
        { "8001", "2024-02-01 00:00:00", 0.4 },
        { "8002", "2024-02-01 00:00:00", 0.6 },
        { nullptr, "2024-02-01 10:00:00", 3.0 },
        { "8001", "2024-02-01 10:00:00", 0.05 },
        { "08001", "2024-02-02 18:00:00", 1.1 },
        { "8002", "2024-02-02 23:59:59", 0.9 },
        { "8001", "2024-03-01 00:00:00", 9.0 },
    };
    // Three rounds over 14 calls store 42 records, with n running from 1 to 42. The fee grows by 1
    // a round, so the first call costs 0.5, 1.5 and 2.5. Repeating the rounds also means that
    // records are not stored in order of their end time and that every end time occurs at least
    // three times.
    int n = 0;
    for (int round = 0; round < 3; ++round)
        for (const Call& c : calls)
            if (!insert(c.calling ? QString::fromLatin1(c.calling) : QString(), QLatin1String(c.endtime),
                    c.fee + round, ++n))
                return false;
    // 8002 has two calls in January, at 01-30 12:00:00 and 01-31 23:59:59, stored three times: 6
    // settled records, which leaves 36 unsettled. The second of them ends exactly at the filter's
    // upper end, so the count also shows that this end is included.
    HuadanFilter january;
    january.from = at("2024-01-01 00:00:00");
    january.to = at("2024-01-31 23:59:59");
    january.key = QStringLiteral("8002");
    int settled = 0;
    return HuadanQuery::settle(january, QStringLiteral("前台"), &settled) && settled == 6;
}

// What the filter lists, read from the records: one text per row.
QStringList listed(const HuadanFilter* filter)
{
    // Columns 4 and 1 are joined in the same way as in rowAt, so that a row of the full listing
    // can be compared with a row found by its position. A filter without a statement gives an
    // empty list.
    QString sql;
    QVariantList params;
    QStringList out;
    if (!HuadanQuery::selectSql(filter, &sql, &params))
        return out;
    auto q = Database::shared().query(sql, params);
    while (q && q->next())
        out << q->value(4).toString() + QLatin1Char(' ') + q->value(1).toString();
    return out;
}

// Count and sum (in units of 0.0001) of what the filter lists.
QPair<qlonglong, qlonglong> counted(const HuadanFilter* filter)
{
    // Fees are turned into whole units before they are added, 1.25 becoming 12500, so that no
    // binary rounding builds up over the sum and it can be compared exactly.
    QString sql;
    QVariantList params;
    QPair<qlonglong, qlonglong> out { 0, 0 };
    if (!HuadanQuery::selectSql(filter, &sql, &params))
        return out;
    auto q = Database::shared().query(sql, params);
    while (q && q->next()) {
        ++out.first;
        out.second += std::llround(q->value(7).toDouble() * 10000);
    }
    return out;
}

QString rowAt(const HuadanFilter* filter, qlonglong skip)
{
    // Reads one row after skipping the given number. The two failure texts end up in the failed
    // comparison and tell whether the statement or the row was lacking.
    QString sql;
    QVariantList params;
    if (!HuadanQuery::pageSql(filter, std::numeric_limits<qlonglong>::max(), skip, 1, &sql, &params))
        return QStringLiteral("no statement");
    auto q = Database::shared().query(sql, params);
    if (!q || !q->next())
        return QStringLiteral("no row");
    return q->value(4).toString() + QLatin1Char(' ') + q->value(1).toString();
}

HuadanFilter filterOf(const QString& from, const QString& to, const QString& key, bool settled)
{
    // The snapshot is taken here: upToRow holds the last row at the time of the call, so the
    // records have to be stored before, and one inserted afterwards is outside the filter. An
    // empty "from" leaves both ends unset, whatever "to" says.
    HuadanFilter f;
    if (!from.isEmpty()) {
        f.from = at(qPrintable(from));
        f.to = at(qPrintable(to));
    }
    f.key = key;
    f.includeSettled = settled;
    f.upToRow = HuadanQuery::lastRow();
    return f;
}

void addFilterColumns()
{
    // The rows of filterRows stream their values in this order, and both tests fetch them by these
    // names.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("settled");
}

void filterRows()
{
    QTest::newRow("every record") << ""
                                  << ""
                                  << "" << false;
    QTest::newRow("every record, settled too") << ""
                                               << ""
                                               << "" << true;
    // 2024 is a leap year, so February is complete only with the 29th.
    QTest::newRow("whole month") << "2024-02-01 00:00:00"
                                 << "2024-02-29 23:59:59"
                                 << "" << false;
    // Mixes the sources: part of 01-30, the whole of 01-31, February as a month, and the first
    // second of 03-01.
    QTest::newRow("months and partial days") << "2024-01-30 12:00:00"
                                             << "2024-03-01 00:00:00"
                                             << "" << true;
    // Both ends fall on seconds shared by several records: 8002 and 8001 at 23:59:59, and 8003,
    // 8001 and 8002 at midnight. The range also crosses the border of the month.
    QTest::newRow("ends cut at equal times") << "2024-01-31 23:59:59"
                                             << "2024-02-01 00:00:00"
                                             << "" << false;
    // Starts one second after midnight, so the nine records stored at 00:00:00 stay out although
    // they belong to the same day.
    QTest::newRow("within one day") << "2024-02-01 00:00:01"
                                    << "2024-02-01 10:00:00"
                                    << "" << true;
    // Three complete days on both sides of a month's border, with neither month complete.
    QTest::newRow("whole days, no month") << "2024-01-31 00:00:00"
                                          << "2024-02-02 23:59:59"
                                          << "" << false;
    // The records hold both "8001" and "08001", so this key shows how the zeros are treated.
    QTest::newRow("party with leading zeros") << ""
                                              << ""
                                              << "08001" << false;
    QTest::newRow("key 5 is 005") << "2024-01-01 00:00:00"
                                  << "2024-12-31 23:59:59"
                                  << "5" << true;
    // Takes in the six settled records of January and the three unsettled ones of 02-01; those of
    // 02-02 23:59:59 come after the end. That makes 9.
    QTest::newRow("settled party") << "2024-01-30 00:00:00"
                                   << "2024-02-02 12:00:00"
                                   << "8002" << true;
    // The one key for which seek may decline to find a position by its day.
    QTest::newRow("key of zeros") << ""
                                  << ""
                                  << "000" << true;
    // The start lies after the end, so nothing is listed, and the totals have to agree with that.
    QTest::newRow("range backwards") << "2024-02-02 00:00:00"
                                     << "2024-01-30 00:00:00"
                                     << "" << false;
}

} // namespace

// Each test fills a database of its own, so a change made in one is not seen by the next. The
// expected values are read from the records through selectSql or plain SQL, and compared with what
// totals, seek and the kept tables give.
class TestRecordTotals : public QObject {
    Q_OBJECT
private slots:
    void totals_data()
    {
        addFilterColumns();
        filterRows();
    }
    // The count and sum equal what the records give, also with a record
    // stored after the snapshot (left out of both).
    void totals()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, key);
        QFETCH(bool, settled);
        TempDb t;
        QVERIFY(t.opened && fill());
        // Built before the insert below, so that the new record lies behind the snapshot. Its
        // time, midnight of 02-01, falls inside many of the ranges, where the kept totals already
        // include it and it has to be left out again.
        const HuadanFilter f = filterOf(from, to, key, settled);
        QVERIFY(insert(QStringLiteral("8001"), QStringLiteral("2024-02-01 00:00:00"), 5.0, 99));
        const auto expected = counted(&f);
        const HuadanTotals got = HuadanQuery::totals(&f);
        QVERIFY(got.ok);
        QCOMPARE(got.count, expected.first);
        QCOMPARE(std::llround(got.totalFee.toDouble() * 10000), expected.second);
        // With no record listed the sum is null, not 0, which sets "nothing found" apart from
        // calls that cost nothing.
        QCOMPARE(got.totalFee.isNull(), expected.first == 0);
    }

    void seekFindsEveryRow_data()
    {
        addFilterColumns();
        filterRows();
    }
    // Every position found by its day holds the row the full listing has there.
    void seekFindsEveryRow()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, key);
        QFETCH(bool, settled);
        TempDb t;
        QVERIFY(t.opened && fill());
        const HuadanFilter f = filterOf(from, to, key, settled);
        QVERIFY(insert(QStringLiteral("8001"), QStringLiteral("2024-02-01 00:00:00"), 5.0, 99));
        const QStringList all = listed(&f);
        // Walks through all positions rather than samples, so that the first and last row of every
        // day and the rows with equal end times are covered.
        for (int p = 0; p < all.size(); ++p) {
            HuadanFilter bounded;
            qlonglong skip = -1;
            // seek narrows the filter to "bounded" and gives the rows still to skip within it. A
            // refusal is accepted for the key "000" alone and ends the test there; for another key
            // it fails.
            if (!HuadanQuery::seek(&f, p, &bounded, &skip)) {
                QVERIFY2(key == QLatin1String("000"), "only a key of zeros needs the records");
                return;
            }
            QCOMPARE(rowAt(&bounded, skip), all.at(p));
        }
        HuadanFilter bounded;
        qlonglong skip = 0;
        // Positions count from 0, so the size of the list is the first one past the end. For an
        // empty listing this is position 0.
        QVERIFY(!HuadanQuery::seek(&f, all.size(), &bounded, &skip));
    }

    // Every insert, change, removal and settlement keeps the totals (and on
    // either engine each extension's charges) equal to the records.
    void keptByEveryChange()
    {
        TempDb t;
        QVERIFY(t.opened && fill());
        Database& db = t.db();
        QVERIFY(db.exec(QStringLiteral("UPDATE huadan SET totalfee = totalfee + 1 WHERE calling = '8001'")));
        // Moves the records of 005 from 01-31 to 02-05, so both their day and their month change:
        // the old groups have to lose them and the new ones gain them.
        QVERIFY(db.exec(
            QStringLiteral("UPDATE huadan SET endtime = '2024-02-05 10:00:00' WHERE calling = '005'")));
        // End times compare as text. "2024-01-30 12:00:00" sorts before "2024-01-31" and
        // "2024-01-31 23:59:59" after it, so three of the six settled records change their party.
        QVERIFY(db.exec(
            QStringLiteral("UPDATE huadan_settled SET calling = '8009' WHERE endtime < '2024-01-31'")));
        QVERIFY(db.exec(QStringLiteral("DELETE FROM huadan WHERE calling = '8003'")));
        // Built after the changes above; without dates it settles all that is left of 8001.
        HuadanFilter f = filterOf(QString(), QString(), QStringLiteral("8001"), false);
        QVERIFY(HuadanQuery::settle(f, QStringLiteral("前台")));
        // Rounds a single fee to whole units of 0.0001 before the sum, so that the comparison is
        // between integers; a fee of NULL counts as 0.
        const QString fee = QStringLiteral("COALESCE(CAST(round(totalfee * 10000) AS BIGINT), 0)");
        // Reads exactly five columns of a row, so every statement passed in has to supply five.
        const auto rows = [&](const QString& sql) {
            QStringList out;
            auto q = db.query(sql);
            while (q && q->next())
                out << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString(),
                               q->value(3).toString(), q->value(4).toString());
            return out;
        };
        // The length is how much of the end time makes the key: 10 characters give "2024-01-31", 7
        // give "2024-01".
        for (const auto& [table, length] :
            { std::pair { "huadan_totals_day", 10 }, std::pair { "huadan_totals_month", 7 } }) {
            // Takes the place of the kept table: key, party (NULL as empty text), 0 for unsettled
            // or 1 for settled, number of calls, sum. Records without an end time belong to no day
            // and are left out.
            const QString records = QStringLiteral(
                "SELECT substr(endtime, 1, %1) AS k, COALESCE(calling, '') AS c, %2 AS s, count(*),"
                " sum(%3) FROM %4 WHERE endtime IS NOT NULL GROUP BY 1, 2")
                                        .arg(length);
            // The final ORDER BY applies to the whole union, so settled and unsettled groups come
            // out mixed in the order of the kept table.
            const QStringList expected = rows(records.arg(QStringLiteral("0"), fee, QStringLiteral("huadan"))
                + QStringLiteral(" UNION ALL ")
                + records.arg(QStringLiteral("1"), fee, QStringLiteral("huadan_settled"))
                + QStringLiteral(" ORDER BY 1, 2, 3"));
            // A group that has lost all its records may remain with a count of 0, while GROUP BY
            // has no such group; hence the condition. SELECT * relies on the table's columns being
            // in the order of the statement above.
            QCOMPARE(rows(QStringLiteral("SELECT * FROM %1 WHERE calls <> 0 ORDER BY 1, 2, 3")
                              .arg(QLatin1String(table))),
                expected);
        }
        // The zeros fill up the five columns that "rows" reads. Parties whose sum is 0 are dropped
        // on both sides, so it makes no difference whether a settled party such as 8001 keeps a
        // row with 0 or has none.
        QCOMPARE(rows(QStringLiteral(
                     "SELECT calling, spent, 0, 0, 0 FROM huadan_spent WHERE spent <> 0 ORDER BY 1")),
            rows(QStringLiteral("SELECT calling, sum(%1), 0, 0, 0 FROM huadan WHERE calling IS NOT NULL"
                                " GROUP BY calling HAVING sum(%1) <> 0 ORDER BY 1")
                     .arg(fee)));
    }

    // A database of the version before gets its totals from the records
    // stored, and a database that lost them gets them back.
    void builtFromStoredRecords()
    {
        TempDb t;
        QVERIFY(t.opened && fill());
        Database& db = t.db();
        HuadanFilter f = filterOf(QString(), QString(), QString(), true);
        const auto expected = counted(&f);
        // The table is dropped and the version set back together, so that opening the database
        // again runs the later steps of the schema.
        QVERIFY(db.exec(QStringLiteral("DROP TABLE huadan_totals_month")));
        QVERIFY(db.exec(QStringLiteral("UPDATE schema_version SET version = 7")));
        db.close();
        QVERIFY2(t.reopen(), qPrintable(db.lastError()));
        QCOMPARE(schema::missingParts(db), QStringList());
        QCOMPARE(HuadanQuery::totals(&f).count, expected.first);
        // This time the version stays as it is: the day totals and the trigger have to come back
        // because they are gone, not because the database looks old.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM huadan_totals_day")));
        // SQLite names just the trigger; the other engine wants its table as well.
        QVERIFY(db.exec(db.isSqlite() ? QStringLiteral("DROP TRIGGER huadan_totals_insert")
                                      : QStringLiteral("DROP TRIGGER huadan_totals_insert ON huadan")));
        db.close();
        QVERIFY2(t.reopen(), qPrintable(db.lastError()));
        QCOMPARE(HuadanQuery::totals(&f).count, expected.first);
        // Shows that the trigger works again and not merely that the totals were rebuilt: the
        // record stays out while the filter keeps its old snapshot, and adds one as soon as
        // upToRow moves on.
        QVERIFY(insert(QStringLiteral("8001"), QStringLiteral("2024-02-01 00:00:00"), 5.0, 99));
        QCOMPARE(HuadanQuery::totals(&f).count, expected.first);
        f.upToRow = HuadanQuery::lastRow();
        QCOMPARE(HuadanQuery::totals(&f).count, expected.first + 1);
    }
};

// No window is opened, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRecordTotals)
#include "test_recordtotals.moc"
