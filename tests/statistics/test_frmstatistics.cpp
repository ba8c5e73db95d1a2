/*
 * Runs the statistics window on a small set of call records and checks what a user gets from it:
 * charts, saved pictures, a workbook, the records behind a bar, and the date range. Each test
 * creates its database fixture before the window, so the window is also destroyed first. A range
 * set with setRange is turned into figures when the window is shown or when refresh is called, and
 * the checks then read the figures, the charts or the emitted signal.
 */
#include "statistics/ui/frmstatistics.h"

#include "billing/windows/frmhuadan.h"
#include "billing/windows/huadanmodel.h"
#include "billing/huadanquery.h"
#include "billingwindows/windowtest.h"
#include "statsfixture.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <set>

using namespace pbx;

namespace {

// Gives nullptr when the chart has no series, when its first series is not a bar series, or when
// that series has no set, so callers must test the result. The chart's series keeps ownership of
// the set.
QBarSet* firstBarSet(TfrmStatistics& w, TfrmStatistics::Chart chart)
{
    const QList<QAbstractSeries*> series = w.chartView(chart)->chart()->series();
    auto* bars = series.isEmpty() ? nullptr : qobject_cast<QAbstractBarSeries*>(series.first());
    return bars && !bars->barSets().isEmpty() ? bars->barSets().first() : nullptr;
}

} // namespace

class TestFrmStatistics : public QObject {
    Q_OBJECT

private slots:
    // Shown, the window computes and draws every chart; each one saves as a
    // picture with something on it, and the figures go to one workbook.
    void drawsSavesAndExports()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        TfrmStatistics w;
        w.setRange(QDate(2024, 1, 31), QDate(2024, 2, 1));
        w.resize(1000, 700);
        // No refresh is called here: showing the window has to be enough to compute the figures
        // and fill the charts.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.figures().ok);
        QCOMPARE(w.figures().days.size(), 2);
        // Four calls end within the two days, for 3.00 + 2.50 + 1.00 + 0.50 = 7.00. The call
        // across midnight counts once, and those ending on 2 February and 1 March stay out.
        QCOMPARE(w.findChild<QLabel*>("lblSummary")->text(),
            QStringLiteral("2024-01-31 至 2024-02-01：通话4次，话费7.00元"));

        for (int c = 0; c < TfrmStatistics::ChartCount; ++c) {
            const auto chart = TfrmStatistics::Chart(c);
            QVERIFY(w.chartView(chart)->chart());
            QVERIFY(!w.chartView(chart)->chart()->series().isEmpty());
            const QString png = f.tmp.file(QStringLiteral("chart%1.png").arg(c));
            QVERIFY(w.saveChart(chart, png));
            const QImage image(png);
            QVERIFY(!image.isNull());
            QVERIFY(image.width() >= 400 && image.height() >= 300);
            // An image file can be valid and still blank. Sampling every seventh pixel both ways
            // is enough to find more than three colours on a drawn chart, while an empty one would
            // show just its background.
            std::set<QRgb> colours;
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); x += 7)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 3, qPrintable(png));
        }
        // Saving into a folder that does not exist must report failure; the folder is not created
        // on the way.
        QVERIFY(!w.saveChart(TfrmStatistics::PerDay, f.tmp.file("missing/folder/chart.png")));

        const QString book = f.tmp.file("figures.xlsx");
        QVERIFY(w.exportFigures(book));
        QFile file(book);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // An xlsx workbook is a zip archive, and those start with "PK".
        QVERIFY(bytes.startsWith("PK"));
        // One sheet per chart (part names stand uncompressed in the zip).
        QVERIFY(bytes.contains("xl/worksheets/sheet6.xml"));
        QVERIFY(!bytes.contains("xl/worksheets/sheet7.xml"));
    }

    // A ranking's bar opens the call records behind it: the window asks for
    // them, and the call-record window opened on that request lists exactly
    // those records.
    void barOpensItsRecords_data()
    {
        QTest::addColumn<int>("chart");
        QTest::addColumn<int>("bar"); // from the bottom; the highest is on top
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("records");
        // In this range 8001 has calls for 4.00, 8002 for 2.50 and 8003 for 0.50, so the bars from
        // the bottom are 8003, 8002, 8001, and 8001 is bar 2.
        QTest::newRow("top extension") << int(TfrmStatistics::TopExtensions) << 2 << "8001"
                                       << "" << 2;
        QTest::newRow("lowest extension") << int(TfrmStatistics::TopExtensions) << 0 << "8003"
                                          << "" << 1;
        // 北京 totals 4.00 and 上海 2.50. The call without a place name gets no bar below them, so 上海
        // is bar 0.
        QTest::newRow("top destination") << int(TfrmStatistics::TopDestinations) << 1 << ""
                                         << "北京" << 2;
        QTest::newRow("second destination") << int(TfrmStatistics::TopDestinations) << 0 << ""
                                            << "上海" << 1;
        // With a call to 上海 cut by a dropped link: one bar, both records.
        QTest::newRow("destination with a dropped call") << int(TfrmStatistics::TopDestinations) << 1 << ""
                                                         << "上海" << 2;
    }
    void barOpensItsRecords()
    {
        QFETCH(int, chart);
        QFETCH(int, bar);
        QFETCH(int, records);
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        // The extra record depends on the word "dropped" in the row's name, so renaming that row
        // changes the test. It is inserted before refresh, or the figures would miss it.
        if (QByteArray(QTest::currentDataTag()).contains("dropped"))
            QVERIFY(f.tmp.db().exec("INSERT INTO huadan (calling, endtime, usetime, addr, totalfee, calledno, type)"
                                    " VALUES ('8005', '2024-02-01 11:00:00', 60, '上海[断线]', 2, '021', 1)"));
        TfrmStatistics w;
        w.setRange(QDate(2024, 1, 31), QDate(2024, 2, 1));
        w.refresh();
        QSignalSpy asked(&w, &TfrmStatistics::recordsRequested);
        QBarSet* set = firstBarSet(w, TfrmStatistics::Chart(chart));
        QVERIFY(set);
        // Emits the signal that Qt Charts sends for a mouse click on a bar, so no window or
        // pointer position is needed. The request must have been made by the time emit returns.
        emit set->clicked(bar);
        QCOMPARE(asked.size(), 1);
        const QList<QVariant> args = asked.first();
        // QTEST compares with the data column of that name, which is why extension and place are
        // not fetched above.
        QTEST(args.at(0).toString(), "extension");
        QTEST(args.at(1).toString(), "place");
        QCOMPARE(args.at(2).toDateTime(), at("2024-01-31 00:00:00"));
        // The last day is included in full: the end is its last second, not the midnight that
        // begins it.
        QCOMPARE(args.at(3).toDateTime(), at("2024-02-01 23:59:59"));

        HuadanFilter filter;
        filter.key = args.at(0).toString();
        filter.place = args.at(1).toString();
        filter.from = args.at(2).toDateTime();
        filter.to = args.at(3).toDateTime();
        Tfrmhuadan window;
        // The filter is set before the window is shown and nothing reloads it afterwards, so the
        // count below comes from the request alone. For the top extension that is key 8001 with an
        // empty place, giving two records.
        window.presetFilter(filter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.model()->totals().count, qlonglong(records));
        // isVisible is true only inside a shown window, so this check has to follow show. The
        // place label appears just for requests that name a place.
        QCOMPARE(window.findChild<QLabel*>("lblPlace")->isVisible(), !filter.place.isEmpty());
    }

    // A year is drawn by month and three months by week, and the axis says
    // so; the sheets carry the same entries.
    void longRangesSayTheirPeriod_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("title");
        QTest::newRow("a month") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 29 << "按日"
                                 << "每日通话次数与话费";
        // 1 January 2024 is a Monday and the range has 31 + 29 + 31 = 91 days, exactly 13 weeks. A
        // range starting in midweek could touch one week more.
        QTest::newRow("three months") << QDate(2024, 1, 1) << QDate(2024, 3, 31) << 13
                                      << "按周合计（标签为每周第一天）"
                                      << "每周通话次数与话费";
        QTest::newRow("a year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << 12 << "按月合计"
                                << "每月通话次数与话费";
    }
    void longRangesSayTheirPeriod()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, bars);
        QFETCH(QString, axis);
        QFETCH(QString, title);
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        TfrmStatistics w;
        w.setRange(first, last);
        w.refresh();
        // The call chart and the incoming-call chart must share the same grouping, so both are
        // held to the same number of bars and the same axis title.
        for (const auto chart : { TfrmStatistics::PerDay, TfrmStatistics::Incoming }) {
            QChart* c = w.chartView(chart)->chart();
            const QList<QAbstractAxis*> bottom = c->axes(Qt::Horizontal);
            QCOMPARE(bottom.size(), 1);
            auto* periods = qobject_cast<QBarCategoryAxis*>(bottom.first());
            QVERIFY(periods);
            QCOMPARE(periods->count(), bars);
            QCOMPARE(periods->titleText(), axis);
        }
        QCOMPARE(w.chartView(TfrmStatistics::PerDay)->chart()->title(), title);
        // The first table belongs to the per-day chart; its rows follow the grouping too, for
        // example 12 rows for the year and not 366.
        QCOMPARE(TrafficStatistics::tables(w.figures()).first().rows.size(), bars);
        QVERIFY(w.chartView(TfrmStatistics::TrunkLoad)->chart()->title().contains(QStringLiteral("中继")));
    }

    // Digits typed into a date box take the place of the part under the
    // cursor, as the arrows would.
    void dateBoxesTakeTypedDigits()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        TfrmStatistics w;
        w.setRange(QDate(2024, 1, 15), QDate(2024, 2, 1));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* first = w.findChild<QDateEdit*>(QStringLiteral("dtpFirst"));
        QVERIFY(first);
        auto* line = first->findChild<QLineEdit*>();
        QVERIFY(line);
        first->setFocus();
        // Clears any selection first, as typed digits would otherwise replace the selected text
        // and not the part at the cursor. The positions used below fit a ten-character text such
        // as 2024-01-15.
        line->deselect();
        line->setCursorPosition(0); // in the year
        // The keys go to the date box, not to its inner line edit, so they pass through the box's
        // own key handling. Only the year may change; month and day stay.
        QTest::keyClicks(first, QStringLiteral("2023"));
        QCOMPARE(first->date(), QDate(2023, 1, 15));
        line->deselect();
        line->setCursorPosition(6); // in the month
        QTest::keyClicks(first, QStringLiteral("11"));
        QCOMPARE(first->date(), QDate(2023, 11, 15));
        line->deselect();
        line->setCursorPosition(10); // at the end of the day
        QTest::keyClicks(first, QStringLiteral("05"));
        QCOMPARE(first->date(), QDate(2023, 11, 5));
        // The range follows the box at once, without a refresh, and starts at midnight of the
        // typed day.
        QCOMPARE(w.rangeFrom(), QDateTime(QDate(2023, 11, 5), QTime(0, 0)));
    }

    void reversedRangeIsRefused()
    {
        StatsFixture f;
        QVERIFY(f.tmp.opened && f.ok);
        BoxLog boxes;
        TfrmStatistics w;
        w.setRange(QDate(2024, 1, 31), QDate(2024, 2, 1));
        // A valid refresh comes first so that there are figures to keep. Without it, the last
        // check could not tell kept figures from ones never computed.
        w.refresh();
        w.setRange(QDate(2024, 2, 2), QDate(2024, 2, 1));
        w.refresh();
        QVERIFY(boxes.has(QStringLiteral("起始日期不能晚于结束日期")));
        QCOMPARE(w.figures().days.size(), 2); // the last figures stay
    }
};

// The windows need an application object with widget support, so the variant without a user
// interface would not do here.
QTEST_MAIN(TestFrmStatistics)
#include "test_frmstatistics.moc"
