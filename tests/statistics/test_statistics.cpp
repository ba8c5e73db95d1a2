#include "statistics/statistics.h"

#include "statsfixture.h"

#include <QtTest>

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
                                                             << "0:0.5:1 40:1:2 41:0.5:1 94:1:2 95:1:2"
                                                             << "2024-01-31:1:0 2024-02-01:0:2";
        // A call begun before the range counts from the range's first quarter;
        // the call ending at 10:15:00 does not reach the next quarter.
        QTest::newRow("one day, its first call begun the day before") << "2024-02-01 00:00:00"
                                                                      << "2024-02-01 23:59:59"
                                                                      << "2024-02-01:3:4"
                                                                      << "0:1:2.5 10:2:1.5"
                                                                      << "8002:1:2.5 8001:1:1 8003:1:0.5"
                                                                      << "上海:1:2.5 北京:1:1"
                                                                      << "0:1:1 40:2:2 41:1:1"
                                                                      << "2024-02-01:0:2";
        QTest::newRow("both ends included to the second") << "2024-01-31 23:50:00"
                                                          << "2024-02-01 00:10:00"
                                                          << "2024-01-31:1:3 2024-02-01:1:2.5"
                                                          << "0:1:2.5 23:1:3"
                                                          << "8001:1:3 8002:1:2.5"
                                                          << "北京:1:3 上海:1:2.5"
                                                          << "0:1:1 95:2:2"
                                                          << "2024-01-31:1:0 2024-02-01:0:1";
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
