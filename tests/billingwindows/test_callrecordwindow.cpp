/*
 * Drives the call record window against a temporary database and checks what its searches,
 * settlements, repricing and reports leave on screen and in the tables. Each window test builds
 * its own fixture, which fixes the clock and the login, stores eight records and only then opens
 * the window, so tests share no rows. A test then fills the range and key fields, clicks a button,
 * and compares the grid, the footer labels, the message boxes and direct SQL counts. The template
 * rendering test needs no window and calls the renderer with values of its own.
 */
#include "admin/session.h"
#include "billing/windows/billreport.h"
#include "billing/windows/frmhuadan.h"
#include "billing/windows/huadanmodel.h"
#include "core/clock.h"
#include "db/tempdb.h"
#include "windowtest.h"

#include <QAction>

#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTextDocument>
#include <QTimeEdit>
#include <QtTest>

using namespace pbx;

namespace {

// Records around a range from 2024-03-01 08:00:00 to 2024-03-31 18:00:00.
// Accounts 5 and 7 call from 005 and 007; extensions 8001 and 8002 without account.
struct Record
{
    // Kept as text, because account parties carry leading zeros: "005" is stored as it stands, and
    // the searches below find it with key 5 as well.
    const char *calling;
    // Written as yyyy-MM-dd HH:mm:ss, a form in which text order is also time order. The sorting
    // and the comparisons in these tests rely on that.
    const char *endtime;
    double totalfee;
    // 0 marks a record without an account. Searches by account leave such records out even with an
    // empty key, which is why "every account" finds 2 records in March while the same range by
    // extension finds all 5.
    int zhanghao;
};
// The expected values in the tests are worked out from these rows, so a change here means new
// numbers there. All eight add up to 20.57; the five inside the range give 2 + 0.6 + 0.22 + 3.5 +
// 4 = 10.32. The pairs one second apart at both ends show that the range includes its first and
// last second.
const Record kRecords[] = {
    { "8001", "2024-03-01 07:59:59", 1.0, 0 },  // one second before the range
    { "8001", "2024-03-01 08:00:00", 2.0, 0 },  // first second of the range
    { "8001", "2024-03-15 12:00:00", 0.6, 0 },
    { "8002", "2024-03-20 09:30:00", 0.22, 0 },
    { "005", "2024-03-10 10:00:00", 3.5, 5 },
    { "005", "2024-04-01 10:00:00", 1.25, 5 },  // after the range
    { "007", "2024-03-31 18:00:00", 4.0, 7 },   // last second of the range
    { "007", "2024-03-31 18:00:01", 8.0, 7 },   // one second after the range
};

// Sums over every date, not just the searched range, so records outside the range stay in the
// result. For 005 that is 3.5 + 1.25 = 4.75. The coalesce turns the null that SQL gives for a
// party without records into 0.
double depositSum(const char *calling)
{
    return scalarOf("SELECT coalesce(sum(totalfee), 0) FROM huadan WHERE calling = ?", { QString::fromLatin1(calling) })
        .toDouble();
}

} // namespace

// The common start of the window tests. The database member comes first so that it exists before
// the window and is destroyed after it; the window is only watched by a QPointer, so the
// destructor has to delete it itself.
class CallRecordFixture
{
public:
    CallRecordFixture()
    {
        // Has to be set before the window is made: the window takes the end of its starting range
        // from this clock, and settled records are stamped with it.
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 6), QTime(14, 15, 16)); });
        LoginState::current().set(QStringLiteral("admin"), QStringLiteral("admin"), QVariant());
        // Stored before the window opens, since the opening test expects all eight in the grid
        // without a search. Price, number, place and duration are the same for every row; only the
        // party, time, charge and account differ.
        for (const Record &r : kRecords)
            tmp.db().exec("INSERT INTO huadan (calling, endtime, totalfee, price, calledno, addr, usetime, zhanghao, "
                          "\"type\", flag) VALUES (?, ?, ?, 0.22, '01012345678', '北京', 60, ?, 1, 3)",
                          { QString::fromLatin1(r.calling), QString::fromLatin1(r.endtime), r.totalfee, r.zhanghao });
        window = new Tfrmhuadan;
        window->show();
    }
    ~CallRecordFixture()
    {
        // The window goes first, while the login, the clock and the database it works with are
        // still in place. If it has already been deleted, the QPointer is null and the delete does
        // nothing.
        delete window.data();
        LoginState::current().clear();
        Clock::setOverride({});
    }
    template <class T>
    T *find(const char *name) const
    {
        // Looks a widget up by object name and type, and gives null when either does not match.
        // Callers use the result directly, so a widget renamed in the window must be renamed in
        // these tests too.
        return window->findChild<T *>(QLatin1String(name));
    }
    // The window keeps date and time in separate editors, so each end of the range is set in two
    // steps. This only fills the fields; the grid changes when a button is clicked.
    void setRange(const QDateTime &from, const QDateTime &to) const
    {
        find<QDateEdit>("rzdtmpckrOuuDateBof")->setDate(from.date());
        find<QTimeEdit>("rzdtmpckrOuuTimeBof")->setTime(from.time());
        find<QDateEdit>("rzdtmpckrOuuDateEof")->setDate(to.date());
        find<QTimeEdit>("rzdtmpckrOuuTimeEof")->setTime(to.time());
    }
    void setMarchRange() const
    {
        setRange(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)), QDateTime(QDate(2024, 3, 31), QTime(18, 0, 0)));
    }
    // With byAccount the key is compared with the account, otherwise with the calling number. An
    // empty key means every party of that sort.
    void setKey(const QString &key, bool byAccount) const
    {
        find<QLineEdit>("edtKey")->setText(key);
        find<QCheckBox>("RzCheckBox1")->setChecked(byAccount);
    }
    // Sends a real mouse click, so a disabled button would ignore it just as it does for a user.
    void click(const char *button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // Reads column 4, the end time, of every row and sorts the texts ascending. Expected lists
    // must therefore be written oldest first, and a match says nothing about the order in the
    // grid.
    QStringList shownEndTimes() const
    {
        QStringList out;
        QAbstractItemModel *m = window->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 4).data().toString();
        out.sort();
        return out;
    }
    // Counts only unsettled records: settling moves them from huadan to huadan_settled, so they
    // drop out of this number.
    int records() const { return scalarOf("SELECT count(*) FROM huadan").toInt(); }

    TempDb tmp;
    BoxLog boxes;
    QPointer<Tfrmhuadan> window;
};

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so such a pair must be renamed together.
class TestCallRecordWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensOnEveryRecordNewestFirst();
    void searchRangeAndKey_data();
    void searchRangeAndKey();
    void settleDeletesTheSearchedRecords_data();
    void settleDeletesTheSearchedRecords();
    void settleAnsweredNoDeletesNothing();
    void cancelledWorkChangesNothing();
    void settleDeletesWhatTheQuestionCounted();
    void settledRecordsListedWithTheChoice();
    void restrictedOperatorMaySearchOrSettleNothing();
    void repriceAsksThenPricesTheUnpricedRecords();
    void printPreviewShowsTheGridRows();
    void printWithoutTemplateTellsTheUser();
    void reportTemplate_data();
    void reportTemplate();
    void endJumpReachesTheOldestRecord();
};

void TestCallRecordWindow::opensOnEveryRecordNewestFirst()
{
    CallRecordFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("话单查询与结算"));
    QCOMPARE(f.find<QDateEdit>("rzdtmpckrOuuDateBof")->date(), QDate(2008, 9, 1));
    QCOMPARE(f.find<QTimeEdit>("rzdtmpckrOuuTimeBof")->time(), QTime(0, 0, 1));
    // The range ends at the overridden clock's time, 2024-05-06 14:15:16, later than every stored
    // record, and starts in 2008. That is why all eight are listed on opening.
    QCOMPARE(f.find<QDateEdit>("rzdtmpckrOuuDateEof")->date(), QDate(2024, 5, 6));
    QCOMPARE(f.find<QTimeEdit>("rzdtmpckrOuuTimeEof")->time(), QTime(14, 15, 16));
    QVERIFY(!f.find<QCheckBox>("RzCheckBox1")->isChecked());
    QAbstractItemModel *m = f.window->model();
    QCOMPARE(m->rowCount(), 8);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("分机号"));
    QCOMPARE(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral("帐号"));
    // The newest record comes first, though it was stored sixth: the order is by end time, not by
    // insertion.
    QCOMPARE(m->index(0, 4).data().toString(), QStringLiteral("2024-04-01 10:00:00"));
    QCOMPARE(f.find<QLabel>("lblCount")->text(), QStringLiteral("记录数：8"));
    QCOMPARE(f.find<QLabel>("lblTotal")->text(), QStringLiteral("总话费:20.57"));
    QVERIFY(f.find<QLabel>("lblEmpty")->isHidden());
    for (const char *off : { "btnAdd", "btnModify", "btnDelete", "btnRefresh" })
        QVERIFY(!f.find<QPushButton>(off)->isEnabled());
}

void TestCallRecordWindow::searchRangeAndKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("byAccount");
    QTest::addColumn<QStringList>("endTimes");
    QTest::addColumn<QString>("total");
    QTest::newRow("range, both ends to the second")
        << "" << false
        << QStringList { "2024-03-01 08:00:00", "2024-03-10 10:00:00", "2024-03-15 12:00:00", "2024-03-20 09:30:00",
                         "2024-03-31 18:00:00" }
        << "总话费:10.32";
    QTest::newRow("extension") << "8001" << false
                               << QStringList { "2024-03-01 08:00:00", "2024-03-15 12:00:00" } << "总话费:2.6";
    QTest::newRow("account") << "7" << true << QStringList { "2024-03-31 18:00:00" } << "总话费:4";
    QTest::newRow("every account") << "" << true << QStringList { "2024-03-10 10:00:00", "2024-03-31 18:00:00" }
                                   << "总话费:7.5";
    QTest::newRow("account party by extension key") << "005" << false << QStringList { "2024-03-10 10:00:00" }
                                                    << "总话费:3.5";
    // The key is a number: 5 is the party stored as 005, and 08001 is 8001.
    QTest::newRow("key 5 finds 005") << "5" << false << QStringList { "2024-03-10 10:00:00" } << "总话费:3.5";
    QTest::newRow("leading zero in the key") << "08001" << false
                                             << QStringList { "2024-03-01 08:00:00", "2024-03-15 12:00:00" }
                                             << "总话费:2.6";
    QTest::newRow("account 007 is account 7") << "007" << true << QStringList { "2024-03-31 18:00:00" } << "总话费:4";
    // The whole number has to match: 800 is the start of 8001 and 8002 but finds neither.
    QTest::newRow("part of a number is no match") << "800" << false << QStringList {} << "总话费:0";
    // A key that is not a number finds nothing. It must neither be read as 8001 nor widen the
    // search to every record, as the same check on settlement needs even more.
    QTest::newRow("key not a number") << "8001 or 1=1" << false << QStringList {} << "总话费:0";
    QTest::newRow("quote in key") << "8001'" << true << QStringList {} << "总话费:0";
}

void TestCallRecordWindow::searchRangeAndKey()
{
    QFETCH(QString, key);
    QFETCH(bool, byAccount);
    QFETCH(QStringList, endTimes);
    QFETCH(QString, total);
    CallRecordFixture f;
    f.setMarchRange();
    f.setKey(key, byAccount);
    f.click("rzbtbtnSearch");
    QCOMPARE(f.shownEndTimes(), endTimes);
    QCOMPARE(f.find<QLabel>("lblCount")->text(), QStringLiteral("记录数：%1").arg(endTimes.size()));
    QCOMPARE(f.find<QLabel>("lblTotal")->text(), total);
    // The notice for an empty result is hidden exactly when there are rows to show.
    QCOMPARE(f.find<QLabel>("lblEmpty")->isHidden(), !endTimes.isEmpty());
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(f.records(), 8);
}

void TestCallRecordWindow::settleDeletesTheSearchedRecords_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("byAccount");
    QTest::addColumn<QString>("question"); // what it says before the question itself; empty: no question
    QTest::addColumn<QStringList>("remaining");
    // Every question has the same middle part, so the data rows add only the party in front and
    // the count and total behind. For 8001 the count is 2 and the total 2 + 0.6 = 2.6; its record
    // of 07:59:59 lies outside the range and stays.
    const QString range = QStringLiteral("的话单：\n2024-03-01 08:00:00 至 2024-03-31 18:00:00\n共");
    QTest::newRow("every account in the range")
        << "" << true << QStringLiteral("将删除所有帐号") + range + QStringLiteral("2条，总话费7.5元")
        << QStringList { "2024-03-01 07:59:59", "2024-03-01 08:00:00", "2024-03-15 12:00:00", "2024-03-20 09:30:00",
                         "2024-03-31 18:00:01", "2024-04-01 10:00:00" };
    QTest::newRow("whole range")
        << "" << false << QStringLiteral("将删除所有分机") + range + QStringLiteral("5条，总话费10.32元")
        << QStringList { "2024-03-01 07:59:59", "2024-03-31 18:00:01", "2024-04-01 10:00:00" };
    QTest::newRow("one extension")
        << "8001" << false << QStringLiteral("将删除分机8001") + range + QStringLiteral("2条，总话费2.6元")
        << QStringList { "2024-03-01 07:59:59", "2024-03-10 10:00:00", "2024-03-20 09:30:00", "2024-03-31 18:00:00",
                         "2024-03-31 18:00:01", "2024-04-01 10:00:00" };
    QTest::newRow("one account")
        << "5" << true << QStringLiteral("将删除帐号5") + range + QStringLiteral("1条，总话费3.5元")
        << QStringList { "2024-03-01 07:59:59", "2024-03-01 08:00:00", "2024-03-15 12:00:00", "2024-03-20 09:30:00",
                         "2024-03-31 18:00:00", "2024-03-31 18:00:01", "2024-04-01 10:00:00" };
    QTest::newRow("key not a number deletes nothing")
        << "1 or 1=1" << false << QString()
        << QStringList { "2024-03-01 07:59:59", "2024-03-01 08:00:00", "2024-03-10 10:00:00", "2024-03-15 12:00:00",
                         "2024-03-20 09:30:00", "2024-03-31 18:00:00", "2024-03-31 18:00:01", "2024-04-01 10:00:00" };
}

void TestCallRecordWindow::settleDeletesTheSearchedRecords()
{
    QFETCH(QString, key);
    QFETCH(bool, byAccount);
    QFETCH(QString, question);
    QFETCH(QStringList, remaining);
    CallRecordFixture f;
    const double before005 = depositSum("005");
    const double before007 = depositSum("007");
    f.setMarchRange();
    f.setKey(key, byAccount);
    // Settles without a search first, so the window must take the range and key from the fields
    // and not from the rows in the grid, which still shows all eight.
    f.click("rzbtbtn1");
    const bool deleted = remaining.size() < 8;
    if (question.isEmpty()) {
        // Nothing to settle: told so, and no question.
        QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("这段时间没有可结算的话单") });
        // A settlement with nothing to do leaves the grid alone: it still lists the eight records
        // from opening and is not emptied by the bad key.
        QCOMPARE(f.window->model()->rowCount(), 8);
    } else {
        // The question names the party, the range, the count and the total,
        // with No preselected.
        QCOMPARE(f.boxes.shown.first().kind, MsgKind::NoYes);
        QCOMPARE(f.boxes.shown.first().text,
                 question + QStringLiteral("\n\n你确定要删除这些时间段的话单吗,删除后不可以恢复,请选择"));
        QCOMPARE(f.boxes.shown.first().caption, QStringLiteral("话单删除提示"));
        // One box in all: a settlement that works shows no message after the question. The empty
        // grid and the count of 0 are how the user sees that it is done.
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.window->model()->rowCount(), 0);
        QCOMPARE(f.find<QLabel>("lblCount")->text(), QStringLiteral("记录数：0"));
    }

    QStringList left;
    auto q = f.tmp.db().query("SELECT endtime FROM huadan ORDER BY endtime");
    while (q && q->next())
        left << q->value(0).toString();
    QCOMPARE(left, remaining);

    QVERIFY(!f.boxes.has(QStringLiteral("结算失败，话单未删除")));
    // Ties the data to itself: records may be missing afterwards only in the rows that expect a
    // question.
    QCOMPARE(deleted, !question.isEmpty());
    if (byAccount && key.isEmpty()) {
        // The deposit check's sums of the settled parties drop by what was deleted.
        QCOMPARE(depositSum("005"), before005 - 3.5);
        QCOMPARE(depositSum("007"), before007 - 4.0);
    }
}

void TestCallRecordWindow::settleAnsweredNoDeletesNothing()
{
    CallRecordFixture f;
    f.boxes.answer = MsgResult::No;
    f.setMarchRange();
    f.click("rzbtbtn1");
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown.first().kind, MsgKind::NoYes);
    QCOMPARE(f.records(), 8);
    QCOMPARE(f.window->model()->rowCount(), 8); // the grid keeps what it showed
}

// "取消" pressed while a settlement, a repricing, the report's rows or its
// pages run: the records are as they were, the grid keeps what it showed,
// no file is left, and the user is told. (The runner here plays the progress window: it runs the work in
// place with its cancel flag already set from the given run on.)
void TestCallRecordWindow::cancelledWorkChangesNothing()
{
    CallRecordFixture f;
    // The report needs its template beside the database. Without the copy, building it would end
    // in the error about the template and never reach the cancellation tested here.
    QVERIFY(QFile::copy(qEnvironmentVariable("PBX_SOURCE_DIR") + QStringLiteral("/resources/")
            + BillReport::templateFileName(),
        f.tmp.file(BillReport::templateFileName())));
    // Gives the repricing one record to work on. That it still carries this mark afterwards shows
    // that the cancelled run changed nothing.
    QVERIFY(
        f.tmp.db().exec("UPDATE huadan SET addr = '未定价' WHERE rowid = (SELECT min(rowid) FROM huadan)"));
    int runs = 0;
    int cancelFrom = 2; // the count runs, the settlement is cancelled
    // Runs the work before returning, so results can be checked right after a click. Each call
    // counts as one run, and runs is set back to 0 before each operation. With cancelFrom at 2,
    // run 1 sees the flag clear and run 2 sees it set; with 1, the very first run is cancelled.
    f.window->setWorkRunner([&](const CancellableWork& work) {
        const std::atomic_bool cancel { ++runs >= cancelFrom };
        work(&cancel);
    });
    f.setMarchRange();
    f.click("rzbtbtnSearch");
    const int listed = f.window->model()->rowCount();
    f.click("rzbtbtn1");
    QCOMPARE(f.boxes.shown.size(), 2);
    QCOMPARE(f.boxes.shown.at(0).kind, MsgKind::NoYes);
    QCOMPARE(f.boxes.shown.at(1).text, QStringLiteral("结算已取消，话单未改动"));
    QCOMPARE(f.records(), 8);
    QCOMPARE(f.window->model()->rowCount(), listed);

    f.boxes.shown.clear();
    runs = 0;
    cancelFrom = 1;
    f.click("btnReprice");
    QCOMPARE(f.boxes.texts().last(), QStringLiteral("重新定价已取消，话单未改动"));
    QCOMPARE(scalarOf("SELECT count(*) FROM huadan WHERE addr = '未定价'").toInt(), 1);

    f.boxes.shown.clear();
    runs = 0;
    QVERIFY(!f.window->buildReport());
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("打印已取消") });

    // A large set is confirmed before it is laid out: no, and nothing runs.
    QVERIFY(f.tmp.db().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO huadan (calling, endtime, totalfee, zhanghao) "
                       "SELECT '8009', '2024-03-20 10:00:00', 0.5, 0 FROM n")
            .arg(Tfrmhuadan::LargeReportRows)));
    // The new records fall inside the March range and the key is empty, so the grid now holds the
    // 5 listed before plus LargeReportRows more, the number the question has to name.
    f.click("rzbtbtnSearch");
    f.boxes.shown.clear();
    f.boxes.answer = MsgResult::No;
    runs = 0;
    f.click("btnPrint");
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown.at(0).kind, MsgKind::NoYes);
    QVERIFY(f.boxes.shown.at(0).text.startsWith(
        QStringLiteral("将打印%1条话单").arg(listed + Tfrmhuadan::LargeReportRows)));
    // No run at all: the question comes before any work is handed to the runner, so an answer of
    // No costs nothing.
    QCOMPARE(runs, 0);
    f.boxes.answer = MsgResult::Yes;

    // Cancelled while the pages are laid out and painted: no file is left.
    f.boxes.shown.clear();
    runs = 0;
    // Lets run 1, which collects the rows, finish and cancels run 2, so the cancellation falls in
    // the stage where a file could already have been started.
    cancelFrom = 2;
    const QString pdf = f.tmp.file(QStringLiteral("cancelled.pdf"));
    QVERIFY(!f.window->saveReportPdf(pdf));
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("打印已取消") });
    QVERIFY(!QFile::exists(pdf));
}

// The records the question counted are the ones deleted: a call stored
// while the question is open stays.
void TestCallRecordWindow::settleDeletesWhatTheQuestionCounted()
{
    CallRecordFixture f;
    f.setMarchRange();
    f.setKey(QStringLiteral("8001"), false);
    // Takes over the answering of message boxes so that a matching record is stored between the
    // count and the deletion. It has to add to boxes.shown itself, or the check of the question's
    // text would find no box.
    setMsgPresenter([&f](MsgKind kind, const QString &text, const QString &caption) {
        f.boxes.shown.append({ kind, text, caption });
        f.tmp.db().exec("INSERT INTO huadan (calling, endtime, totalfee, zhanghao) "
                        "VALUES ('8001', '2024-03-31 17:00:00', 9.0, 0)");
        return MsgResult::Yes;
    });
    f.click("rzbtbtn1");
    QVERIFY(f.boxes.shown.first().text.contains(QStringLiteral("共2条，总话费2.6元")));
    // Three records of 8001 less the two settled, plus the one stored during the question, make 2.
    // Had the deletion repeated the search by range and key, the new record would be gone and only
    // 1 left.
    QCOMPARE(scalarOf("SELECT count(*) FROM huadan WHERE calling = '8001'").toInt(), 2);
    QCOMPARE(scalarOf("SELECT endtime FROM huadan WHERE totalfee = 9").toString(),
             QStringLiteral("2024-03-31 17:00:00"));
}

// Settled records are kept: "含已结账" lists them beside the others, greyed
// and read-only, with when and by whom they were settled, in the totals and
// in what the grid exports.
void TestCallRecordWindow::settledRecordsListedWithTheChoice()
{
    CallRecordFixture f;
    f.setMarchRange();
    f.setKey(QStringLiteral("8001"), false);
    f.click("rzbtbtn1");
    QCOMPARE(scalarOf("SELECT count(*) FROM huadan_settled WHERE settledby = 'admin'").toInt(), 2);
    auto *model = qobject_cast<HuadanModel *>(f.window->model());
    QCOMPARE(model->rowCount(), 0);

    f.setKey(QString(), false);
    // The key was emptied just before, and ticking the box runs the search with the fields as they
    // are. The five rows are the three unsettled ones of 8002, 005 and 007 and the two of 8001
    // settled above.
    f.find<QCheckBox>("chkSettled")->setChecked(true); // lists at once
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 11);
    QCOMPARE(model->headerData(9, Qt::Horizontal).toString(), QStringLiteral("结账时间"));
    QCOMPARE(model->headerData(10, Qt::Horizontal).toString(), QStringLiteral("结账操作员"));
    QCOMPARE(f.find<QLabel>("lblCount")->text(), QStringLiteral("记录数：5"));
    QCOMPARE(f.find<QLabel>("lblTotal")->text(), QStringLiteral("总话费:10.32"));
    QStringList settled;
    for (int r = 0; r < model->rowCount(); ++r) {
        QVERIFY(!(model->flags(model->index(r, 0)) & Qt::ItemIsEditable));
        if (!model->isSettled(r)) {
            QVERIFY(model->index(r, 9).data().toString().isEmpty());
            continue;
        }
        settled << model->index(r, 4).data().toString() + QLatin1Char(' ') + model->index(r, 9).data().toString()
                + QLatin1Char(' ') + model->index(r, 10).data().toString();
        QCOMPARE(model->index(r, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
    }
    // Newest first, like the rest of the grid. The settlement time is the overridden clock's, not
    // the machine's, so it can be compared as fixed text.
    QCOMPARE(settled, (QStringList { "2024-03-15 12:00:00 2024-05-06 14:15:16 admin",
                                     "2024-03-01 08:00:00 2024-05-06 14:15:16 admin" }));
    QCOMPARE(f.find<QTableView>("cxGrid1DBTableView1")->model()->columnCount(), 11);

    // Settling again with the choice ticked settles nothing twice.
    f.click("rzbtbtn1");
    // The grid shows five rows, but the question counts only the three not yet settled. With the
    // two from before, huadan_settled then holds 5 and no record twice.
    QVERIFY(f.boxes.shown.last().text.contains(QStringLiteral("共3条")));
    QCOMPARE(scalarOf("SELECT count(*) FROM huadan_settled").toInt(), 5);

    f.find<QCheckBox>("chkSettled")->setChecked(false);
    // Nothing in the range is left unsettled, so the grid is empty, and the two settlement columns
    // go away with the choice.
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 9);
}

void TestCallRecordWindow::restrictedOperatorMaySearchOrSettleNothing()
{
    CallRecordFixture f;
    // The login changes after the window has opened, so the refusal shows that rights are looked
    // up at each click and not once at the start.
    LoginState::current().set(LoginState::restrictedName(), LoginState::restrictedName(), QVariant());
    f.setMarchRange();
    f.setKey(QStringLiteral("8001"), false);
    f.click("rzbtbtnSearch");
    f.click("rzbtbtn1");
    const QString refusal = QStringLiteral("对不起，你的操作级别权限不够，请用管理员登录");
    QCOMPARE(f.boxes.texts(), (QStringList { refusal, refusal }));
    QCOMPARE(f.records(), 8);
    QCOMPARE(f.window->model()->rowCount(), 8);
}

// The re-pricing button asks first (No preselected), then prices only the
// unpriced record and says how many it priced.
void TestCallRecordWindow::repriceAsksThenPricesTheUnpricedRecords()
{
    CallRecordFixture f;
    // Stored after the window opened, so the grid does not list it yet. Its end time of 5 March
    // lies in the range set below, which lets the last check see that repricing also refreshed the
    // grid.
    QVERIFY(f.tmp.db().exec("INSERT INTO huadan (calling, endtime, totalfee, price, calledno, addr, usetime, zhanghao, "
                            "\"type\", flag) VALUES ('8003', '2024-03-05 10:00:00', 0, 0, '0305', '未定价', 60, 0, 4, 0)"));
    const double before = scalarOf("SELECT sum(totalfee) FROM huadan").toDouble();
    QCOMPARE(f.find<QPushButton>("btnReprice")->text(), QStringLiteral("重新定价"));

    f.boxes.answer = MsgResult::No;
    f.click("btnReprice");
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown.at(0).kind, MsgKind::NoYes);
    QCOMPARE(scalarOf("SELECT addr FROM huadan WHERE calling = '8003'").toString(), QStringLiteral("未定价"));

    f.boxes.answer = MsgResult::Yes;
    f.setMarchRange();
    f.click("btnReprice");
    QCOMPARE(f.boxes.texts().last(), QStringLiteral("已重新定价1条话单"));
    QCOMPARE(scalarOf("SELECT addr FROM huadan WHERE calling = '8003'").toString(), QStringLiteral("系统自认"));
    // The record came in with a charge of 0 and gets 0.6; as the sum grows by just that, no other
    // charge changed. The count below confirms that the eight priced records kept their place name
    // too.
    QCOMPARE(scalarOf("SELECT sum(totalfee) FROM huadan").toDouble(), before + 0.6);
    QCOMPARE(scalarOf("SELECT count(*) FROM huadan WHERE addr = '北京'").toInt(), 8);
    QVERIFY(f.shownEndTimes().contains(QStringLiteral("2024-03-05 10:00:00"))); // the grid shows the new charge
}

void TestCallRecordWindow::printPreviewShowsTheGridRows()
{
    CallRecordFixture f;
    QVERIFY(QFile::copy(qEnvironmentVariable("PBX_SOURCE_DIR") + QStringLiteral("/resources/")
                            + BillReport::templateFileName(),
                        f.tmp.file(BillReport::templateFileName())));
    f.setMarchRange();
    // By account with an empty key, so the grid holds the records of accounts 5 and 7 only. Any
    // 8001 in the report would mean that it was not made from the listed rows.
    f.setKey(QString(), true);
    f.click("rzbtbtnSearch");
    QCOMPARE(f.window->model()->rowCount(), 2);

    const std::unique_ptr<QTextDocument> report = f.window->buildReport();
    QVERIFY(report);
    QTextDocument& doc = *report;
    QCOMPARE(doc.thread(), f.window->thread()); // built elsewhere, handed to the window's thread
    const QString text = doc.toPlainText();
    QVERIFY2(text.contains(QLatin1String("2024-03-10 10:00:00")) && text.contains(QLatin1String("2024-03-31 18:00:00")),
             qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("8001")));
    QVERIFY(text.contains(QStringLiteral("记录数：2")));
    QVERIFY(text.contains(QStringLiteral("总话费：7.5")));

    // Laid out on a page, the report puts ink on it.
    QImage page(600, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        // The page size must be set before drawing, because the document is laid out to it; the
        // image's own size makes the text wrap inside the picture.
        doc.setPageSize(page.size());
        doc.drawContents(&p);
    }
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += page.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(ink > 1000);

    // Saved as PDF, the report is a real document.
    const QString pdfName = f.tmp.file(QStringLiteral("bill.pdf"));
    QVERIFY(f.window->saveReportPdf(pdfName));
    QFile pdf(pdfName);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();
    QVERIFY(pdfBytes.startsWith("%PDF"));
    QVERIFY(pdfBytes.size() > 2000);

    // The button opens the preview, which lays out the pages and offers PDF.
    int pages = 0;
    bool offersPdf = false;
    // Set up before the click, because the preview is answered while it is open: the lambda reads
    // the page count, looks for the PDF action and then rejects the dialog so that the click can
    // return.
    DialogAnswer<QPrintPreviewDialog> answer([&pages, &offersPdf](QPrintPreviewDialog *d) {
        if (auto *preview = d->findChild<QPrintPreviewWidget *>())
            pages = preview->pageCount();
        offersPdf = d->findChild<QAction *>(QStringLiteral("actSavePdf")) != nullptr;
        d->reject();
    });
    f.click("btnPrint");
    QVERIFY(answer.handled);
    QVERIFY(pages >= 1);
    QVERIFY(offersPdf);
    QVERIFY(f.boxes.shown.isEmpty());
}

void TestCallRecordWindow::printWithoutTemplateTellsTheUser()
{
    CallRecordFixture f;
    // The fixture puts no template beside its database, so this runs into the missing file: no
    // document comes back, and one error box says so.
    QVERIFY(!f.window->buildReport());
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown.first().kind, MsgKind::Error);
}

void TestCallRecordWindow::reportTemplate_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("expected");
    // Covers three rules at once: the block repeats per row in order, values are escaped for HTML,
    // and blanks around a name in the braces are ignored. The total is printed as given; the
    // renderer does not add up the rows.
    QTest::newRow("rows and totals") << "<p>{{count}}</p>{{#rows}}[{{calling}}:{{totalfee}}]{{/rows}}<p>{{ total }}</p>"
                                     << "<p>2</p>[8001:0.6][8002&lt;&amp;&gt;:1]<p>1.6</p>";
    // Two rows go through the block, but x is in neither, so each adds an empty text and the
    // result is just abc.
    QTest::newRow("unknown names are empty") << "a{{nothing}}b{{#rows}}{{x}}{{/rows}}c" << "abc";
    QTest::newRow("no row block") << "{{count}} records" << "2 records";
    // Without its closing mark the block is not expanded and the opening mark stays as text. The
    // calling field after it is then looked up among the report's own values, where there is none,
    // and becomes empty.
    QTest::newRow("unclosed row block left as text") << "{{#rows}}{{calling}}" << "{{#rows}}";
}

void TestCallRecordWindow::reportTemplate()
{
    QFETCH(QString, templ);
    QFETCH(QString, expected);
    const QList<BillReport::Values> rows {
        { { "calling", "8001" }, { "totalfee", "0.6" } },
        { { "calling", "8002<&>" }, { "totalfee", "1" } },
    };
    QCOMPARE(BillReport::render(templ, { { "count", "2" }, { "total", "1.6" } }, rows), expected);
}

void TestCallRecordWindow::endJumpReachesTheOldestRecord()
{
    CallRecordFixture f;
    const int extra = 100000;
    // One transaction around all the inserts; committing 100000 rows one by one would make the
    // test very slow.
    QVERIFY(f.tmp.db().transaction());
    QSqlQuery insert(f.tmp.db().connection());
    QVERIFY(insert.prepare("INSERT INTO huadan (calling, endtime, totalfee, zhanghao) VALUES ('8003', ?, 0.5, 0)"));
    const QDateTime start(QDate(2023, 1, 1), QTime(0, 0));
    for (int i = 0; i < extra; ++i) {
        // Two records a second, so rows of the same second keep their order.
        insert.addBindValue(start.addSecs(i / 2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QVERIFY(insert.exec());
    }
    QVERIFY(f.tmp.db().commit());
    f.setRange(QDateTime(QDate(2023, 1, 1), QTime(0, 0)), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    f.setKey(QStringLiteral("8003"), false);
    f.click("rzbtbtnSearch");
    // The footer is the database's count and sum; the grid has a row for each.
    QCOMPARE(f.find<QLabel>("lblCount")->text(), QStringLiteral("记录数：%1").arg(extra));
    QCOMPARE(f.find<QLabel>("lblTotal")->text(), QStringLiteral("总话费:%1").arg(extra * 0.5));
    HuadanModel *m = f.window->model();
    QCOMPARE(m->rowCount(), extra);
    // A call stored after the search does not shift the grid's rows.
    QVERIFY(f.tmp.db().exec("INSERT INTO huadan (calling, endtime, totalfee, zhanghao) "
                            "VALUES ('8003', '2023-12-01 00:00:00', 1, 0)"));

    auto *grid = f.find<QTableView>("cxGrid1DBTableView1");
    grid->setFocus();
    grid->setCurrentIndex(m->index(0, 0));
    // Row r shows record extra - 1 - r. Row 0 is record 99999, at 49999 seconds after midnight, or
    // 13:53:19. The call stored just before is newer than all of them, so it would stand here if
    // the grid had read its rows afresh.
    QCOMPARE(grid->currentIndex().sibling(0, 4).data().toString(), start.addSecs((extra - 1) / 2).toString(
                                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Ctrl+End may change the column as well as the row, so the check after it goes to column 4
    // through sibling.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid->currentIndex().row(), extra - 1);
    QCOMPARE(grid->currentIndex().sibling(extra - 1, 4).data().toString(), QStringLiteral("2023-01-01 00:00:00"));

    // Every row in between reads in order, newest first, whichever end it
    // is read from, while only a few pages are held.
    QString previous = QStringLiteral("9999");
    // Samples 101 rows from newest to oldest. An empty text would mean a row whose page was not
    // fetched, and a later time than the one before would mean pages out of order; equal times are
    // allowed, as two records share each second.
    for (int r = 0; r < extra; r += 997) {
        const QString endtime = m->index(r, 4).data().toString();
        QVERIFY2(!endtime.isEmpty() && endtime <= previous, qPrintable(QString::number(r)));
        previous = endtime;
    }
    QVERIFY(m->pagesHeld() <= HuadanModel::kPagesKept);
    // Goes back to the middle after reading to the end, so a page dropped in between must be
    // fetched again correctly. Row 50000 is record 49999, at 24999 seconds, or 06:56:39.
    QCOMPARE(m->index(extra / 2, 4).data().toString(),
             start.addSecs((extra - 1 - extra / 2) / 2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Creates the application object that widgets need and runs the slots. The class with Q_OBJECT is
// declared in this source file, so moc's output has to be included below it.
QTEST_MAIN(TestCallRecordWindow)
#include "test_callrecordwindow.moc"
