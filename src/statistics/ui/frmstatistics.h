#pragma once

#include "statistics/statistics.h"

#include <QDateTime>
#include <QWidget>

class QChart;
class QChartView;
class QDateEdit;
class QLabel;
class QTabWidget;

namespace pbx {

// The statistics window "话务统计": for a range of days, charts of the calls
// and charges per day and per hour, the ten extensions and destinations with
// the highest charges (a bar opens their call records), trunk occupancy over
// the day and answered against missed incoming calls. Each chart can be saved
// as a picture and every figure exported to one workbook.
class TfrmStatistics : public QWidget {
    Q_OBJECT
public:
    enum Chart { PerDay, PerHour, TopExtensions, TopDestinations, TrunkLoad, Incoming, ChartCount };

    explicit TfrmStatistics(QWidget* parent = nullptr);

    // The range shown: from the first day's 00:00:00 to the last day's 23:59:59.
    void setRange(const QDate& first, const QDate& last);
    QDateTime rangeFrom() const;
    QDateTime rangeTo() const;

    const TrafficFigures& figures() const { return m_figures; }
    QChartView* chartView(Chart chart) const { return m_views[chart]; }
    // The chart in front.
    Chart currentChart() const;
    void setCurrentChart(Chart chart);

    // Writes the chart as a PNG picture; false when it cannot be written.
    bool saveChart(Chart chart, const QString& fileName) const;
    // Writes every figure to an Excel 2007 workbook, one sheet per chart.
    bool exportFigures(const QString& fileName) const;

public slots:
    // Computes the figures for the chosen days and draws them again.
    void refresh();
    // Asks for a file and saves the chart in front as a picture.
    void saveCurrentChart();
    // Asks for a file and exports the figures.
    void exportWorkbook();

signals:
    // A bar of a ranking was clicked: the call records of that extension, or
    // of calls to that place, within the range.
    void recordsRequested(
        const QString& extension, const QString& place, const QDateTime& from, const QDateTime& to);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    QChart* dayChart() const;
    QChart* hourChart() const;
    QChart* rankChart(const QString& title, const QList<RankedCharge>& ranks, bool extensions);
    QChart* loadChart() const;
    QChart* incomingChart() const;

    bool m_started = false;
    QDateEdit* m_first;
    QDateEdit* m_last;
    QLabel* m_summary;
    QTabWidget* m_tabs;
    QChartView* m_views[ChartCount];
    TrafficFigures m_figures;
    QDateTime m_from;
    QDateTime m_to;
};

} // namespace pbx
