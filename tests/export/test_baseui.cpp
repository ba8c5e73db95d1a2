/*
 * Runs the shared widget helpers on real windows and checks what a user would see and what the
 * caller gets back. Calls that block in a modal loop are ended by timers: answerNextBox is armed
 * before the call, while AutoDialog and AutoWindow close themselves. Where a test cares about the
 * message and not the box, MsgRecorder stands in for the box. The message presenter and the module
 * right check are global, so a test that installs one removes it again before the next test runs.
 */
#include "core/programfolder.h"
#include "core/ui/combos.h"
#include "core/ui/frmprograss.h"
#include "core/ui/frmsplash.h"
#include "core/ui/messageboxes.h"
#include "core/ui/modalforms.h"
#include "db/database.h"

#include "msgrecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pbx;

namespace {

// A snapshot taken while the box is open, because the test compares after the call that showed the
// box has returned.
struct SeenBox
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton preselected = QMessageBox::NoButton;
    int width = 0;
};

// Waits for the next message box, notes what it shows and presses `press`.
void answerNextBox(SeenBox &seen, QMessageBox::StandardButton press)
{
    // The timer fires inside the box's own event loop, so it has to be started before the blocking
    // call. It has no parent and deletes itself after answering; seen is held by reference and
    // must live until then.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // No modal window yet, or one that is not a message box: try again at the next tick.
        if (!box)
            return;
        // Stopped before the click, so that this timer answers one box and leaves a later one
        // alone.
        timer->stop();
        timer->deleteLater();
        // A box without a default button is noted as NoButton, which the plain notices in the test
        // table expect.
        seen = {box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
            box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton, box->width()};
        // The button must be one the box really has, as button() returns null for others. The
        // click ends the modal loop, so the properties are read before it.
        box->button(press)->click();
    });
    timer->start();
}

// Ends itself as soon as an event loop runs: the zero timer cannot fire in the constructor, so
// done(7) comes once the dialog is being executed. 7 is neither Accepted (1) nor Rejected (0), so
// a result of 7 must have come from this dialog.
class AutoDialog : public QDialog
{
public:
    // QPointer turns null when the dialog is deleted, which lets a test see the destruction from
    // outside.
    static inline QPointer<QDialog> last;
    AutoDialog()
    {
        last = this;
        QTimer::singleShot(0, this, [this] { done(7); });
    }
};

// The counterpart without a result code: a plain widget that closes itself once events are
// processed.
class AutoWindow : public QWidget
{
public:
    static inline QPointer<QWidget> last;
    AutoWindow()
    {
        last = this;
        QTimer::singleShot(0, this, [this] { close(); });
    }
};

} // namespace

class TestBaseUi : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the other tests run, so the program folder is a temporary one for all of
        // them.
        ProgramFolder::set(m_dir.path());
    }

    // Each row names the call, the button to press and what must be seen. Enum values travel as
    // int, so the columns need no type registration.
    void widgetMessageBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("preselected");
        const int ok = QMessageBox::Ok, yesNo = QMessageBox::Yes | QMessageBox::No;
        QTest::newRow("error") << int(MsgKind::Error) << QString() << int(QMessageBox::Critical) << ok << ok
                               << int(MsgResult::Ok) << int(QMessageBox::NoButton);
        QTest::newRow("info with caption") << int(MsgKind::Info) << QStringLiteral("提示")
                                           << int(QMessageBox::Information) << ok << ok << int(MsgResult::Ok)
                                           << int(QMessageBox::NoButton);
        QTest::newRow("warning") << int(MsgKind::Warning) << QString() << int(QMessageBox::Warning) << ok << ok
                                 << int(MsgResult::Ok) << int(QMessageBox::NoButton);
        QTest::newRow("question answered yes") << int(MsgKind::YesNo) << QString() << int(QMessageBox::Information)
                                               << yesNo << int(QMessageBox::Yes) << int(MsgResult::Yes)
                                               << int(QMessageBox::Yes);
        QTest::newRow("question answered no") << int(MsgKind::YesNo) << QString() << int(QMessageBox::Information)
                                              << yesNo << int(QMessageBox::No) << int(MsgResult::No)
                                              << int(QMessageBox::Yes);
        // Presses Yes although No is preselected, which shows that the result follows the button
        // pressed and not the default.
        QTest::newRow("question with No preselected") << int(MsgKind::NoYes) << QString()
                                                      << int(QMessageBox::Information) << yesNo
                                                      << int(QMessageBox::Yes) << int(MsgResult::Yes)
                                                      << int(QMessageBox::No);
    }
    void widgetMessageBoxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, press);
        installWidgetMessageBoxes();
        SeenBox seen;
        // Armed first, since the Msg call below does not return until a button is pressed.
        answerNextBox(seen, QMessageBox::StandardButton(press));
        const QString text = QStringLiteral("确定要删除吗？");
        MsgResult result = MsgResult::Ok;
        switch (MsgKind(kind)) {
        case MsgKind::Error: result = MsgError(text, caption); break;
        case MsgKind::Info: result = MsgInfo(text, caption); break;
        case MsgKind::Warning: result = MsgWarning(text, caption); break;
        case MsgKind::YesNo: result = MsgYesNo(text, caption); break;
        case MsgKind::NoYes: result = MsgNoYes(text, caption); break;
        }
        // Removed before the first comparison: a failing QCOMPARE leaves the function at once and
        // would otherwise leave the widget presenter in place for later tests.
        setMsgPresenter({});
        QCOMPARE(seen.text, text);
        // An empty caption is replaced by the program's own title.
        QCOMPARE(seen.title, caption.isEmpty() ? QStringLiteral("交换机管理系统") : caption);
        // Wide enough for the whole title beside the title bar's buttons,
        // however short the text.
        QVERIFY2(seen.width >= QFontMetrics(QApplication::font()).horizontalAdvance(seen.title) + 100,
                 qPrintable(QString::number(seen.width)));
        QTEST(int(seen.icon), "icon");
        QTEST(int(seen.buttons), "buttons");
        QTEST(int(result), "result");
        QTEST(int(seen.preselected), "preselected");
    }

    // With true as first argument the spaces are taken out of the text before it is shown: "a b"
    // becomes "ab".
    void removeSpacesJoinsTheWords()
    {
        installWidgetMessageBoxes();
        SeenBox seen;
        answerNextBox(seen, QMessageBox::Ok);
        MsgWarning(true, QStringLiteral("a b"));
        setMsgPresenter({});
        QCOMPARE(seen.text, QStringLiteral("ab"));
    }

    // An index of -1 is refused with a warning whether or not the list is enabled, but the focus
    // moves to the list just when it is enabled, as a disabled widget cannot take it.
    void requireSelection_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("focused");
        QTest::newRow("nothing selected") << -1 << true << false << true;
        QTest::newRow("nothing selected, list disabled") << -1 << false << false << false;
        QTest::newRow("an entry selected") << 1 << true << true << false;
    }
    void requireSelection()
    {
        QFETCH(int, current);
        QFETCH(bool, enabled);
        QFETCH(bool, passes);
        QWidget window;
        auto *other = new QComboBox(&window);
        auto *list = new QComboBox(&window);
        list->move(0, 40);
        list->addItems({QStringLiteral("8001"), QStringLiteral("8002")});
        // Needed for the -1 rows too, because filling an empty combo box selects its first entry.
        list->setCurrentIndex(current);
        list->setEnabled(enabled);
        window.show();
        window.activateWindow();
        // hasFocus() is true just in an active window, so the focus check below would mean nothing
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Puts the focus elsewhere, so that finding it on the list later proves RequireSelection
        // moved it.
        other->setFocus();

        // Recording also keeps a real box from taking the focus away from the window under test.
        MsgRecorder messages;
        QCOMPARE(RequireSelection(list, QStringLiteral("分机号")), passes);
        if (passes) {
            QVERIFY(messages.shown.isEmpty());
        } else {
            QCOMPARE(messages.shown.size(), 1);
            QCOMPARE(messages.shown[0].kind, MsgKind::Warning);
            QCOMPARE(messages.shown[0].text, QStringLiteral("请选择【分机号】"));
        }
        QTEST(list->hasFocus(), "focused");
    }

    // Fills the same list three times, so each call must also clear what the one before left.
    void fillComboFromTable()
    {
        Database db(QStringLiteral("combo"));
        QVERIFY2(db.open(m_dir.filePath(QStringLiteral("combo.db"))), qPrintable(db.lastError()));
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE dept (deptname TEXT, deptid INTEGER)")));
        for (const auto &row : {QVariantList{QStringLiteral("前台"), 1}, QVariantList{QStringLiteral("客房部"), 2},
                                QVariantList{QStringLiteral("O'Brien"), 3}})
            QVERIFY(db.exec(QStringLiteral("INSERT INTO dept VALUES (?, ?)"), row));

        QComboBox list;
        // Must be gone after the fill: the count of 3 below is the leading prompt plus the two
        // rows with deptid 2 and 3.
        list.addItem(QStringLiteral("stale"));
        // The condition's placeholder is bound to 2, which drops the first row. The true flag asks
        // for a leading entry; its empty text turns into the standard prompt, carrying 0 as data.
        FillComboFromTable(&list, db, QStringLiteral("dept"), QStringLiteral("deptname"), QStringLiteral("deptid"),
                           QStringLiteral("WHERE deptid >= ? ORDER BY deptid"), true, QString(), 0, {2});
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.itemText(0), QStringLiteral("请选择"));
        QCOMPARE(list.itemData(0), QVariant(0));
        QCOMPARE(list.itemText(1), QStringLiteral("客房部"));
        QCOMPARE(list.itemData(1).toInt(), 2);
        QCOMPARE(list.itemText(2), QStringLiteral("O'Brien"));
        QCOMPARE(list.currentIndex(), 0);

        // Without the leading entry the list holds the three rows alone, here from deptid 3 down
        // to 1.
        FillComboFromTable(&list, db, QStringLiteral("dept"), QStringLiteral("deptname"), QStringLiteral("deptid"),
                           QStringLiteral("ORDER BY deptid DESC"));
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.itemText(0), QStringLiteral("O'Brien"));
        QCOMPARE(list.currentIndex(), -1); // nothing chosen yet: RequireSelection still asks

        // The query fails, yet the old rows go and the leading entry stays, with the given text
        // and data.
        FillComboFromTable(&list, db, QStringLiteral("no_such_table"), QStringLiteral("a"), QStringLiteral("b"),
                           QString(), true, QStringLiteral("全部"), -1);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.itemText(0), QStringLiteral("全部"));
        QCOMPARE(list.itemData(0), QVariant(-1));
    }

    void progressWindow()
    {
        TfrmPrograss progress;
        QCOMPARE(progress.windowTitle(), QStringLiteral("进度指示"));
        QVERIFY(progress.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(progress.findChild<QLabel *>()->text(), QStringLiteral("正在处理数据，请稍后..."));
        auto *bar = progress.findChild<QProgressBar *>();
        QVERIFY(bar);

        progress.setTotal(3);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        const QPoint screenCentre = progress.screen()->availableGeometry().center();
        // Two pixels of slack allow for rounding when a size is odd and the centre falls between
        // pixels.
        QVERIFY((progress.frameGeometry().center() - screenCentre).manhattanLength() <= 2);

        // Four steps on a total of 3 must show 1, 2, 3 and 3.
        for (int i = 1; i <= 4; ++i) {
            progress.step();
            QCOMPARE(bar->value(), std::min(i, 3)); // shown at once, never past the total
        }
        // A new total starts a new run, so the position returns to 0.
        progress.setTotal(10);
        QCOMPARE(progress.position(), 0);
        QCOMPARE(bar->maximum(), 10);
    }

    void splashWindow()
    {
        TfrmSplash splash;
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        // Gathers the texts of all labels, so the check does not depend on how they are arranged.
        QStringList texts;
        for (QLabel *label : splash.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("欢迎使用交换机管理系统")));
        QVERIFY(texts.contains(QStringLiteral("正在启动，请稍后......")));
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QVERIFY((splash.frameGeometry().center() - splash.screen()->availableGeometry().center()).manhattanLength()
                <= 2);
    }

    // A dialog hands back its own result and a plain window 0. No events are processed between the
    // return and the null checks, so the form must already be destroyed when the call returns.
    void showFormModalDestroysTheWindow()
    {
        QCOMPARE(ShowFormModal<AutoDialog>(), 7);
        QVERIFY(AutoDialog::last.isNull());
        QCOMPARE(ShowFormModal<AutoWindow>(), 0);
        QVERIFY(AutoWindow::last.isNull());
    }

    void moduleRights()
    {
        MsgRecorder messages;
        // No window of the console has a module code.
        QVERIFY(moduleCodes().isEmpty());
        // A form that is not in the table needs no right and passes without a message, with or
        // without table entries.
        QVERIFY(CheckModuleRight(QStringLiteral("TfrmLogin")));
        QCOMPARE(ShowModuleForm<AutoDialog>(), 7);
        QVERIFY(messages.shown.isEmpty());

        const QList<ModuleCode> table{{QStringLiteral("TfrmGoods"), QStringLiteral("商品"), QStringLiteral("1005")}};
        QVERIFY(CheckModuleRight(QStringLiteral("TfrmLogin"), table));
        // The form is listed but no right check is installed, so it is refused with a warning.
        QVERIFY(!CheckModuleRight(QStringLiteral("TfrmGoods"), table));
        // value(0) gives an empty entry if nothing was recorded, so the comparison fails instead
        // of reading past the list.
        QCOMPARE(messages.shown.value(0).text, QStringLiteral("对不起，您没有权限进入该模块！"));
        QCOMPARE(messages.shown.value(0).kind, MsgKind::Warning);

        QString asked;
        // The check receives the module's code from the table, not the form's name, and its answer
        // decides.
        setModuleRightCheck([&asked](const QString &code) {
            asked = code;
            return true;
        });
        QVERIFY(CheckModuleRight(QStringLiteral("TfrmGoods"), table));
        QCOMPARE(asked, QStringLiteral("1005"));
        // The lambda refers to the local variable asked, so it must not stay installed after this
        // function ends.
        setModuleRightCheck({});
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestBaseUi)
#include "test_baseui.moc"
