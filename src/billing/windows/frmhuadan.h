#pragma once

#include "billing/windows/reportprint.h"
#include "core/backgroundwork.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QPrinter;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;
class QTextDocument;
class QTimeEdit;

namespace pbx {

class HuadanModel;
struct HuadanFilter;

// The call-record window "话单查询与结算": lists stored call records for a
// time range, optionally of one extension or account, prints and exports
// them, and settles them (moves the range to the settled records), which
// resets deposits; "含已结账" lists the settled records as well. A
// separate, non-modal window that deletes itself when closed.
class Tfrmhuadan : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrmhuadan(QWidget *parent = nullptr);

    HuadanModel *model() const { return m_model; }

    // Opens on these records instead of every record: the range, the key and
    // the account box take the filter's values, and a place name, shown
    // beside the title, narrows every search of this window. Call before the
    // window is shown.
    void presetFilter(const HuadanFilter &filter);

    // The report for the rows in the grid, laid out by "BillDetail.frf" in
    // the program folder, as a document of the window's thread (the rows
    // read and formatted off it). Null (after telling the user) when the
    // template or the rows cannot be read or it was cancelled.
    std::unique_ptr<QTextDocument> buildReport();
    // The same report written to a PDF file, laid out and painted off the
    // window's thread; false when it cannot be built or written or it was
    // cancelled.
    bool saveReportPdf(const QString &fileName);

public slots:
    void search();
    void settle();
    void print();
    void exportGrid();
    // Prices the records stored unpriced again, after a question (No
    // preselected), and tells how many were priced.
    void reprice();

public:
    // "打印" asks first when the grid lists more rows than this.
    static constexpr int LargeReportRows = 10000;

    // How settlement, repricing and the report run their work: by default
    // on a thread of their own behind a progress window (progressRunner).
    void setWorkRunner(WorkRunner runner) { m_runner = std::move(runner); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The report's HTML: the grid's rows read through a connection of their
    // own and formatted on another thread behind a progress window with
    // "取消"; false (after telling the user) when it cannot be made.
    bool reportHtml(QString* html);
    // Lays the HTML out on printer's pages and paints them, off the window's
    // thread behind a progress window with "取消".
    ReportPrint printReport(const QString& html, QPrinter* printer);
    WorkRunner runner(const QString& text, WorkProgress* progress);
    bool allowed();
    HuadanFilter currentFilter() const;
    void load(const HuadanFilter *filter);
    void clearGrid();
    void showTotals(qlonglong count, const QVariant &sum);

    WorkRunner m_runner;
    bool m_started = false;
    bool m_preset = false;
    QString m_place;
    QLabel *m_placeLabel;
    QDateEdit *m_dateFrom;
    QTimeEdit *m_timeFrom;
    QDateEdit *m_dateTo;
    QTimeEdit *m_timeTo;
    QLineEdit *m_key;
    QCheckBox *m_byAccount;
    QCheckBox *m_settled;
    HuadanModel *m_model;
    QTableView *m_grid;
    QLabel *m_empty;
    QLabel *m_count;
    QLabel *m_total;
};

} // namespace pbx
