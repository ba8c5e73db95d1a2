/*
 * Drives the customer form through its widgets by typing and clicking, then compares the other
 * fields, the recorded message boxes and the info table with what should have happened. A test
 * builds its own fixture: a temporary database holding two cards, a fixed clock, a log that
 * answers message boxes, and the shown window. Changing the phone field runs a lookup that fills
 * in the other fields, so tests that edit a found card set the phone first. Tests put cards in
 * place with direct SQL and read results back the same way, so the form's own view of the data is
 * not taken as proof.
 */
#include "billing/windows/frmmasterform.h"
#include "core/clock.h"
#include "db/changenotifier.h"
#include "db/tempdb.h"
#include "windowtest.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QtTest>

using namespace pbx;

class CustomerFixture
{
public:
    // The clock must be fixed and the two cards stored before the window is built, because a
    // window given a phone shows that caller's card at once. The numbers 801 and 8012 share a
    // prefix on purpose: typing the second passes through the first, and an operation on 801 that
    // matched by prefix would also touch 8012.
    explicit CustomerFixture(const QString &phone = QString())
    {
        // Dates and times in the expected values come from here: the stored day is 2024-05-06, and
        // 9:08:07 gives the member number 090807, with its leading zero kept.
        Clock::setOverride([] { return QDateTime(QDate(2024, 5, 6), QTime(9, 8, 7)); });
        addCard(QStringLiteral("张三"), QStringLiteral("801"), QStringLiteral("茶"), QStringLiteral("K1"));
        addCard(QStringLiteral("李四"), QStringLiteral("8012"), QStringLiteral("咖啡"), QStringLiteral("K2"));
        window = new TfrmMasterForm(phone);
        window->show();
    }
    ~CustomerFixture()
    {
        // The window goes first, while the database and the box log still exist; members are
        // destroyed only after this body ends.
        delete window.data();
        // The override is static state, so it is emptied here to keep the fixed time from
        // outlasting the fixture.
        Clock::setOverride({});
    }
    // Writes straight to the table, bypassing the form. Sex is 女, unlike the new card's 男, so a
    // field left at its default can be told from one that was loaded. The same phone may be added
    // twice; several tests need such duplicates.
    void addCard(const QString &name, const QString &phone, const QString &likes, const QString &memberNo)
    {
        tmp.db().exec("INSERT INTO info (\"name\", sex, dh, kouwei, company, fax, khid, address, bz, bz3, home) "
                      "VALUES (?, '女', ?, ?, '公司', '传真', ?, '地址', '备注', '忌讳', '2')",
                      { name, phone, likes, memberNo });
    }
    // The name must be the Qt object name of an existing QLineEdit in the window, since findChild
    // gives null for anything else.
    QLineEdit *edit(const char *name) const { return window->findChild<QLineEdit *>(QLatin1String(name)); }
    QString text(const char *name) const { return edit(name)->text(); }
    void click(const char *button) const
    {
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }
    // Matches the whole number, so counting 801 leaves out 8012.
    int cards(const QString &phone) const { return scalarOf("SELECT count(*) FROM info WHERE dh = ?", { phone }).toInt(); }

    TempDb tmp;
    BoxLog boxes;
    // QPointer turns null if the window is destroyed earlier, which keeps the delete in the
    // destructor harmless in that case.
    QPointer<TfrmMasterForm> window;
};

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test itself; it supplies the rows for the slot it is named after, which then runs once per
// row.
class TestCustomerWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTheLastCallersCard();
    void lookupFollowsEveryKeystroke();
    void typedCardIsKeptWhileThePhoneFindsNothing();
    void findByName();
    void saveStoresAllColumns();
    void modifyLeavesOneCard();
    void modifyKeepsSexAndBirthday_data();
    void modifyKeepsSexAndBirthday();
    void modifyThatCannotStoreKeepsTheOldCards();
    void phoneWithQuoteStoredIntact();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void failuresAreNotReportedAsSuccess();
    void refreshListsEveryCard();
    void listFollowsOtherDesks();
};

void TestCustomerWindow::opensOnTheLastCallersCard()
{
    CustomerFixture f(QStringLiteral("8012"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("会员模块"));
    QCOMPARE(f.text("edtTelNO"), QStringLiteral("8012"));
    QCOMPARE(f.text("edtPName"), QStringLiteral("李四"));
    QCOMPARE(f.text("edtSomethingLove"), QStringLiteral("咖啡"));
    QCOMPARE(f.text("edtPNO"), QStringLiteral("K2"));
    QCOMPARE(f.text("edtWorkUnit"), QStringLiteral("公司"));
    QCOMPARE(f.text("edtSelfID"), QStringLiteral("传真"));
    QCOMPARE(f.text("edtSomethingHate"), QStringLiteral("忌讳"));
    QCOMPARE(f.text("edtDiscountRate"), QStringLiteral("2"));
    QCOMPARE(f.window->model()->rowCount(), 0); // the list waits for 刷新

    // A window opened without a phone shows the new card's defaults. The fax default is a
    // full-width ０ while the member number is a plain 0; they are different characters and the
    // comparison tells them apart.
    CustomerFixture empty;
    QCOMPARE(empty.text("edtTelNO"), QString());
    QCOMPARE(empty.text("edtSelfID"), QStringLiteral("０"));
    QCOMPARE(empty.text("edtPNO"), QStringLiteral("0"));
    QCOMPARE(empty.window->findChild<QComboBox *>(QStringLiteral("cbbSex"))->currentText(), QStringLiteral("男"));
    QCOMPARE(empty.window->findChild<QComboBox *>(QStringLiteral("cbbItemType"))->currentText(),
             QStringLiteral("贵宾"));
}

void TestCustomerWindow::lookupFollowsEveryKeystroke()
{
    CustomerFixture f;
    QLineEdit *phone = f.edit("edtTelNO");
    // keyClicks sends one key at a time, so the lookup also runs for 8 and 80, which match nobody,
    // before 801 finds its card. The next key makes the text 8012 and must switch to the other
    // customer.
    QTest::keyClicks(phone, QStringLiteral("801"));
    QCOMPARE(f.text("edtPName"), QStringLiteral("张三"));
    QTest::keyClicks(phone, QStringLiteral("2"));
    QCOMPARE(f.text("edtPName"), QStringLiteral("李四"));
    // A number nobody has: the previous customer's card does not stay on it.
    QTest::keyClicks(phone, QStringLiteral("3"));
    QCOMPARE(f.text("edtTelNO"), QStringLiteral("80123"));
    for (const char *cleared : { "edtPName", "edtSomethingLove", "edtMemo", "edtAddress", "edtWorkUnit",
                                 "edtSomethingHate" })
        QVERIFY2(f.text(cleared).isEmpty(), cleared);
    QCOMPARE(f.text("edtSelfID"), QStringLiteral("０"));
    QCOMPARE(f.text("edtPNO"), QStringLiteral("0"));
}

void TestCustomerWindow::typedCardIsKeptWhileThePhoneFindsNothing()
{
    CustomerFixture f;
    // No card has been looked up here, so the name is the operator's own typing. Both misses, on 6
    // and on 66, must leave it alone, whereas a miss after a found card clears that card's fields.
    f.edit("edtPName")->setText(QStringLiteral("王五"));
    QTest::keyClicks(f.edit("edtTelNO"), QStringLiteral("66"));
    QCOMPARE(f.text("edtPName"), QStringLiteral("王五"));
}

void TestCustomerWindow::findByName()
{
    CustomerFixture f;
    f.edit("edtPName")->setText(QStringLiteral("张三"));
    f.click("btnFind");
    QCOMPARE(f.text("edtTelNO"), QStringLiteral("801"));
    QCOMPARE(f.text("edtSomethingLove"), QStringLiteral("茶"));
    QCOMPARE(f.text("edtPName"), QStringLiteral("张三"));
}

void TestCustomerWindow::saveStoresAllColumns()
{
    CustomerFixture f;
    // The card count stays at the fixture's two, and not even an error box appears.
    f.click("btnSave"); // no phone: nothing happens
    QVERIFY(f.boxes.shown.isEmpty());
    QCOMPARE(scalarOf("SELECT count(*) FROM info").toInt(), 2);

    f.edit("edtTelNO")->setText(QStringLiteral("13900001111"));
    f.edit("edtPName")->setText(QStringLiteral("王五"));
    f.window->findChild<QComboBox *>(QStringLiteral("cbbSex"))->setCurrentIndex(1);
    // The surrounding spaces are there to be trimmed: the stored value is expected to be 酒店 alone.
    f.edit("edtWorkUnit")->setText(QStringLiteral("  酒店  "));
    f.edit("edtAddress")->setText(QStringLiteral("石家庄"));
    f.edit("edtDiscountRate")->setText(QStringLiteral("3"));
    f.edit("edtMemo")->setText(QStringLiteral("常客"));
    f.edit("edtPNO")->setText(QStringLiteral("77"));
    f.edit("edtSomethingLove")->setText(QStringLiteral("绿茶"));
    f.edit("edtSomethingHate")->setText(QStringLiteral("烟"));
    f.window->findChild<QDateEdit *>(QStringLiteral("edte"))->setDate(QDate(1980, 2, 3));
    f.click("btnSave");
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("存入成功") });
    // Saving empties the member number but keeps the phone, which is why the second click below
    // still has a number to store under.
    QCOMPARE(f.text("edtPNO"), QString());

    auto q = f.tmp.db().query("SELECT \"name\", sex, company, bumen, zw, address, fax, dh, sj, home, rq, bz, khid, "
                              "kouwei, birthday, bz3 FROM info WHERE dh = '13900001111'");
    QVERIFY(q && q->next());
    // Values stand in the order of the SELECT columns. Department, title, fax and sj are not
    // entered above, so 办公室, 经理, ０ and 1 are what the form supplies itself; rq is the day of the
    // fixed clock.
    const QStringList expected { "王五", "女", "酒店", "办公室", "经理", "石家庄", "０", "13900001111", "1",
                                 "3", "2024-05-06", "常客", "77", "绿茶", "1980-02-03", "烟" };
    for (int c = 0; c < expected.size(); ++c)
        QCOMPARE(q->value(c).toString(), expected.at(c));
    QVERIFY(!q->next());

    f.click("btnSave"); // saving again stores a second card
    QCOMPARE(f.cards(QStringLiteral("13900001111")), 2);
}

void TestCustomerWindow::modifyLeavesOneCard()
{
    CustomerFixture f;
    // Two cards now share 801, and modify must replace both with a single one: the count goes from
    // 2 to 1 while 8012 is untouched.
    f.addCard(QStringLiteral("张三旧"), QStringLiteral("801"), QStringLiteral("水"), QStringLiteral("K9"));
    QCOMPARE(f.cards(QStringLiteral("801")), 2);
    f.edit("edtTelNO")->setText(QStringLiteral("801"));
    // Has to follow the phone, because the lookup started by setting 801 overwrites this field
    // with the stored taste.
    f.edit("edtSomethingLove")->setText(QStringLiteral("红茶"));
    f.edit("edtPNO")->clear();
    f.click("btnModify");
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("存入成功") });
    QCOMPARE(f.cards(QStringLiteral("801")), 1);
    QCOMPARE(scalarOf("SELECT kouwei FROM info WHERE dh = '801'").toString(), QStringLiteral("红茶"));
    // An empty member number becomes the time of the change.
    QCOMPARE(scalarOf("SELECT khid FROM info WHERE dh = '801'").toString(), QStringLiteral("090807"));
    QCOMPARE(f.cards(QStringLiteral("8012")), 1);
}

void TestCustomerWindow::modifyKeepsSexAndBirthday_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("storedBirthday");
    QTest::addColumn<bool>("byName");
    QTest::newRow("found by phone") << QStringLiteral("女") << "1975-04-03" << "1975-04-03" << false;
    QTest::newRow("found by name") << QStringLiteral("女") << "1975-04-03" << "1975-04-03" << true;
    // The date field cannot be blank, so the form has to remember that this card had no birthday;
    // storing the displayed date would invent one.
    QTest::newRow("no birthday stays none") << QStringLiteral("男") << "" << "" << false;
    // Text that is not a date is stored as empty after modify, neither kept as it was nor replaced
    // by today.
    QTest::newRow("a birthday that is no date") << QStringLiteral("女") << "n/a" << "" << false;
}

// The lookup shows every field it stores, so 修改 of a card brought up
// stores its sex and birthday as they were, not 男 and today.
void TestCustomerWindow::modifyKeepsSexAndBirthday()
{
    QFETCH(QString, sex);
    QFETCH(QString, birthday);
    QFETCH(QString, storedBirthday);
    QFETCH(bool, byName);
    CustomerFixture f;
    // Only four columns are filled; the rest stay NULL, so the lookup also has to cope with a
    // sparse card.
    f.tmp.db().exec("INSERT INTO info (\"name\", sex, dh, birthday) VALUES ('王五', ?, '6001', ?)", { sex, birthday });
    if (byName) {
        // Here the phone field is filled by the search, and modify then works on that number just
        // as if it had been typed.
        f.edit("edtPName")->setText(QStringLiteral("王五"));
        f.click("btnFind");
    } else {
        QTest::keyClicks(f.edit("edtTelNO"), QStringLiteral("6001"));
    }
    QCOMPARE(f.text("edtPName"), QStringLiteral("王五"));
    QCOMPARE(f.window->findChild<QComboBox *>(QStringLiteral("cbbSex"))->currentText(), sex);
    f.click("btnModify");
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("存入成功") });
    QCOMPARE(f.cards(QStringLiteral("6001")), 1);
    QCOMPARE(scalarOf("SELECT sex FROM info WHERE dh = '6001'").toString(), sex);
    QCOMPARE(scalarOf("SELECT birthday FROM info WHERE dh = '6001'").toString(), storedBirthday);

    // A number nobody has puts back the new card's 男 and today.
    QTest::keyClicks(f.edit("edtTelNO"), QStringLiteral("9"));
    QCOMPARE(f.window->findChild<QComboBox *>(QStringLiteral("cbbSex"))->currentText(), QStringLiteral("男"));
    QCOMPARE(f.window->findChild<QDateEdit *>(QStringLiteral("edte"))->date(), QDate(2024, 5, 6));
}

void TestCustomerWindow::modifyThatCannotStoreKeepsTheOldCards()
{
    CustomerFixture f(QStringLiteral("801"));
    // The trigger makes any INSERT fail, and is created after the fixture has stored its cards.
    // Modify both removes old cards and inserts a new one, so the old card surviving shows that a
    // failed insert does not leave the removal in effect.
    QVERIFY(f.tmp.db().exec("CREATE TRIGGER no_insert BEFORE INSERT ON info BEGIN SELECT RAISE(ABORT,'x'); END"));
    f.click("btnModify");
    QCOMPARE(f.boxes.texts(), QStringList { QStringLiteral("存入失败") });
    QCOMPARE(f.cards(QStringLiteral("801")), 1);
    QCOMPARE(scalarOf("SELECT \"name\" FROM info WHERE dh = '801'").toString(), QStringLiteral("张三"));
}

void TestCustomerWindow::phoneWithQuoteStoredIntact()
{
    CustomerFixture f;
    // A quote would end the string literal if the number were pasted into SQL text, so this number
    // passes through save, lookup, modify and delete in turn.
    const QString phone = QStringLiteral("0311'8888");
    f.edit("edtTelNO")->setText(phone);
    f.edit("edtPName")->setText(QStringLiteral("O'Brien"));
    f.click("btnSave");
    QCOMPARE(f.cards(phone), 1);
    QCOMPARE(scalarOf("SELECT \"name\" FROM info WHERE dh = ?", { phone }).toString(), QStringLiteral("O'Brien"));

    // Looked up, replaced and deleted by the same number.
    f.edit("edtTelNO")->clear();
    f.edit("edtPName")->clear();
    f.edit("edtTelNO")->setText(phone);
    QCOMPARE(f.text("edtPName"), QStringLiteral("O'Brien"));
    f.click("btnModify");
    QCOMPARE(f.cards(phone), 1);
    // No answer is set in this test; the delete goes through on the box log's initial one.
    f.click("btnDelete");
    QCOMPARE(f.cards(phone), 0);
    QCOMPARE(scalarOf("SELECT count(*) FROM info").toInt(), 2);
}

void TestCustomerWindow::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestCustomerWindow::deleteAsksFirst()
{
    QFETCH(bool, yes);
    CustomerFixture f(QStringLiteral("801"));
    // With a second card on 801, a confirmed delete must take the count from 2 to 0, and a refused
    // one must leave both.
    f.addCard(QStringLiteral("张三旧"), QStringLiteral("801"), QString(), QString());
    // Set before the click, since the question is asked and answered while the click is being
    // handled.
    f.boxes.answer = yes ? MsgResult::Yes : MsgResult::No;
    f.click("btnDelete");
    // The question is the first box; after a yes, the result message follows it.
    QCOMPARE(f.boxes.shown.first().text, QStringLiteral("确定删除801电话的信息吗,确定?"));
    QCOMPARE(f.boxes.shown.first().caption, QStringLiteral("取消"));
    QCOMPARE(f.cards(QStringLiteral("801")), yes ? 0 : 2);
    QCOMPARE(f.boxes.has(QStringLiteral("删除成功")), yes);
    QCOMPARE(f.cards(QStringLiteral("8012")), 1);
}

void TestCustomerWindow::failuresAreNotReportedAsSuccess()
{
    CustomerFixture f(QStringLiteral("801"));
    QVERIFY(f.tmp.db().exec("CREATE TRIGGER no_insert BEFORE INSERT ON info BEGIN SELECT RAISE(ABORT,'x'); END"));
    QVERIFY(f.tmp.db().exec("CREATE TRIGGER no_delete BEFORE DELETE ON info BEGIN SELECT RAISE(ABORT,'x'); END"));
    f.click("btnSave");
    f.click("btnDelete");
    // The order matters: the failed save reports once, then the delete asks its question and
    // reports its own failure. Neither success text may appear.
    QCOMPARE(f.boxes.texts(), (QStringList { QStringLiteral("存入失败"), QStringLiteral("确定删除801电话的信息吗,确定?"),
                                             QStringLiteral("删除失败") }));
    QCOMPARE(f.cards(QStringLiteral("801")), 1);
}

void TestCustomerWindow::refreshListsEveryCard()
{
    CustomerFixture f;
    f.click("btnRefresh");
    QSqlQueryModel *m = f.window->model();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("电话"));
    QCOMPARE(m->headerData(7, Qt::Horizontal).toString(), QStringLiteral("备注"));
    QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("lblCount"))->text(), QStringLiteral("记录数：2"));
}

// Another desk's card, as the notifier announces it from the server: a list
// the operator has read follows it.
void TestCustomerWindow::listFollowsOtherDesks()
{
    CustomerFixture f;
    // The list has not been read yet, so the announcement must not load it: the row count stays 0
    // until 刷新 is clicked.
    emit ChangeNotifier::shared().changed(ChangeNotifier::Customers);
    QCOMPARE(f.window->model()->rowCount(), 0);
    f.click("btnRefresh");
    f.addCard(QStringLiteral("王五"), QStringLiteral("803"), QString(), QString());
    // The new card is already in the table, yet a change to tariffs leaves the list at 2 rows;
    // only the customers announcement brings it to 3.
    emit ChangeNotifier::shared().changed(ChangeNotifier::Tariffs);
    QCOMPARE(f.window->model()->rowCount(), 2);
    // The count is checked right after the emit with no event loop in between, so the list has to
    // be reread before emit returns.
    emit ChangeNotifier::shared().changed(ChangeNotifier::Customers);
    QCOMPARE(f.window->model()->rowCount(), 3);
    QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("lblCount"))->text(), QStringLiteral("记录数：3"));
}

// Supplies main with a QApplication, which the widgets need. The moc include has to stay below the
// class, because a Q_OBJECT class declared in a source file gets its meta-object code that way.
QTEST_MAIN(TestCustomerWindow)
#include "test_customerwindow.moc"
