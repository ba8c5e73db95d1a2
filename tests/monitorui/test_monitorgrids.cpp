/*
 * Runs the caller log and the current records panel against a temporary database and compares what
 * their grids, footers and message boxes show with what the tables hold. A case opens the TempDb
 * first, because addCall() writes through the shared database and the panels are built on
 * tmp.db(). It then inserts rows, triggers a reload or a button, and reads the result from the
 * view's model. Where boxes matter, a MsgRecorder lists them as kind and text and supplies the
 * answer to questions.
 */
#include "db/tempdb.h"
#include "msgrecorder.h"

#include "monitor/ui/callerlogpanel.h"
#include "monitor/ui/recordspanel.h"
#include "monitor/ui/sqlgridmodel.h"

#include <QColor>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace pbx;

namespace {

// Collects one column from top to bottom, so that a single comparison checks order, content and
// number of rows. It sees only the rows the model has fetched so far, which matters for a large
// table.
QStringList column(const QAbstractItemModel *m, int c)
{
    QStringList values;
    for (int r = 0; r < m->rowCount(); ++r)
        values << m->index(r, c).data().toString();
    return values;
}

// Finds the button by its caption at any depth below the panel and presses the first match. QFAIL
// returns from this helper only: a missing caption marks the test as failed, but the calling case
// goes on to its next line.
void click(QWidget *panel, const QString &caption)
{
    for (QPushButton *b : panel->findChildren<QPushButton *>())
        if (b->text() == caption) {
            b->click();
            return;
        }
    QFAIL(qPrintable(caption));
}

// The values are bound, not pasted into the statement, so samples such as 80'1 reach the table
// unchanged. A failed insert comes back as false, hence the QVERIFY around the calls.
bool addCall(const char *type, const char *caller, const char *extension, const QDateTime &when)
{
    return Database::shared().exec("insert into laidian(ldlx, calling, callendo, talktime) values(?,?,?,?)",
                                   { QString::fromUtf8(type), QString::fromUtf8(caller),
                                     QString::fromUtf8(extension), when });
}

} // namespace

// The record grids of the main window over a real database file.
class TestMonitorGrids : public QObject
{
    Q_OBJECT
private slots:
    void callerLogSearchAndDelete()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        MsgRecorder boxes;
        // The calls lie a minute apart, so newest first has exactly one valid order.
        const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
        QVERIFY(addCall("已接来电", "13800001111", "8001", t0));
        QVERIFY(addCall("未接来电", "0208'8", "3", t0.addSecs(60)));
        QVERIFY(addCall("未接来电", "13800002222", "5", t0.addSecs(120)));
        QVERIFY(addCall(" 已接来电 ", "139", "80'1", t0.addSecs(180)));

        CallerLogPanel panel(tmp.db());
        auto *entry = panel.findChild<QLineEdit *>("RzEdit1");
        QVERIFY(entry);
        const QAbstractItemModel *m = panel.view()->model();
        QCOMPARE(panel.view()->objectName(), QStringLiteral("cxGridDBTableView3"));

        panel.reload();
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(panel.footerText(), QStringLiteral("记录数：4"));
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("时间"));
        QCOMPARE(column(m, 2), QStringList({ "80'1", "5", "3", "8001" })); // newest first
        // The last call came 180 seconds after 08:00:00.
        QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("2024-05-01 08:03:00"));
        QCOMPARE(m->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // Answered calls green (also with blanks around the type), the rest red.
        const QColor green(0, 128, 0), red(255, 0, 0);
        // The three checks use different columns, since the colour belongs to the whole row and
        // not just to the type.
        QCOMPARE(m->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), green);
        QCOMPARE(m->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), red);
        QCOMPARE(m->index(3, 1).data(Qt::ForegroundRole).value<QColor>(), green);

        // Quotes in the entry are plain text to the search.
        entry->setText("0'1");
        click(&panel, "查询");
        // The entry matches inside the extension: 0'1 is part of 80'1.
        QCOMPARE(column(m, 2), QStringList({ "80'1" }));
        entry->setText("8'8");
        click(&panel, "未接查询");
        // This time the match is in the caller's number, as the extension of that call is 3.
        QCOMPARE(column(m, 1), QStringList({ "0208'8" }));
        entry->setText("13800");
        click(&panel, "未接查询"); // only missed calls
        // 13800001111 contains 13800 too, but that call was answered.
        QCOMPARE(column(m, 1), QStringList({ "13800002222" }));

        entry->setText("'");
        click(&panel, "删除");
        QCOMPARE(boxes.shown, QStringList({ "info:删除成功" }));
        QCOMPARE(m->rowCount(), 0);
        // Only the extension decides what is deleted: 80'1 goes, while the call from 0208'8 stays
        // although its number has a quote. That leaves 3 of 4.
        QCOMPARE(scalarOf("select count(*) from laidian").toInt(), 3);

        // An empty entry deletes every row with an extension, but asks
        // first, with the count and No preselected: No keeps every row.
        boxes.shown.clear();
        // Brings the table back to four rows, the number the question has to name.
        QVERIFY(addCall("未接来电", "1", "", t0.addSecs(240)));
        entry->clear();
        click(&panel, "删除");
        const QString question =
            QStringLiteral("noyes:分机号码为空，将删除全部来电记录，共 4 条，删除后不能恢复。确定删除吗？");
        QCOMPARE(boxes.shown, QStringList({ question }));
        QCOMPARE(scalarOf("select count(*) from laidian").toInt(), 4);
        QCOMPARE(m->rowCount(), 0); // the grid is left as it was

        // The recorder's answer is a function of the question; until now none was set and the
        // delete was not carried out.
        boxes.answer = [](const QString &) { return MsgResult::Yes; };
        click(&panel, "删除");
        // The list was not cleared in between, so the first question is the one from the refused
        // attempt.
        QCOMPARE(boxes.shown, QStringList({ question, question, "info:删除成功" }));
        QCOMPARE(scalarOf("select count(*) from laidian").toInt(), 0);
        QCOMPARE(panel.footerText(), QStringLiteral("记录数：0"));

        // Nothing to delete: no question.
        boxes.shown.clear();
        click(&panel, "删除");
        QCOMPARE(boxes.shown, QStringList({ "info:删除成功" }));
    }

    void searchResultStaysUntilLeft()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
        QVERIFY(addCall("已接来电", "139", "8001", t0));
        QVERIFY(addCall("已接来电", "138", "8002", t0.addSecs(60)));
        CallerLogPanel panel(tmp.db());
        auto *latest = panel.findChild<QPushButton *>("btnLatestCalls");
        QVERIFY(latest);
        panel.reload();
        // With the latest calls already on show there is nothing to go back to, so the button is
        // disabled.
        QVERIFY(!latest->isEnabled());

        panel.findChild<QLineEdit *>("RzEdit1")->setText("8001");
        click(&panel, "查询");
        QVERIFY(panel.showsQuery());
        QVERIFY(latest->isEnabled());
        // A new call is logged: the search result stays.
        QVERIFY(addCall("已接来电", "137", "8003", t0.addSecs(120)));
        // addCall() only writes the table; the panel is told about the new call by hand.
        panel.callLogged();
        QCOMPARE(column(panel.view()->model(), 2), QStringList({ "8001" }));
        // "最新来电" leaves it; from then on new calls show as they come.
        latest->click();
        QVERIFY(!panel.showsQuery());
        // 8003 was logged during the search and appears now, so leaving the search reads the table
        // again.
        QCOMPARE(column(panel.view()->model(), 2), QStringList({ "8003", "8002", "8001" }));
        QVERIFY(addCall("未接来电", "136", "2", t0.addSecs(180)));
        panel.callLogged();
        QCOMPARE(column(panel.view()->model(), 2), QStringList({ "2", "8003", "8002", "8001" }));
    }

    void failedDeleteIsNotReportedAsSuccess()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        MsgRecorder boxes;
        CallerLogPanel panel(tmp.db());
        // With the table renamed after the panel was built, statements on laidian fail from here
        // on.
        QVERIFY(tmp.db().exec("alter table laidian rename to laidian_gone"));
        click(&panel, "删除");
        // The entry is untouched, yet the error is the only box: no question comes before it.
        QCOMPARE(boxes.shown, QStringList({ "error:删除失败！" }));
        // The failing reload leaves the grid empty without a box of its own.
        panel.reload();
        QCOMPARE(panel.view()->model()->rowCount(), 0);
        QCOMPARE(panel.footerText(), QStringLiteral("记录数：0"));
        QCOMPARE(boxes.shown.size(), 1);
    }

    void largeLogOpensLazily()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0));
        // One transaction for all 3000 inserts spares a commit for each row.
        QVERIFY(tmp.db().transaction());
        for (int i = 0; i < 3000; ++i)
            QVERIFY(addCall("未接来电", "1", "8", t0.addSecs(i)));
        QVERIFY(tmp.db().commit());
        CallerLogPanel panel(tmp.db());
        click(&panel, "查询");
        // The footer counts every row; the grid has read only its first chunk.
        QCOMPARE(panel.footerText(), QStringLiteral("记录数：3000"));
        // rowCount() gives the rows fetched so far, so it stays below the total until the view
        // asks for more.
        QVERIFY(panel.view()->model()->rowCount() < 3000);
        QVERIFY(panel.model()->canFetchMore());
    }

    void currentRecords()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0));
        QVERIFY(tmp.db().transaction());
        // Records 8000 to 8054 end one minute apart. 8054 has the fee with four decimals, and 8053
        // is the only one with a service fee.
        for (int i = 0; i < 55; ++i)
            QVERIFY(tmp.db().exec("insert into huadan(calling, calledno, endtime, usetime, price, totalfee, addfee,"
                                  " \"type\", zhanghao) values(?,?,?,?,?,?,?,?,?)",
                                  { QString::number(8000 + i), "02087654321", t0.addSecs(60 * i), 65, 0.5,
                                    i == 54 ? 1.2345 : 2.0, i == 53 ? 3 : 0, 1, 0 }));
        QVERIFY(tmp.db().commit());

        CurrentRecordsPanel panel(tmp.db());
        panel.reload();
        const QAbstractItemModel *m = panel.view()->model();
        QCOMPARE(panel.view()->objectName(), QStringLiteral("cxGridDBTableView2"));
        // The newest 50 are chosen first and sorted by service fee afterwards. That leaves 8005 to
        // 8054: 8054 on top, then 8052 down to 8005, and 8053 in row 49. Sorting before the limit
        // would drop 8053, because 54 records without a service fee come ahead of it.
        QCOMPARE(m->rowCount(), 50);
        QCOMPARE(panel.footerText(), QStringLiteral("记录数：50"));
        QStringList headers;
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        // The captions come from the model, so the hidden column 6 is among them and the column
        // numbers below count it.
        QCOMPARE(headers, QStringList({ "主叫", "被叫号码", "结束时间", "时长", "地名", "费率", "服务费", "话费", "中继", "帐号" }));
        QVERIFY(panel.view()->isColumnHidden(6));
        QVERIFY(!panel.view()->isColumnHidden(7));
        // Newest first, the record with a service fee after those without.
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("8054"));
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("2024-05-01 09:54:00"));
        QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("8052"));
        QCOMPARE(m->index(49, 0).data().toString(), QStringLiteral("8053"));
        QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("0.5"));
        QCOMPARE(m->index(0, 7).data().toString(), QStringLiteral("1.2345"));
        // Stored as 2.0: amounts are shown without trailing zeros, yet 1.2345 above keeps all its
        // decimals.
        QCOMPARE(m->index(1, 7).data().toString(), QStringLiteral("2"));
    }

    // Every column as wide as its widest text on one line, however narrow
    // the panel, and the last column takes no spare width.
    void columnsFitTheirText()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        QVERIFY(tmp.db().exec("insert into huadan(calling, calledno, endtime, addr, zhanghao) values(?,?,?,?,?)",
                              { "8001", "008613912345678", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)),
                                "广东省广州市", "1" }));
        QVERIFY(addCall("未接来电", "008613912345678", "8001", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58))));
        CurrentRecordsPanel records(tmp.db());
        CallerLogPanel callers(tmp.db());
        // The casts give the list one element type, as the panels are of different classes.
        for (QWidget *panel : { static_cast<QWidget *>(&records), static_cast<QWidget *>(&callers) }) {
            // 200 pixels is meant to be too narrow for the columns, so any squeezing to fit the
            // panel would show up below.
            panel->resize(200, 300);
            panel->show();
        }
        records.reload();
        callers.reload();
        for (QTableView *view : { records.view(), callers.view() }) {
            QVERIFY(!view->wordWrap());
            QVERIFY(!view->horizontalHeader()->stretchLastSection());
            const QFontMetrics fm = view->fontMetrics();
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                // A hidden column reports a width of 0 and would fail the comparisons.
                if (view->isColumnHidden(c))
                    continue;
                const QString text = view->model()->index(0, c).data().toString();
                const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(view->columnWidth(c) >= fm.horizontalAdvance(text), qPrintable(text));
                // The header may use another font than the cells, so the caption is measured with
                // the header's own metrics.
                QVERIFY2(view->columnWidth(c) >= view->horizontalHeader()->fontMetrics().horizontalAdvance(caption),
                         qPrintable(caption));
            }
        }
        QCOMPARE(records.view()->model()->index(0, 2).data().toString(), QStringLiteral("2024-12-31 23:59:58"));
        // 帐号 holds one digit: it stays about as wide as its caption.
        const int account = records.view()->columnWidth(9);
        // Pixel widths depend on the font, so the column is compared with the one for the end time
        // instead of a fixed number.
        QVERIFY(account < records.view()->columnWidth(2));
    }
};

QTEST_MAIN(TestMonitorGrids)
#include "test_monitorgrids.moc"
