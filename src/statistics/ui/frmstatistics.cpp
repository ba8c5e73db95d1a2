/*
 * Shows call, charge, trunk and incoming-call figures for a chosen range of dates as six charts on
 * tabs, and saves one chart as a picture or all the figures as a workbook. Control runs one way:
 * the first show event or the button calls refresh(), which reads the date boxes into m_from and
 * m_to, fills m_figures through TrafficStatistics::all() and ends in draw(), where each chart is
 * built anew. The charts, the summary line and the export read those stored values and not the
 * date boxes, so they stay in step with each other while the user edits the dates. A click on a
 * bar of either ranking emits recordsRequested with the bar's key and the range it was drawn from.
 */
#include "statistics/ui/frmstatistics.h"

#include "core/clock.h"
#include "core/messages.h"
#include "core/ui/filedialogs.h"
#include "db/database.h"
#include "export/ui/exportgrid.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pbx {

namespace {

const QString kPngFilter = QStringLiteral("PNG图片(*.png)");
const QString kXlsxFilter = QStringLiteral("Excel 2007文件(*.xlsx)");
constexpr int DefaultDays = 30;

// The parent owns the button and the layout only places it. The name becomes the object name, by
// which the button can be found from outside.
QPushButton* button(QWidget* parent, QLayout* layout, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}

// A value axis from 0. Counts get whole-number ticks: a small count would
// otherwise be labelled 0, 0, 1, 1, 2...
QValueAxis* valueAxis(const QString& title, double maximum, bool whole)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // A count's axis ends on a whole number. Up to 10 there is one tick per unit: a maximum of 7
    // gives 0 to 7 with 8 ticks, and a maximum of 0 gives 0 to 1 with 2, so the range is never
    // empty.
    const double top = whole ? std::ceil(maximum) : maximum;
    if (whole && top <= 10) {
        axis->setRange(0, std::max(top, 1.0));
        axis->setTickCount(int(std::max(top, 1.0)) + 1);
    } else {
        // Here the tick step is left to applyNiceNumbers(), which may move both ends of the range
        // to round values, so the minimum is put back to 0 after it. A maximum of 0, as for
        // charges when there were no calls, becomes 1.
        axis->setRange(0, top > 0 ? top : 1);
        axis->applyNiceNumbers();
        axis->setMin(0);
    }
    axis->setLabelFormat(whole ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    return axis;
}

// A set that only takes room, so two bar series on different axes stand
// beside each other instead of on top of each other.
QBarSet* spacer(int count)
{
    // The missing name is what hideSpacerMarkers() looks for, and count must equal the number of
    // categories so that each category has its gap.
    auto* set = new QBarSet(QString());
    set->setColor(Qt::transparent);
    set->setBorderColor(Qt::transparent);
    for (int i = 0; i < count; ++i)
        *set << 0;
    return set;
}

// The spacer sets have no name and stay out of the legend.
void hideSpacerMarkers(QChart* chart)
{
    // Call this after the series are added to the chart, since the legend has no markers for them
    // before. Sets with a name keep theirs.
    for (QLegendMarker* m : chart->legend()->markers())
        if (m->label().isEmpty())
            m->setVisible(false);
}

// The chart has no owner until draw() hands it to a view. Without animation it stands in its final
// state at once, so a picture taken right after drawing shows complete bars.
QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// A bar's label along the bottom: its day, the first day of its week, or its
// month. Up to a month of days the day is enough; longer ranges need the
// month too, and weeks over a new year the year.
QString periodBarLabel(const QDate& day, Period period, int days, bool years)
{
    // Here days is the length of the range in calendar days, not the number of bars, and years
    // tells whether the range ends in another year than it began. The labels of one chart must
    // differ from each other, as QBarCategoryAxis does not take the same category twice. 31 days
    // give "02-01", 32 days give "2024-02-01".
    switch (period) {
    case Period::Week:
        return day.toString(years ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd"));
    case Period::Month:
        return day.toString(QStringLiteral("yyyy-MM"));
    case Period::Day:
        break;
    }
    return day.toString(days > 31 ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd"));
}

// What the bottom axis counts, so a bar of a week or a month is not read as
// a day.
QString periodAxisTitle(Period period)
{
    switch (period) {
    case Period::Week:
        return QStringLiteral("按周合计（标签为每周第一天）");
    case Period::Month:
        return QStringLiteral("按月合计");
    case Period::Day:
        break;
    }
    return QStringLiteral("按日");
}

QString periodWord(Period period)
{
    return period == Period::Week ? QStringLiteral("每周") : period == Period::Month ? QStringLiteral("每月")
                                                                                     : QStringLiteral("每日");
}

// The periods along the bottom of a chart. Beyond two weeks the labels stand
// upright: lying flat, a month of them no longer fits a 1024-wide screen and
// every one is cut to "1...".
QBarCategoryAxis* dayAxis(const QStringList& categories, Period period)
{
    auto* axis = new QBarCategoryAxis;
    axis->append(categories);
    axis->setTitleText(periodAxisTitle(period));
    // The number of labels decides, not the length of the range: 30 single days stand upright,
    // while 90 days drawn by week make 13 or 14 labels and lie flat.
    if (categories.size() > 14)
        axis->setLabelsAngle(-90);
    return axis;
}

// Digits typed into a date box go into the part under the cursor: a full
// year, month or day is replaced by what is typed, as in a form on paper,
// where the box would otherwise take no more digits and ignore the keys.
class TypedDates : public QObject {
public:
    using QObject::QObject;

protected:
    // Only changes the selection before the box handles the key. Each path returns false, since
    // the box itself must still receive the digit and put it in.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QDateEdit*>(watched);
        if (!edit || event->type() != QEvent::KeyPress)
            return false;
        // Keys without a single digit as their text, such as arrows or Tab, pass unchanged. So
        // does a digit typed while text is selected, because the box replaces a selection by
        // itself.
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        auto* line = edit->findChild<QLineEdit*>();
        if (typed.size() != 1 || !typed.at(0).isDigit() || !line || line->hasSelectedText())
            return false;
        const QDateTimeEdit::Section section = edit->currentSection();
        // A part counts as full at 4 digits for the year and 2 for the others. With the cursor in
        // month "02" a typed 1 first selects the "02" and then replaces it; a month holding only
        // "1" is left alone, so the next digit can complete it.
        const int full = section == QDateTimeEdit::YearSection ? 4 : 2;
        if (section != QDateTimeEdit::NoSection && edit->sectionText(section).size() >= full)
            edit->setSelectedSection(section);
        return false;
    }
};

} // namespace

// Builds the controls and sets the default range, but runs no query: that waits for the first
// showEvent().
TfrmStatistics::TfrmStatistics(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStatistics"));
    setWindowTitle(QStringLiteral("话务统计"));

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("起始日期"), this));
    m_first = new QDateEdit(this);
    m_first->setObjectName(QStringLiteral("dtpFirst"));
    tools->addWidget(m_first);
    tools->addWidget(new QLabel(QStringLiteral("结束日期"), this));
    m_last = new QDateEdit(this);
    m_last->setObjectName(QStringLiteral("dtpLast"));
    tools->addWidget(m_last);
    auto* typedDates = new TypedDates(this);
    // One filter object serves both boxes, as it finds the box concerned from the watched object.
    for (QDateEdit* d : { m_first, m_last }) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->installEventFilter(typedDates);
    }
    auto* btnRefresh = button(this, tools, QStringLiteral("统计"), "btnRefresh");
    auto* btnSave = button(this, tools, QStringLiteral("保存图片"), "btnSavePicture");
    auto* btnExport = button(this, tools, QStringLiteral("导出"), "btnExport");
    auto* btnExit = button(this, tools, QStringLiteral("退出"), "btnExit");
    tools->addStretch();
    layout->addLayout(tools);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    layout->addWidget(m_summary);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabCharts"));
    const QString captions[ChartCount]
        = { QStringLiteral("每日话务"), QStringLiteral("时段话务"), QStringLiteral("分机话费排行"),
              QStringLiteral("地区话费排行"), QStringLiteral("中继占用"), QStringLiteral("来电统计") };
    // The position i ties together the view, its tab and its caption, and draw() fills the views
    // by the same index. A Chart value is used as this index too, so a new or moved chart must
    // change in all these places alike.
    for (int i = 0; i < ChartCount; ++i) {
        m_views[i] = new QChartView(this);
        m_views[i]->setObjectName(QStringLiteral("chart%1").arg(i));
        m_views[i]->setRenderHint(QPainter::Antialiasing);
        m_tabs->addTab(m_views[i], captions[i]);
    }
    layout->addWidget(m_tabs, 1);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmStatistics::refresh);
    connect(btnSave, &QPushButton::clicked, this, &TfrmStatistics::saveCurrentChart);
    connect(btnExport, &QPushButton::clicked, this, &TfrmStatistics::exportWorkbook);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);

    // Both ends belong to the range, hence the 1: with DefaultDays at 30 it starts 29 days before
    // today.
    const QDate today = Clock::now().date();
    setRange(today.addDays(1 - DefaultDays), today);
}

// Changes only the date boxes. Figures and charts keep the former range until refresh() runs.
void TfrmStatistics::setRange(const QDate& first, const QDate& last)
{
    m_first->setDate(first);
    m_last->setDate(last);
}

QDateTime TfrmStatistics::rangeFrom() const
{
    return QDateTime(m_first->date(), QTime(0, 0, 0));
}

QDateTime TfrmStatistics::rangeTo() const
{
    // The range includes its end to the second, so 23:59:59 takes in the whole last day, and
    // choosing the same date twice covers exactly that day.
    return QDateTime(m_last->date(), QTime(23, 59, 59));
}

TfrmStatistics::Chart TfrmStatistics::currentChart() const
{
    // The tabs are added in the constructor in chart order, so a tab's index can be read as a
    // Chart value.
    return Chart(m_tabs->currentIndex());
}

void TfrmStatistics::setCurrentChart(Chart chart)
{
    m_tabs->setCurrentIndex(chart);
}

void TfrmStatistics::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show computes the figures; hiding and showing the window again keeps what was
    // drawn. The flag is set before refresh(), so another show event arriving during it does not
    // start a second one.
    if (m_started)
        return;
    m_started = true;
    refresh();
}

void TfrmStatistics::refresh()
{
    // Returns before anything is stored, so the charts on screen and m_from and m_to still belong
    // together.
    if (m_first->date() > m_last->date()) {
        MsgWarning(QStringLiteral("起始日期不能晚于结束日期"));
        return;
    }
    // The range is fixed here together with the figures computed from it; drawing and the clicks
    // on the rankings use these copies.
    m_from = rangeFrom();
    m_to = rangeTo();
    TrafficStatistics stats(Database::shared());
    m_figures = stats.all(m_from, m_to);
    if (!m_figures.ok) {
        // all() stops at the first figure that fails, so the earlier lists may be filled and the
        // later ones empty. They are all dropped, and draw() then shows empty charts and zero
        // totals instead of half a result.
        m_figures = TrafficFigures();
        MsgError(QStringLiteral("统计失败，请查看错误日志"));
    }
    draw();
}

void TfrmStatistics::draw()
{
    // The entries may be days, weeks or months, but grouping only adds days together, so their sum
    // is the total of the range in each case.
    qlonglong calls = 0;
    double charge = 0;
    for (const DayTraffic& d : m_figures.days) {
        calls += d.calls;
        charge += d.charge;
    }
    m_summary->setText(QStringLiteral("%1 至 %2：通话%3次，话费%4元")
                           .arg(m_from.date().toString(QStringLiteral("yyyy-MM-dd")),
                               m_to.date().toString(QStringLiteral("yyyy-MM-dd")))
                           .arg(calls)
                           .arg(charge, 0, 'f', 2));

    // The order must be that of the captions in the constructor, as the index alone decides the
    // tab a chart lands on.
    QChart* charts[ChartCount] = {
        dayChart(),
        hourChart(),
        rankChart(QStringLiteral("话费最高的十个分机（点击查看话单）"), m_figures.extensions, true),
        rankChart(QStringLiteral("话费最高的十个地区（点击查看话单）"), m_figures.destinations, false),
        loadChart(),
        incomingChart(),
    };
    // The old chart is fetched before the swap, because setChart() gives it up and chart() then
    // returns the new one. Deleting it takes its bar sets along, and with them the click
    // connections made for the earlier range.
    for (int i = 0; i < ChartCount; ++i) {
        // The view owns its chart and deletes the one it showed before.
        QChart* old = m_views[i]->chart();
        m_views[i]->setChart(charts[i]);
        delete old;
    }
}

QChart* TfrmStatistics::dayChart() const
{
    const Period period = m_figures.period;
    QChart* chart = newChart(periodWord(period) + QStringLiteral("通话次数与话费"));
    const int n = int(m_figures.days.size());
    // Counted from the dates, since n is the number of bars: a range of 90 days drawn by week has
    // days at 90 but n at 13 or 14.
    const int days = int(m_from.date().daysTo(m_to.date())) + 1;
    const bool years = m_from.date().year() != m_to.date().year();
    auto* calls = new QBarSet(QStringLiteral("通话次数"));
    auto* charge = new QBarSet(QStringLiteral("话费（元）"));
    QStringList categories;
    double maxCalls = 0, maxCharge = 0;
    for (const DayTraffic& d : m_figures.days) {
        categories << periodBarLabel(d.day, period, days, years);
        *calls << double(d.calls);
        *charge << d.charge;
        maxCalls = std::max(maxCalls, double(d.calls));
        maxCharge = std::max(maxCharge, d.charge);
    }
    // Each series has two places per category. Calls fill the left one and charges the right one,
    // with a spacer in the other, so the pairs stand side by side although each series has its own
    // scale. The order of the append() calls is what puts them there.
    auto* callSeries = new QBarSeries;
    callSeries->append(calls);
    callSeries->append(spacer(n));
    auto* chargeSeries = new QBarSeries;
    chargeSeries->append(spacer(n));
    chargeSeries->append(charge);
    chart->addSeries(callSeries);
    chart->addSeries(chargeSeries);

    auto* periods = dayAxis(categories, period);
    chart->addAxis(periods, Qt::AlignBottom);
    QValueAxis* callAxis = valueAxis(QString(), maxCalls, true);
    QValueAxis* chargeAxis = valueAxis(QString(), maxCharge, false);
    chart->addAxis(callAxis, Qt::AlignLeft);
    chart->addAxis(chargeAxis, Qt::AlignRight);
    // A series can be attached only to an axis of the same chart, so series and axes are added
    // first. The period axis is shared; the value axes differ because counts and money have
    // unrelated sizes.
    callSeries->attachAxis(periods);
    callSeries->attachAxis(callAxis);
    chargeSeries->attachAxis(periods);
    chargeSeries->attachAxis(chargeAxis);
    hideSpacerMarkers(chart);
    return chart;
}

QChart* TfrmStatistics::hourChart() const
{
    QChart* chart = newChart(QStringLiteral("各时段通话次数与话费（按结束时间）"));
    auto* calls = new QLineSeries;
    calls->setName(QStringLiteral("通话次数"));
    auto* charge = new QLineSeries;
    charge->setName(QStringLiteral("话费（元）"));
    double maxCalls = 0, maxCharge = 0;
    // A call counts wholly in the hour it ended: one from 13:50 to 14:05 adds to 14 only. After a
    // failed refresh the list is empty and the lines have no points.
    for (const HourTraffic& h : m_figures.hours) {
        calls->append(h.hour, double(h.calls));
        charge->append(h.hour, h.charge);
        maxCalls = std::max(maxCalls, double(h.calls));
        maxCharge = std::max(maxCharge, h.charge);
    }
    chart->addSeries(calls);
    chart->addSeries(charge);
    auto* hours = new QValueAxis;
    hours->setTitleText(QStringLiteral("时"));
    hours->setRange(0, 23);
    // 24 ticks over 0 to 23 put one on each full hour.
    hours->setTickCount(24);
    hours->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(hours, Qt::AlignBottom);
    QValueAxis* callAxis = valueAxis(QString(), maxCalls, true);
    QValueAxis* chargeAxis = valueAxis(QString(), maxCharge, false);
    chart->addAxis(callAxis, Qt::AlignLeft);
    chart->addAxis(chargeAxis, Qt::AlignRight);
    calls->attachAxis(hours);
    calls->attachAxis(callAxis);
    charge->attachAxis(hours);
    charge->attachAxis(chargeAxis);
    return chart;
}

// Draws either ranking; extensions decides whether a clicked key is sent as the first argument of
// recordsRequested or as the second.
QChart* TfrmStatistics::rankChart(const QString& title, const QList<RankedCharge>& ranks, bool extensions)
{
    QChart* chart = newChart(title);
    auto* set = new QBarSet(QStringLiteral("话费（元）"));
    QStringList categories;
    double maxCharge = 0;
    // Horizontal bars are laid out from the bottom: the highest goes last so
    // it stands on top.
    QStringList keys;
    // Keys, categories and bar values are appended in one pass, so the index of a clicked bar is
    // also the index of its key. Ranks A, B, C are stored as C, B, A, and index 2 leads to A, the
    // top bar.
    for (auto it = ranks.crbegin(); it != ranks.crend(); ++it) {
        keys << it->key;
        categories << it->key;
        *set << it->charge;
        maxCharge = std::max(maxCharge, it->charge);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    chart->addAxis(names, Qt::AlignLeft);
    QValueAxis* chargeAxis = valueAxis(QStringLiteral("话费（元）"), maxCharge, false);
    chart->addAxis(chargeAxis, Qt::AlignBottom);
    series->attachAxis(names);
    series->attachAxis(chargeAxis);

    // Copied into the handler, so a click asks for the records of the range this chart was drawn
    // from, whatever the date boxes say by then.
    const QDateTime from = m_from, to = m_to;
    // The connection ends with the bar set, which goes when its chart is deleted. The index is
    // checked against the keys before use.
    connect(set, &QBarSet::clicked, this, [this, keys, extensions, from, to](int index) {
        if (index < 0 || index >= keys.size())
            return;
        if (extensions)
            emit recordsRequested(keys.at(index), QString(), from, to);
        else
            emit recordsRequested(QString(), keys.at(index), from, to);
    });
    return chart;
}

QChart* TfrmStatistics::loadChart() const
{
    // Says what is counted: trunks in use, not calls that touched the quarter.
    QChart* chart = newChart(QStringLiteral("每刻钟占用的中继数（共%1条中继）").arg(TrafficStatistics::TrunkCount));
    auto* average = new QLineSeries;
    average->setName(QStringLiteral("平均占用（中继占用秒数÷900）"));
    auto* peak = new QLineSeries;
    peak->setName(QStringLiteral("最高占用（同一时刻占用的最多中继数）"));
    int top = 0;
    for (const QuarterLoad& l : m_figures.trunkLoad) {
        // Dividing by 4.0 keeps the fraction: quarter 37 lies at 9.25, which is 09:15, and the
        // last one, 95, at 23.75. A whole-number division would stack four quarters on each hour.
        average->append(l.quarter / 4.0, l.average);
        peak->append(l.quarter / 4.0, l.peak);
        // The peaks alone set the height of the axis, as the average of a quarter cannot exceed
        // its highest value.
        top = std::max(top, l.peak);
    }
    chart->addSeries(average);
    chart->addSeries(peak);
    auto* hours = new QValueAxis;
    hours->setTitleText(QStringLiteral("时"));
    hours->setRange(0, 24);
    // 13 ticks over 0 to 24 put one on every second hour.
    hours->setTickCount(13);
    hours->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(hours, Qt::AlignBottom);
    QValueAxis* trunks = valueAxis(QString(), top, true);
    chart->addAxis(trunks, Qt::AlignLeft);
    for (QLineSeries* s : { average, peak }) {
        s->attachAxis(hours);
        s->attachAxis(trunks);
    }
    return chart;
}

QChart* TfrmStatistics::incomingChart() const
{
    const Period period = m_figures.period;
    QChart* chart = newChart(periodWord(period) + QStringLiteral("已接与未接来电"));
    const int days = int(m_from.date().daysTo(m_to.date())) + 1;
    const bool years = m_from.date().year() != m_to.date().year();
    auto* answered = new QBarSet(QStringLiteral("已接来电"));
    auto* missed = new QBarSet(QStringLiteral("未接来电"));
    QStringList categories;
    double top = 0;
    for (const IncomingDay& d : m_figures.incoming) {
        categories << periodBarLabel(d.day, period, days, years);
        *answered << double(d.answered);
        *missed << double(d.missed);
        // The two bars stand beside each other and are not stacked, so the axis needs the larger
        // of them and not their sum. Both are counts on one axis, which is why no spacers are
        // needed here.
        top = std::max({ top, double(d.answered), double(d.missed) });
    }
    auto* series = new QBarSeries;
    series->append(answered);
    series->append(missed);
    chart->addSeries(series);
    auto* periods = dayAxis(categories, period);
    chart->addAxis(periods, Qt::AlignBottom);
    QValueAxis* count = valueAxis(QString(), top, true);
    chart->addAxis(count, Qt::AlignLeft);
    series->attachAxis(periods);
    series->attachAxis(count);
    return chart;
}

// Gives false when there is no picture or the file cannot be written. The format is PNG whatever
// the file name ends in.
bool TfrmStatistics::saveChart(Chart chart, const QString& fileName) const
{
    QChartView* view = m_views[chart];
    // A chart never shown yet has no size of its own: give it a usual one.
    if (!view->isVisible() && (view->width() < 400 || view->height() < 300))
        view->resize(1000, 700);
    // grab() renders the view at its present size, also when its tab is not in front, so a visible
    // chart is saved as large as it is on screen.
    const QPixmap picture = view->grab();
    return !picture.isNull() && picture.save(fileName, "PNG");
}

// Writes the figures of the last refresh(), one sheet per table, without asking the database
// again.
bool TfrmStatistics::exportFigures(const QString& fileName) const
{
    const QList<FigureTable> tables = TrafficStatistics::tables(m_figures);
    // The sheets hold plain pointers to the models, so this list must live until RunExport()
    // returns. Moving a unique_ptr into it, or the list growing, leaves the model itself in place
    // and the pointer valid.
    std::vector<std::unique_ptr<QStandardItemModel>> models;
    QList<ExportSheet> sheets;
    for (const FigureTable& t : tables) {
        // The model gets its full size first, because setData() has no effect on a cell outside
        // it. Values go in as they are, so counts and charges remain numbers and do not become
        // text.
        auto model = std::make_unique<QStandardItemModel>(int(t.rows.size()), int(t.titles.size()));
        model->setHorizontalHeaderLabels(t.titles);
        for (int r = 0; r < t.rows.size(); ++r)
            for (int c = 0; c < t.rows.at(r).size(); ++c)
                model->setData(model->index(r, c), t.rows.at(r).at(c));
        ExportSheet sheet;
        sheet.model = model.get();
        sheet.options.sheetName = t.name;
        sheets << sheet;
        models.push_back(std::move(model));
    }
    return RunExport(sheets, fileName).ok();
}

void TfrmStatistics::saveCurrentChart()
{
    // A blank name ends the action without a message, as there is nothing to save to.
    QString name = chooseFileToSave(this, QStringLiteral("保存图片"), { kPngFilter });
    if (name.trimmed().isEmpty())
        return;
    // Case does not matter: "a.PNG" stays as it is, "a" becomes "a.png" and "a.jpg" becomes
    // "a.jpg.png".
    if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        name += QStringLiteral(".png");
    if (saveChart(currentChart(), name))
        MsgInfo(QStringLiteral("图片已经成功保存至【") + name + QStringLiteral("】"));
    else
        MsgError(QStringLiteral("图片保存失败：") + name);
}

void TfrmStatistics::exportWorkbook()
{
    QString name = chooseFileToSave(this, QStringLiteral("请选择Excel文件保存路径"), { kXlsxFilter });
    if (name.trimmed().isEmpty())
        return;
    // The ending is added before the export, so the message afterwards names the file that was
    // really written.
    if (!name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        name += QStringLiteral(".xlsx");
    if (exportFigures(name))
        MsgInfo(QStringLiteral("Excel文件已经成功保存至【") + name + QStringLiteral("】"));
    else
        MsgError(QStringLiteral("Excel文件保存失败：") + name);
}

} // namespace pbx
