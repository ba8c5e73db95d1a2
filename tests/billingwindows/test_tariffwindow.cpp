/*
 * Drives the tariff window through its controls and model, against a temporary telecode table, and
 * checks three things: the rows listed, the message boxes shown and the values stored. Each test
 * builds its own TariffWindowFixture, so no change carries over to the next. The usual path is to
 * choose a region, fill in the fields or focus a column, click a button, and then read the model,
 * the box log and the table. A dialog's answer has to be set up before the click that opens it,
 * because the click returns only after the dialog has closed.
 */
#include "billing/windows/frmfeiset.h"
#include "billing/windows/tariffmodel.h"
#include "db/changenotifier.h"
#include "db/tempdb.h"
#include "windowtest.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace pbx;

// Six tariffs over three region types; 10 occurs in three prefixes or names.
class TariffWindowFixture
{
public:
    // The rows are stored before the window is made, so that it finds them when it first loads its
    // list. Three are of type 3 and one each of types 1, 4 and 5; type 9 has none, which the tests
    // for an empty region rely on.
    TariffWindowFixture()
    {
        tmp.db().exec("DELETE FROM telecode");
        tmp.db().exec("INSERT INTO telecode (code, addr, \"type\", firsttime, firstrate, everytime, everyrate) VALUES "
                      "('010','北京',3,180,22,60,7), ('0755','深圳',3,180,22,60,7), ('0210','上海',3,180,22,60,7), "
                      "('00852','香港10区',1,60,100,60,100), ('139','移动',4,60,40,60,40), ('95','信息台',5,60,0,60,50)");
        window = new Tfrmfeiset;
        window->show();
    }
    // Deletes the window while the box log and the database, which are members, still exist. If
    // the window has already deleted itself, the QPointer is null and the delete does nothing.
    ~TariffWindowFixture() { delete window.data(); }

    // Looks a control up by type and object name together; the result is null if either does not
    // match.
    template <class T>
    T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    void click(const char *button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // Index 0 is 全部. The other indexes stand for values of the type column: 3 lists the rows of
    // type 3.
    void chooseRegion(int index) const
    {
        find<QRadioButton>(QStringLiteral("rzrdgrp1_%1").arg(index))->click();
    }
    QTableView *grid() const { return find<QTableView>("cxGrid1DBTableView1"); }
    QStringList shownCodes() const
    {
        QStringList codes;
        TariffModel *m = window->model();
        for (int r = 0; r < m->rowCount(); ++r)
            codes << m->index(r, TariffModel::Code).data().toString();
        // Sorted as text, so the tests do not depend on the order of the list. Expected lists have
        // to be written in that order too: 00852, 010, 0210, 0755, 139, 95.
        codes.sort();
        return codes;
    }
    // Gives the grid's focus to a column, as a click on one of its cells does.
    void focusColumn(int column) const { grid()->setCurrentIndex(window->model()->index(0, column)); }

    // Declared before the window because members are built in this order and the window needs the
    // database.
    TempDb tmp;
    BoxLog boxes;
    // A QPointer, since the window may delete itself when closed; it then turns null instead of
    // dangling.
    QPointer<Tfrmfeiset> window;
};

class TestTariffWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensWithAllRowsAndNamedControls();
    void regionAndKeyword_data();
    void regionAndKeyword();
    void batchEditSetsOneColumnOfOneRegion_data();
    void batchEditSetsOneColumnOfOneRegion();
    void batchEditStopsWithoutChange_data();
    void batchEditStopsWithoutChange();
    void addNeedsRegionAndBothFields_data();
    void addNeedsRegionAndBothFields();
    void addStoresRowWithDefaults();
    void failedStatementsAreNotReportedAsSuccess();
    void inPlaceEditStoresFen();
    void sameKeysInCellAndBatchBox_data();
    void sameKeysInCellAndBatchBox();
    void importShowsSummaryAndReloads();
    void exitClosesTheWindow();
    void followsOtherDesksTariffs();
};

void TestTariffWindow::opensWithAllRowsAndNamedControls()
{
    TariffWindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("费率设置"));
    // -1 means that no region has been chosen. The list still holds all six rows, as it does for
    // 全部, but adding and batch editing treat the two cases differently.
    QCOMPARE(f.window->regionIndex(), -1);
    QCOMPARE(f.window->model()->rowCount(), 6);
    QCOMPARE(f.find<QLabel>("lblFooter")->text(), QStringLiteral("记录数：6"));
    for (const char *name : { "rzrdgrp1", "edtKey", "edt1", "edt2" })
        QVERIFY2(f.window->findChild<QWidget *>(QLatin1String(name)), name);
    // The two trailing spaces belong to the caption and are compared as well.
    QCOMPARE(f.find<QRadioButton>("rzrdgrp1_1")->text(), QStringLiteral("港澳台  "));
    // Rates are shown in fen, as headed; the row key is not shown.
    QVERIFY(f.grid()->isColumnHidden(TariffModel::RowKey));
    QCOMPARE(f.window->model()->headerData(TariffModel::EveryRate, Qt::Horizontal).toString(),
             QStringLiteral("间隔费率(分)"));
    for (int r = 0; r < f.window->model()->rowCount(); ++r)
        if (f.window->model()->index(r, TariffModel::Code).data().toString() == QLatin1String("010"))
            QCOMPARE(f.window->model()->index(r, TariffModel::FirstRate).data().toString(), QStringLiteral("22"));
    // isHidden() is true for a widget hidden itself, whereas isVisible() would also be false
    // merely because a parent is not shown.
    for (const char *hidden : { "btnDelete", "btnPrint", "btnExport" })
        QVERIFY(f.find<QPushButton>(hidden)->isHidden());
}

// A thenRegion of -1 ends the test after the search; any other value is chosen next, and thenCodes
// is the list expected after it.
void TestTariffWindow::regionAndKeyword_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("thenRegion");
    QTest::addColumn<QStringList>("thenCodes");
    const QStringList none;
    QTest::newRow("国内") << 3 << QString() << QStringList { "010", "0210", "0755" } << -1 << none;
    QTest::newRow("移动") << 4 << QString() << QStringList { "139" } << -1 << none;
    QTest::newRow("市话 has none") << 9 << QString() << QStringList {} << -1 << none;
    // 10 is found in the prefixes 010 and 0210 and in the place name 香港10区 of 00852.
    QTest::newRow("10 under 全部: in code or name") << 0 << QStringLiteral("10")
                                                  << QStringList { "00852", "010", "0210" } << -1 << none;
    QTest::newRow("10 within 国内") << 3 << QStringLiteral("10") << QStringList { "010", "0210" } << -1 << none;
    QTest::newRow("place name") << 0 << QStringLiteral("深圳") << QStringList { "0755" } << -1 << none;
    // No row contains three spaces, so the full list shows that a blank keyword counts as no
    // filter.
    QTest::newRow("blank keyword shows all") << 0 << QStringLiteral("   ") << QStringList { "00852", "010", "0210",
                                                                                          "0755", "139", "95" }
                                            << -1 << none;
    // Choosing a region loads that region afresh: the keyword filter of the
    // previous list no longer applies.
    QTest::newRow("region chosen after a search lists the whole region")
        << 0 << QStringLiteral("10") << QStringList { "00852", "010", "0210" } << 3
        << QStringList { "010", "0210", "0755" };
}

// Searches, refreshes and, where the data asks for it, changes the region, comparing the list at
// each stage. The footer count is checked against the same expected list, so it has to follow the
// filter and not the size of the table.
void TestTariffWindow::regionAndKeyword()
{
    QFETCH(int, region);
    QFETCH(QString, keyword);
    QFETCH(QStringList, codes);
    TariffWindowFixture f;
    f.chooseRegion(region);
    f.find<QLineEdit>("edtKey")->setText(keyword);
    f.click("btnSearch");
    QCOMPARE(f.shownCodes(), codes);
    QCOMPARE(f.find<QLabel>("lblFooter")->text(), QStringLiteral("记录数：%1").arg(codes.size()));
    // The keyword stays in force over a refresh.
    f.click("btnRefresh");
    QCOMPARE(f.shownCodes(), codes);
    QFETCH(int, thenRegion);
    QFETCH(QStringList, thenCodes);
    if (thenRegion < 0)
        return;
    // The keyword box still holds 10 at this point. Seeing 0755 in the new list shows that
    // choosing a region does not read the box again.
    f.chooseRegion(thenRegion);
    QCOMPARE(f.shownCodes(), thenCodes);
    QCOMPARE(f.find<QLabel>("lblFooter")->text(), QStringLiteral("记录数：%1").arg(thenCodes.size()));
}

void TestTariffWindow::batchEditSetsOneColumnOfOneRegion_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("dbColumn");
    QTest::addColumn<QString>("title");
    QTest::newRow("everyrate") << int(TariffModel::EveryRate) << "everyrate" << QStringLiteral("间隔费率(分)");
    QTest::newRow("firsttime") << int(TariffModel::FirstTime) << "firsttime" << QStringLiteral("首次时长");
}

// Follows a batch edit from start to finish: the focused column names the dialog and the question,
// the chosen region limits the rows, and the value is written to that one column. In the firsttime
// case the three rows of type 3 go from 180 to 7.
void TestTariffWindow::batchEditSetsOneColumnOfOneRegion()
{
    QFETCH(int, column);
    QFETCH(QString, dbColumn);
    QFETCH(QString, title);
    TariffWindowFixture f;
    f.chooseRegion(3); // 国内
    f.focusColumn(column);
    QString dialogTitle, prompt, initial;
    // The texts are copied out while the dialog is open, because it is gone by the time click()
    // returns.
    DialogAnswer<QInputDialog> answer([&](QInputDialog *d) {
        dialogTitle = d->windowTitle();
        prompt = d->labelText();
        initial = d->textValue();
        // The spaces around the 7 must be dropped before the entry is read as a number.
        d->setTextValue(QStringLiteral(" 7 "));
        d->accept();
    });
    f.click("btnBatch");
    QVERIFY(answer.handled);
    QCOMPARE(dialogTitle, title);
    QCOMPARE(prompt, QStringLiteral("请输入您需要设置的数据"));
    QCOMPARE(initial, QStringLiteral("0"));
    // The question names the focused column, so the user sees what is about to be overwritten.
    QCOMPARE(f.boxes.shown.first().text, QStringLiteral("您确定要将") + title + QStringLiteral("全部更改吗"));
    QCOMPARE(f.boxes.shown.first().caption, QStringLiteral("更改提示"));
    QVERIFY(f.boxes.has(QStringLiteral("设置成功")));

    QCOMPARE(scalarOf(QStringLiteral("SELECT count(*) FROM telecode WHERE \"type\" = 3 AND %1 = 7").arg(dbColumn))
                 .toInt(),
             3);
    // No row outside type 3 has a 7 in either tested column beforehand, so a single hit would mean
    // that the edit had spread to another region.
    QCOMPARE(scalarOf(QStringLiteral("SELECT count(*) FROM telecode WHERE \"type\" <> 3 AND %1 = 7").arg(dbColumn))
                 .toInt(),
             0);
    // The reloaded list keeps to the chosen region.
    QCOMPARE(f.shownCodes(), (QStringList { "010", "0210", "0755" }));
    if (column == TariffModel::EveryRate)
        QCOMPARE(f.window->model()->index(0, column).data().toString(), QStringLiteral("7"));
}

// An empty message stands for a case that ends without the success box; the test then looks for no
// particular text.
void TestTariffWindow::batchEditStopsWithoutChange_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("entry"); // "<cancel>" cancels the box
    QTest::addColumn<QString>("message");
    QTest::newRow("no region") << -1 << int(TariffModel::EveryRate) << true << "7" << "请选择一个地区类型";
    // The prefix column cannot be set for a whole region, so a batch edit with the focus there
    // changes nothing.
    QTest::newRow("focus on 区号") << 3 << int(TariffModel::Code) << true << "7" << "";
    QTest::newRow("answered no") << 3 << int(TariffModel::EveryRate) << false << "7" << "";
    QTest::newRow("input cancelled") << 3 << int(TariffModel::EveryRate) << true << "<cancel>" << "";
    QTest::newRow("empty entry") << 3 << int(TariffModel::EveryRate) << true << "  " << "";
    // The entry has to be an integer as a whole; its leading 7 must not be taken on its own.
    QTest::newRow("not a number") << 3 << int(TariffModel::EveryRate) << true << "7 or 1=1" << "设置失败，请输入整数";
}

void TestTariffWindow::batchEditStopsWithoutChange()
{
    QFETCH(int, region);
    QFETCH(int, column);
    QFETCH(bool, yes);
    QFETCH(QString, entry);
    QFETCH(QString, message);
    TariffWindowFixture f;
    if (region >= 0)
        f.chooseRegion(region);
    f.focusColumn(column);
    f.boxes.answer = yes ? MsgResult::Yes : MsgResult::No;
    // Some cases stop before the input box opens, so whether this answer was used is not checked.
    DialogAnswer<QInputDialog> answer([&](QInputDialog *d) {
        if (entry == QLatin1String("<cancel>")) {
            d->reject();
        } else {
            d->setTextValue(entry);
            d->accept();
        }
    });
    f.click("btnBatch");
    // The three rows of type 3 start with a rate of 7 and none has 0. A 7 stored elsewhere would
    // raise the count, and so would a 0 written for an empty entry in a row that had another rate.
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode WHERE everyrate = 7 OR everyrate = 0").toInt(), 3);
    // 21 + 100 + 40 + 50 = 211, the total of the starting rates.
    QCOMPARE(scalarOf("SELECT sum(everyrate) FROM telecode").toInt(), 7 * 3 + 100 + 40 + 50);
    QVERIFY(!f.boxes.has(QStringLiteral("设置成功")));
    if (!message.isEmpty())
        QVERIFY2(f.boxes.has(message), qPrintable(f.boxes.texts().join('|')));
}

// 全部 is no type that a row could be stored under, so adding there does nothing and shows no box,
// unlike having no region chosen, which asks for one. An empty prefix or place name also ends
// silently.
void TestTariffWindow::addNeedsRegionAndBothFields_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("全部") << 0 << "0311" << QStringLiteral("石家庄") << QStringList {};
    QTest::newRow("no region yet") << -1 << "0311" << QStringLiteral("石家庄")
                                   << QStringList { QStringLiteral("请选择一个地区类型") };
    QTest::newRow("no prefix") << 3 << "" << QStringLiteral("石家庄") << QStringList {};
    QTest::newRow("no place") << 3 << "0311" << "" << QStringList {};
}

void TestTariffWindow::addNeedsRegionAndBothFields()
{
    QFETCH(int, region);
    QFETCH(QString, code);
    QFETCH(QString, place);
    QFETCH(QStringList, messages);
    TariffWindowFixture f;
    if (region >= 0)
        f.chooseRegion(region);
    f.find<QLineEdit>("edt1")->setText(code);
    f.find<QLineEdit>("edt2")->setText(place);
    f.click("btnAdd");
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode").toInt(), 6);
    // Compares the whole list of boxes, so an unexpected extra message fails the test as well.
    QCOMPARE(f.boxes.texts(), messages);
}

void TestTariffWindow::addStoresRowWithDefaults()
{
    TariffWindowFixture f;
    f.chooseRegion(3);
    f.find<QLineEdit>("edt1")->setText(QStringLiteral("0311"));
    // The apostrophe would end an SQL string literal early if the name were pasted into the
    // statement as it is.
    f.find<QLineEdit>("edt2")->setText(QStringLiteral("石家'庄"));
    f.click("btnAdd");
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("增加成功，请设置时间和费率") });
    auto q = f.tmp.db().query("SELECT \"type\", addr, firsttime, firstrate, everytime, everyrate, handlefeefixed "
                              "FROM telecode WHERE code = '0311'");
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toInt(), 3);
    QCOMPARE(q->value(1).toString(), QStringLiteral("石家'庄"));
    // Columns 2 to 6 are the durations, the rates and the fixed fee. They start at 0, which is why
    // the message asks the user to set them next.
    for (int c = 2; c <= 6; ++c)
        QCOMPARE(q->value(c).toInt(), 0);
    QCOMPARE(f.shownCodes(), (QStringList { "010", "0210", "0311", "0755" }));
}

void TestTariffWindow::failedStatementsAreNotReportedAsSuccess()
{
    TariffWindowFixture f;
    f.chooseRegion(3);
    // The batch edit further down works on the focused column, so this focus has to survive the
    // failed add in between.
    f.focusColumn(TariffModel::EveryRate);
    // The triggers are created after the fixture has stored its rows; before that they would have
    // stopped its own inserts.
    QVERIFY(f.tmp.db().exec("CREATE TRIGGER frozen_ins BEFORE INSERT ON telecode BEGIN SELECT RAISE(ABORT,'x'); END"));
    QVERIFY(f.tmp.db().exec("CREATE TRIGGER frozen_upd BEFORE UPDATE ON telecode BEGIN SELECT RAISE(ABORT,'x'); END"));
    f.find<QLineEdit>("edt1")->setText(QStringLiteral("0311"));
    f.find<QLineEdit>("edt2")->setText(QStringLiteral("石家庄"));
    f.click("btnAdd");
    // Set up after the add and just before the batch edit, the one step here that opens an input
    // box.
    DialogAnswer<QInputDialog> answer([](QInputDialog *d) {
        d->setTextValue(QStringLiteral("7"));
        d->accept();
    });
    f.click("btnBatch");
    QVERIFY(answer.handled);
    QVERIFY(f.boxes.has(QStringLiteral("增加失败")));
    QVERIFY(f.boxes.has(QStringLiteral("设置失败")));
    QVERIFY(!f.boxes.has(QStringLiteral("增加成功，请设置时间和费率")));
    QVERIFY(!f.boxes.has(QStringLiteral("设置成功")));
}

// Edits cells through the model alone, without the grid. An accepted value must appear both in the
// table and in the model; a refused one must make setData() return false and leave the stored rate
// at 40.
void TestTariffWindow::inPlaceEditStoresFen()
{
    TariffWindowFixture f;
    f.chooseRegion(4); // one row: 139
    TariffModel *m = f.window->model();
    QVERIFY(m->flags(m->index(0, TariffModel::EveryRate)) & Qt::ItemIsEditable);
    // Text and plain integers are both accepted: this rate comes as a string, the duration after
    // it as a number.
    QVERIFY(m->setData(m->index(0, TariffModel::EveryRate), QStringLiteral("35")));
    QVERIFY(m->setData(m->index(0, TariffModel::FirstTime), 90));
    QVERIFY(m->setData(m->index(0, TariffModel::Addr), QStringLiteral("移动'全国")));
    for (const char *refused : { "abc", "0.35", "-5", "" })
        QVERIFY2(!m->setData(m->index(0, TariffModel::FirstRate), QString::fromLatin1(refused)), refused);
    auto q = f.tmp.db().query("SELECT everyrate, firsttime, addr, firstrate FROM telecode WHERE code = '139'");
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toInt(), 35);
    QCOMPARE(q->value(1).toInt(), 90);
    QCOMPARE(q->value(2).toString(), QStringLiteral("移动'全国"));
    QCOMPARE(q->value(3).toInt(), 40);
    QCOMPARE(m->index(0, TariffModel::EveryRate).data().toString(), QStringLiteral("35"));
    QCOMPARE(m->index(0, TariffModel::FirstTime).data().toInt(), 90);
    // The other rows are untouched.
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode WHERE everyrate = 35").toInt(), 1);
}

void TestTariffWindow::sameKeysInCellAndBatchBox_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("dbColumn");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("stored"); // -1: refused, nothing changes
    // The value is the same for both ways of entry; the title of the column gives its unit, fen or
    // seconds.
    QTest::newRow("rate 30") << int(TariffModel::FirstRate) << "firstrate" << "30" << 30;
    QTest::newRow("rate 7") << int(TariffModel::EveryRate) << "everyrate" << "7" << 7;
    // Rates are whole fen: a fraction is refused with a word by both, never
    // read without its point (36.5 as 365).
    QTest::newRow("rate with a fraction") << int(TariffModel::FirstRate) << "firstrate" << "36.5" << -1;
    QTest::newRow("rate with a point") << int(TariffModel::EveryRate) << "everyrate" << "0.3" << -1;
    QTest::newRow("duration with a fraction") << int(TariffModel::EveryTime) << "everytime" << "60.5" << -1;
    QTest::newRow("duration 180") << int(TariffModel::FirstTime) << "firsttime" << "180" << 180;
}

// The grid's cell editor and the batch edit's box take the same keys and
// store the same value, in the unit the column's title names.
void TestTariffWindow::sameKeysInCellAndBatchBox()
{
    QFETCH(int, column);
    QFETCH(QString, dbColumn);
    QFETCH(QString, keys);
    QFETCH(int, stored);
    TariffWindowFixture f;
    f.chooseRegion(3); // 国内: 010, 0755, 0210
    QVERIFY(f.window->model()->headerData(column, Qt::Horizontal).toString()
            == TariffModel::columnTitle(column));

    // Typed into the first row's cell.
    const QModelIndex cell = f.window->model()->index(0, column);
    // The prefix is noted so that the stored value can be looked up by row, whatever order the
    // list has.
    const QString code = f.window->model()->index(0, TariffModel::Code).data().toString();
    // The sum over the whole table serves as a fingerprint: it has to be unchanged after a refused
    // entry.
    const QString before = scalarOf(QStringLiteral("SELECT sum(%1) FROM telecode").arg(dbColumn)).toString();
    const QString refusal = QStringLiteral("对不起，时长以秒、费率以分为单位，只能输入整数");
    f.grid()->setCurrentIndex(cell);
    f.grid()->edit(cell);
    // An open cell editor is a child of the grid's viewport, not of the grid's model or the
    // window's own fields.
    auto *editor = f.grid()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // With the old text selected, the typed keys replace it. Otherwise 30 typed after 22 could
    // become 2230.
    editor->selectAll();
    QTest::keyClicks(editor, keys);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits a closed editor's text from its event queue
    if (stored < 0) {
        // Waits for the refusal, which may be shown after the key press has returned; the next
        // line makes sure it came once and not twice.
        QTRY_VERIFY(f.boxes.has(refusal));
        QCOMPARE(f.boxes.texts().count(refusal), 1);
        QCOMPARE(scalarOf(QStringLiteral("SELECT sum(%1) FROM telecode").arg(dbColumn)).toString(),
                 before);
    } else {
        QCOMPARE(scalarOf(QStringLiteral("SELECT %1 FROM telecode WHERE code = ?").arg(dbColumn), { code }).toInt(),
                 stored);
        QCOMPARE(f.window->model()->index(0, column).data().toString(), QString::number(stored));
    }

    // Typed into the batch edit's box for the whole region.
    f.focusColumn(column);
    // Types real keys into the dialog's line edit rather than calling setTextValue(), so that a
    // filter on the keys would show up here just as in the cell.
    DialogAnswer<QInputDialog> answer([&keys](QInputDialog *d) {
        auto *line = d->findChild<QLineEdit *>();
        line->selectAll();
        QTest::keyClicks(line, keys);
        QTest::keyClick(line, Qt::Key_Return);
    });
    f.click("btnBatch");
    QVERIFY(answer.handled);
    if (stored < 0) {
        // The log is not cleared in between: one refusal came from the cell and the second from
        // the dialog.
        QCOMPARE(f.boxes.texts().count(refusal), 2);
        QVERIFY(!f.boxes.has(QStringLiteral("设置成功")));
        QCOMPARE(scalarOf(QStringLiteral("SELECT sum(%1) FROM telecode").arg(dbColumn)).toString(),
                 before);
        return;
    }
    QVERIFY(f.boxes.has(QStringLiteral("设置成功")));
    // The cell edit changed one row; now all three rows of type 3 must hold the value.
    QCOMPARE(scalarOf(QStringLiteral("SELECT count(*) FROM telecode WHERE \"type\" = 3 AND %1 = ?").arg(dbColumn),
                      { stored })
                 .toInt(),
             3);
}

// Imports a file with one new row, one bad row and one changed row, then a file that does not
// exist. The window must report each import in a single box and reload its list within the region
// already chosen.
void TestTariffWindow::importShowsSummaryAndReloads()
{
    TariffWindowFixture f;
    f.chooseRegion(9); // 市话: empty before the import
    const QString file = f.tmp.file(QStringLiteral("tariffs.csv"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("code,addr,type,firsttime,firstrate,everytime,everyrate,handlefeefixed\n"
                             "8,市话,9,180,20,60,10,0\n"
                             "9,市话,9,180,abc,60,10,0\n"
                             "010,北京,3,180,30,60,7,0\n")
                  .toUtf8());
    // Closing writes out buffered data, so that the import reads the complete file.
    out.close();
    f.window->importCsv(file);
    QCOMPARE(f.boxes.shown.size(), 1);
    // One refused row is enough to turn the summary into a warning, although the other two rows
    // were stored.
    QCOMPARE(f.boxes.shown.first().kind, MsgKind::Warning);
    QVERIFY2(f.boxes.shown.first().text.startsWith(
                 QStringLiteral("导入完成：新增 1 条，修改 1 条，未变 0 条，拒绝 1 条\n第3行：")),
             qPrintable(f.boxes.shown.first().text));
    // 010 was changed too, but belongs to 国内 and stays out of the 市话 list.
    QCOMPARE(f.shownCodes(), QStringList { "8" });
    QCOMPARE(scalarOf("SELECT firstrate FROM telecode WHERE code = '010'").toInt(), 30);

    // Cleared so that the size check below counts the boxes of the second import alone.
    f.boxes.shown.clear();
    f.window->importCsv(f.tmp.file(QStringLiteral("missing.csv")));
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown.first().kind, MsgKind::Error);
}

// Another desk's tariff change, as the notifier announces it from the server.
void TestTariffWindow::followsOtherDesksTariffs()
{
    TariffWindowFixture f;
    f.chooseRegion(4);
    // Written straight to the table, so the window hears of it only through the notifier.
    QVERIFY(f.tmp.db().exec("INSERT INTO telecode (code, addr, \"type\") VALUES ('138', '移动', 4)"));
    // The announcement names other kinds of data, so the list must not reload and 138 must not
    // appear yet.
    emit ChangeNotifier::shared().changed(ChangeNotifier::Customers | ChangeNotifier::CallRecords);
    QCOMPARE(f.shownCodes(), QStringList { "139" });
    emit ChangeNotifier::shared().changed(ChangeNotifier::Tariffs);
    QCOMPARE(f.shownCodes(), (QStringList { "138", "139" }));

    // A cell being edited keeps its editor; the list follows once it closes.
    QVERIFY(f.tmp.db().exec("INSERT INTO telecode (code, addr, \"type\") VALUES ('137', '移动', 4)"));
    // Keyboard focus goes to a widget in the active window, and the checks on focusWidget() below
    // depend on it.
    QApplication::setActiveWindow(f.window);
    f.grid()->setFocus();
    f.grid()->edit(f.window->model()->index(0, TariffModel::FirstRate));
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && f.grid()->viewport()->isAncestorOf(editor));
    emit ChangeNotifier::shared().changed(ChangeNotifier::Tariffs);
    // 137 is already stored and announced, but reloading now would take the editor away, so the
    // list stays at two rows.
    QCOMPARE(f.shownCodes().size(), 2);
    QVERIFY(QApplication::focusWidget() == editor);
    // Moving the focus from the editor to the grid closes the editor and releases the reload held
    // back until then. It may arrive a little later, so the list is polled.
    f.grid()->setFocus();
    QTRY_COMPARE(f.shownCodes(), (QStringList { "137", "138", "139" }));
}

void TestTariffWindow::exitClosesTheWindow()
{
    TariffWindowFixture f;
    QSignalSpy spy(f.window.data(), &Tfrmfeiset::exitRequested);
    f.click("btnExit");
    QCOMPARE(spy.count(), 1);
    // deleteLater() takes effect through an event that waits for the event loop. No loop runs
    // inside the test, so the event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.window.isNull()); // deleted once closed
}

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestTariffWindow)
#include "test_tariffwindow.moc"
