/*
 * Drives the connection window and the restore wizard the way a user would: fields are found by
 * object name, buttons by caption, and the messages the windows raise are read back from a
 * MsgRecorder. Tests that need a data folder create a TempDb first, and where the window itself
 * has to connect they close the shared Database so that its state afterwards tells what the window
 * did. That shared Database and the clock override outlive a single test, so init() resets both
 * before each test function and data row. The windows mostly run without a user's event loop, so
 * modal steps are scripted by timers queued before the blocking call.
 */
#include "admin/dbrestore.h"
#include "admin/ui/frmdbconnect.h"
#include "admin/ui/frmdbrestorewizard.h"
#include "core/clock.h"
#include "core/gbk.h"
#include "core/settings.h"
#include "core/ui/backgroundtask.h"
#include "core/ui/frmprograss.h"
#include "db/tempdb.h"
#include "monitorui/msgrecorder.h"
#include "pgtest.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace pbx;

namespace {
// Expected texts depend on this moment: the clock label must begin with "2024-05-01 09:30" and a
// failed connection must log to ErrorLog/2024-05-01.txt. Change it together with them.
const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 0));

// Matches the exact caption, inner blanks included, so "连接" would not find "连 接". isVisibleTo()
// asks whether the button would show if w were shown, which lets tests use windows that were never
// shown. Yields null when nothing matches.
QPushButton *buttonOf(QWidget *w, const QString &caption)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == caption && b->isVisibleTo(w))
            return b;
    return nullptr;
}

// Yields null when no such line edit exists; wizardRestoresEmbedded relies on that to prove a
// field is absent.
QLineEdit *edit(QWidget *w, const char *name)
{
    return w->findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Collects the texts of hidden labels too, since findChildren() searches the whole tree without
// regard to visibility.
QStringList labels(QWidget *w)
{
    QStringList l;
    for (QLabel *label : w->findChildren<QLabel *>())
        l << label->text();
    return l;
}

// Puts the texts in exactly as given, so a test can pass blanks and see how the window treats
// them. The database name goes in as edit text because it need not be an entry of the combo box
// list.
void setFields(TfrmDbConnect &w, const QString &server, const QString &db, const QString &user, const QString &pwd)
{
    edit(&w, "dbSvrName")->setText(server);
    w.findChild<QComboBox *>("dbDbName")->setEditText(db);
    edit(&w, "dbUser")->setText(user);
    edit(&w, "dbPwd")->setText(pwd);
}

// Focus checks need this, because QApplication::focusWidget() is null while no window of the
// application is active. A failing QVERIFY leaves only this helper; the calling test is marked
// failed but runs on.
void showActive(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// A consistent copy of the open embedded database, as the parameter backup makes.
bool copyDatabase(Database &db, const QString &target)
{
    QSqlQuery q(db.connection());
    // addBindValue() returns nothing, so the comma operator lets it sit inside the condition and
    // hands on the result of exec(). SQLite refuses VACUUM INTO when the target already exists
    // with content, so target must be a new file.
    return q.prepare(QStringLiteral("VACUUM INTO ?")) && (q.addBindValue(target), q.exec());
}

// Walks the wizard forward to page (arriving on the progress page restores
// and moves on by itself).
void walkTo(TfrmDBRestoreWizard &w, int page)
{
    while (w.page() < page) {
        // If next() is refused, the page does not grow; the check then ends the loop, which would
        // otherwise never finish.
        const int before = w.page();
        w.next();
        QVERIFY2(w.page() > before, qPrintable(QStringLiteral("stuck on page %1").arg(before)));
    }
}
} // namespace

class TestDbWindows : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Runs before each data row as well, so a row that failed halfway cannot leave its
        // connection open for the next one.
        Clock::setOverride([] { return kNow; });
        Database::shared().close();
    }
    void cleanup() { Clock::setOverride({}); }

    void connectionWindowShowsSettings()
    {
        TempDb t;
        Database::shared().close();
        Settings s;
        s.setDbServerName(QStringLiteral("db.hotel:5433"));
        s.setDbDataBaseName(QStringLiteral("front"));
        s.setDbUser(QStringLiteral("desk"));
        s.setDbPassword(QStringLiteral("pw"));
        TfrmDbConnect w;
        QCOMPARE(w.windowTitle(), QStringLiteral("连接服务器"));
        QCOMPARE(edit(&w, "dbSvrName")->text(), QStringLiteral("db.hotel:5433"));
        QCOMPARE(w.findChild<QComboBox *>("dbDbName")->currentText(), QStringLiteral("front"));
        QVERIFY(w.findChild<QComboBox *>("dbDbName")->isEditable());
        QCOMPARE(edit(&w, "dbUser")->text(), QStringLiteral("desk"));
        QCOMPARE(edit(&w, "dbPwd")->text(), QStringLiteral("pw"));
        QCOMPARE(edit(&w, "dbPwd")->echoMode(), QLineEdit::Password);
        const QStringList shown = labels(&w);
        // contains() on a string list compares whole entries, so each label must match completely,
        // including the blanks between its characters.
        for (const char *text : { "服 务 器 连 接 配 置", "服 务 器 名 称", "数 据 库 名 称", "登 录 用 户 名", "登  录  密  码" })
            QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
        auto *note = w.findChild<QLabel *>("lblNote");
        QCOMPARE(note->text(), QStringLiteral("【创建数据库】-->通过执行SQL脚本创建新数据库\n\n"
                                              "【还原数据库】-->通过还原已备份的数据文件创建或覆盖原数据库\n\n"
                                              "注：创建和还原数据库仅限本机使用！"));
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(Qt::red));
        for (const char *caption : { "创建数据库", "还原数据库", "连 接", "取 消" })
            QVERIFY2(buttonOf(&w, QString::fromUtf8(caption)), caption);
        // Only the start is compared, which leaves whatever follows the minutes free to change.
        QVERIFY(w.findChild<QLabel *>("lblClock")->text().startsWith(QLatin1String("2024-05-01 09:30")));
    }

    void windowsFitTheScreen()
    {
        TempDb t;
        TfrmDbConnect connect;
        TfrmDBRestoreWizard wizard;
        // The casts give both list entries one type; without them the braced list could not be
        // deduced from two different window classes. The size hint is held to 700 in height,
        // tighter than the 768 allowed for the shown window.
        for (QWidget *w : { static_cast<QWidget *>(&connect), static_cast<QWidget *>(&wizard) }) {
            w->show();
            QVERIFY(w->width() <= 1024 && w->height() <= 768);
            QVERIFY(w->sizeHint().width() <= 1024 && w->sizeHint().height() <= 700);
        }
    }

    // Crosses two buttons with three field states, giving six rows: connecting and creating must
    // apply the same checks in the same order.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("focus");
        for (const QString &button : { QStringLiteral("连 接"), QStringLiteral("创建数据库") }) {
            const QByteArray b = button.toUtf8();
            // Database and user are both missing here, yet one warning is expected, so the
            // database check has to come first and stop the rest.
            QTest::newRow((b + ": both empty, only the database is named").constData())
                << button << "" << "" << "warning:【数据库名称】不能为空！" << "dbDbName";
            QTest::newRow((b + ": blank database").constData()) << button << "   " << "sa" << "warning:【数据库名称】不能为空！"
                                                  << "dbDbName";
            QTest::newRow((b + ": blank user").constData()) << button << "pbx" << "  " << "warning:【登录用户名】不能为空！"
                                              << "dbUser";
        }
    }
    void fieldChecks()
    {
        QFETCH(QString, button);
        QFETCH(QString, db);
        QFETCH(QString, user);
        QFETCH(QString, warning);
        QFETCH(QString, focus);
        TempDb t;
        // With the shared database closed first, the isOpen() check at the end can only report a
        // connection made by the click.
        Database::shared().close();
        TfrmDbConnect w;
        showActive(w);
        setFields(w, QString(), db, user, QString());
        // The focus starts on a field that no row expects, so finding it on the target proves that
        // the window moved it.
        edit(&w, "dbPwd")->setFocus();
        MsgRecorder msgs;
        buttonOf(&w, button)->click();
        // Comparing the whole list also demands that exactly one message appeared. Entries have
        // the form kind, colon, text.
        QCOMPARE(msgs.shown, QStringList { warning });
        QWidget *target = w.findChild<QWidget *>(focus);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(target && focused);
        // An editable combo box contains its own line edit, so the focus may be on that child
        // instead of on the box itself.
        QVERIFY(focused == target || target->isAncestorOf(focused));
        QVERIFY(!Database::shared().isOpen());
        QVERIFY(w.isVisible());
    }

    // Enter in the password only moves to "连 接"; Enter there connects.
    void enterInPassword()
    {
        TempDb t;
        Database::shared().close();
        TfrmDbConnect w;
        showActive(w);
        setFields(w, QString(), QStringLiteral("switch.mdb"), QStringLiteral("sa"), QStringLiteral("x"));
        QLineEdit *pwd = edit(&w, "dbPwd");
        pwd->setFocus();
        MsgRecorder msgs;
        QTest::keyClick(pwd, Qt::Key_Return);
        // The focus may move only once events are processed, so this polls until it matches or
        // times out.
        QTRY_COMPARE(QApplication::focusWidget(), buttonOf(&w, QStringLiteral("连 接")));
        QVERIFY(!Database::shared().isOpen());
        QVERIFY(w.isVisible());
        // The key goes to whatever holds the focus, which the line above has just shown to be the
        // connect button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(Database::shared().isOpen());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(msgs.shown.isEmpty());
    }

    // The values "pg" and "*" are placeholders that connectOutcomes() replaces: the first by the
    // test server's host and port, the second by a freshly created scratch database. An empty
    // server means the embedded database.
    void connectOutcomes_data()
    {
        QTest::addColumn<QString>("server"); // "pg": the test server
        QTest::addColumn<QString>("db");
        QTest::addColumn<bool>("connected");
        QTest::newRow("embedded") << "" << "switch.mdb" << true;
        QTest::newRow("nobody listens") << "127.0.0.1:1" << "pbx" << false;
        QTest::newRow("name that is no identifier") << "127.0.0.1:1" << "pbx; drop" << false;
        QTest::newRow("server") << "pg" << "*" << true;
        QTest::newRow("server, no such database") << "pg" << "pbx_no_such_db" << false;
    }
    void connectOutcomes()
    {
        QFETCH(QString, server);
        QFETCH(QString, db);
        QFETCH(bool, connected);
        TempDb t;
        Database::shared().close();
        QString password = QStringLiteral("x");
        QString user = QStringLiteral("sa");
        QString scratch;
        if (server == QLatin1String("pg")) {
            PBX_REQUIRE_PG();
            const DbConfig cfg = pgTestConfig(QString());
            server = QStringLiteral("%1:%2").arg(cfg.host).arg(cfg.port);
            user = cfg.user;
            password = cfg.password;
            // scratch stays empty in all other rows, and its being filled is what later triggers
            // the configuration checks and the drop.
            if (db == QLatin1String("*"))
                db = scratch = createScratchDatabase(QStringLiteral("pbx_window"));
        }
        TfrmDbConnect w;
        // The blanks around the server must be trimmed by the window: the expected texts below use
        // the server name without them.
        setFields(w, QStringLiteral(" ") + server + QStringLiteral(" "), db, user, password);
        MsgRecorder msgs;
        QCOMPARE(w.connectDatabase(), connected);
        QCOMPARE(Database::shared().isOpen(), connected);
        // A result of 0 is what a dialog holds before it is finished, so a failed attempt must not
        // have accepted it.
        QCOMPARE(w.result(), connected ? int(QDialog::Accepted) : 0);
        if (!connected) {
            // The reason stands under the message: where it went and why.
            QCOMPARE(msgs.shown.size(), 1);
            const QString head = QStringLiteral("error:数据库连接失败！\n") + server + QLatin1Char('/') + db.section(' ', 0, 0);
            QVERIFY2(msgs.shown[0].startsWith(head), qPrintable(msgs.shown[0]));
            // More than four characters must follow the server and database, so a bare message
            // without a reason fails.
            QVERIFY(msgs.shown[0].size() > head.size() + 4);
            // section() from index 1 drops the headline, so lastFailure() has to equal the rest of
            // the message, starting at the server name.
            QCOMPARE(w.lastFailure(), msgs.shown[0].section('\n', 1));
            QFile log(t.file(QStringLiteral("ErrorLog/2024-05-01.txt")));
            QVERIFY(log.open(QIODevice::ReadOnly) && log.size() > 0);
        } else {
            QVERIFY(msgs.shown.isEmpty());
        }
        if (!scratch.isEmpty()) {
            // The connection start-up goes on with is the one typed in.
            const DbConfig used = Database::shared().config();
            QCOMPARE(used.serverName(), server);
            QCOMPARE(used.database, db);
            QCOMPARE(used.user, user);
            QCOMPARE(used.password, password);
            // PostgreSQL will not drop a database that still has sessions, so the connection has
            // to go before the scratch database does.
            Database::shared().close();
            dropScratchDatabase(scratch);
        }
        Database::shared().close();
    }

    void createOnTheEmbeddedDatabase()
    {
        TempDb t;
        Database::shared().close();
        TfrmDbConnect w;
        setFields(w, QString(), QStringLiteral("switch.mdb"), QStringLiteral("sa"), QString());
        MsgRecorder msgs;
        buttonOf(&w, QStringLiteral("创建数据库"))->click();
        QCOMPARE(msgs.shown, QStringList { QStringLiteral("info:本机内置数据库在连接时自动创建，无需执行脚本！") });
        // Checks that the window is usable after the refusal and not left disabled.
        QVERIFY(w.isEnabled());
    }

    void wizardButtons()
    {
        TempDb t;
        TfrmDBRestoreWizard w;
        // It says what it restores here: nothing of SQL Server.
        QCOMPARE(w.windowTitle(), QStringLiteral("数据库还原向导"));
        QVERIFY(labels(&w).contains(QStringLiteral("欢迎使用数据库还原向导")));
        const QString notes = w.findChild<QPlainTextEdit *>("Memo1")->toPlainText();
        QVERIFY(!notes.contains(QStringLiteral("SQL SERVER"), Qt::CaseInsensitive));
        QVERIFY(notes.contains(QStringLiteral("PostgreSQL")) && notes.contains(QStringLiteral("switch.mdb")));
        for (const QString &l : labels(&w))
            QVERIFY2(!l.contains(QStringLiteral("SqlServer")) && !l.contains(QStringLiteral("SQL Server")), qPrintable(l));
        QCOMPARE(edit(&w, "NewDbName")->text(), QStringLiteral("DBNorvane"));
        QCOMPARE(edit(&w, "UserID")->text(), QStringLiteral("sa"));
        QCOMPARE(edit(&w, "UserPass")->echoMode(), QLineEdit::Password);
        // No switchbak.mdb was put in the folder here, so the suggestion is nvdb.bak;
        // wizardRestoresEmbedded creates that file first and is offered it instead.
        QCOMPARE(edit(&w, "FilePath")->text(), t.file(QStringLiteral("nvdb.bak")));
        QVERIFY(edit(&w, "FilePath")->isReadOnly());
        auto *back = w.findChild<QPushButton *>("btnBack");
        auto *next = w.findChild<QPushButton *>("btnNext");
        auto *cancel = w.findChild<QPushButton *>("btnCancel");
        QCOMPARE(w.page(), 0);
        QVERIFY(!back->isEnabled() && next->isEnabled() && cancel->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("下一步"));
        w.next();
        QCOMPARE(w.page(), 1);
        QVERIFY(back->isEnabled());
        w.back();
        QCOMPARE(w.page(), 0);
        QVERIFY(!back->isEnabled());
    }

    void wizardChecks_data()
    {
        // stopsOn is the page the wizard must still be on after the message, so each row fixes
        // both the text and the step that raises it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("stopsOn");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "  " << "" << "sa" << 2 << "warning:【新数据库名称】不能为空！";
        // "2024" also breaks the rule against a leading digit in the next row's message. Expecting
        // the digits-only text means that this check has to run first.
        QTest::newRow("digits only") << "2024" << "" << "sa" << 2 << "warning:【新数据库名称】不能为纯数字，请核实后重新填写！";
        QTest::newRow("no plain identifier") << "db-2024" << "" << "sa" << 2
                                             << "warning:【新数据库名称】只能由英文字母、数字和下划线组成，且不能以数字开头！";
        // A valid name and user with an empty server get past pages 2 and 3 and stop on 5 for want
        // of a backup file. The %1 stands for its path, known only once the TempDb exists.
        QTest::newRow("letters and digits pass") << "db2024" << "" << "sa" << 5 << "error:文件【%1】不存在，请核实！";
        QTest::newRow("empty user") << "db2024" << "" << " " << 3 << "warning:【登录用户】不能为空！";
        QTest::newRow("server refuses the login")
            << "db2024" << "127.0.0.1:1" << "sa" << 3 << "error:服务器连接失败！,请检查登录用户和登录密码是否填写错误！";
    }
    void wizardChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(int, stopsOn);
        QFETCH(QString, message);
        TempDb t;
        TfrmDBRestoreWizard w;
        edit(&w, "NewDbName")->setText(name);
        edit(&w, "ServerIP")->setText(server);
        edit(&w, "UserID")->setText(user);
        MsgRecorder msgs;
        // Stops at the first message. The bound of seven calls ends the loop if none ever comes,
        // and the comparison below then fails on an empty list.
        for (int i = 0; i < 7 && msgs.shown.isEmpty(); ++i)
            w.next();
        if (message.contains(QLatin1String("%1")))
            message = message.arg(t.file(QStringLiteral("nvdb.bak")));
        QCOMPARE(msgs.shown, QStringList { message });
        QCOMPARE(w.page(), stopsOn);
    }

    void wizardCancel()
    {
        TempDb t;
        TfrmDBRestoreWizard w;
        w.show();
        MsgRecorder msgs;
        w.findChild<QPushButton *>("btnCancel")->click();
        // No answer has been set on the recorder yet, and the window must stay open; only the
        // explicit Yes below may close it.
        QCOMPARE(msgs.shown, QStringList { QStringLiteral("noyes:确定退出数据库还原向导吗？") });
        QCOMPARE(msgs.captions, QStringList { applicationTitle() });
        QVERIFY(w.isVisible());
        msgs.answer = [](const QString &) { return MsgResult::Yes; };
        w.findChild<QPushButton *>("btnCancel")->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    // The embedded database restored from the parameter backup, start to end.
    void wizardRestoresEmbedded()
    {
        TempDb t;
        QVERIFY(t.opened);
        // The marker row is copied into the backup and then deleted from the live database, so the
        // count of 1 at the end can only come from the restored file.
        QVERIFY(t.db().exec(QStringLiteral("INSERT INTO info (\"name\", dh) VALUES ('marker', '1')")));
        QVERIFY(copyDatabase(t.db(), t.file(QStringLiteral("switchbak.mdb"))));
        QVERIFY(t.db().exec(QStringLiteral("DELETE FROM info")));

        TfrmDBRestoreWizard w;
        // The backup has to exist before the wizard is built, because the suggested path is read
        // right after construction.
        QCOMPARE(edit(&w, "FilePath")->text(), t.file(QStringLiteral("switchbak.mdb")));
        MsgRecorder msgs;
        msgs.answer = [](const QString &) { return MsgResult::Yes; };
        walkTo(w, TfrmDBRestoreWizard::BackupFile);
        // The data-folder step says where the file is instead of asking.
        QVERIFY(!edit(&w, "DataPath"));
        QVERIFY(w.findChild<QLabel *>("lblDataPlace")->text().contains(t.file(QStringLiteral("switch.mdb"))));
        // The restore step asks first, then stays with its log in view.
        w.next();
        QCOMPARE(w.page(), int(TfrmDBRestoreWizard::Progress));
        // Exactly one entry means that the confirmation was asked and no error followed it.
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown.first().startsWith(QStringLiteral("noyes:将用 ")));
        const QString log = w.findChild<QPlainTextEdit *>("MemoProgress")->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("数据库已经成功还原！")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("原数据库文件已另存为：")));
        // The restore has already succeeded, so this step only moves on; after a failure the same
        // call would restore again, as wizardRestoreFailureStays shows.
        w.next();
        QCOMPARE(w.page(), int(TfrmDBRestoreWizard::Finished));
        auto *next = w.findChild<QPushButton *>("btnNext");
        QCOMPARE(next->text(), QStringLiteral("完  成"));
        // The wizard is never shown in this test, so isVisible() would be false for any button;
        // isVisibleTo() tells whether this one was really hidden.
        QVERIFY(!w.findChild<QPushButton *>("btnBack")->isVisibleTo(&w));
        QVERIFY(!w.findChild<QPushButton *>("btnCancel")->isVisibleTo(&w));
        next->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM info WHERE \"name\" = 'marker'")).toInt(), 1);
    }

    // A failed restore says why and stays; "下一步" tries again, it never
    // skips to the success page.
    void wizardRestoreFailureStays()
    {
        TempDb t;
        QFile bak(t.file(QStringLiteral("nvdb.bak")));
        // The length must be passed because the literal holds zero bytes; without it, write()
        // would stop after the four letters. The wizard has to recognise this content as a SQL
        // Server backup.
        QVERIFY(bak.open(QIODevice::WriteOnly) && bak.write("TAPE\0\0\0\0", 8) == 8);
        // Closing flushes the bytes to disk before the wizard opens the file.
        bak.close();
        TfrmDBRestoreWizard w;
        MsgRecorder msgs;
        walkTo(w, TfrmDBRestoreWizard::BackupFile);
        w.next();
        const QString failed = QStringLiteral("error:还原失败，错误提示：") + RestoreText::SqlServerBackup;
        // The list holds no question, so the file must be rejected before the user is asked to
        // confirm overwriting anything.
        QCOMPARE(msgs.shown, QStringList { failed });
        QCOMPARE(w.page(), int(TfrmDBRestoreWizard::Progress));
        QVERIFY(w.isEnabled());
        w.next();
        // A second copy of the same error shows that the restore was really attempted again.
        QCOMPARE(msgs.shown, (QStringList { failed, failed }));
        QCOMPARE(w.page(), int(TfrmDBRestoreWizard::Progress));
        w.back();
        QCOMPARE(w.page(), int(TfrmDBRestoreWizard::BackupFile));
    }

    // Long database work runs off the window's thread: the windows keep
    // answering, and the progress window's "取消" reaches the work.
    void progressWindowCancelsTheWork()
    {
        std::atomic_bool sawCancel { false };
        // A plain bool is enough as long as the runner returns only after the work has ended,
        // since it is written by the work and read after that.
        bool otherThread = false;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        // These ticks fire only while this thread's event loop runs. About 15 fit into the 300 ms
        // before the cancel click, so asking for 5 leaves room on a slow machine.
        tick.start(20);
        // Must be queued before the runner is called, because that call blocks; the timer then
        // fires inside the event loop of the modal progress window. A failing QVERIFY leaves only
        // the lambda, so the work itself needs its own time limit.
        QTimer::singleShot(300, [] {
            auto *progress = qobject_cast<TfrmPrograss *>(QApplication::activeModalWidget());
            QVERIFY(progress);
            auto *cancel = progress->findChild<QPushButton *>("btnCancel");
            QVERIFY(cancel && cancel->isVisible());
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            cancel->click();
        });
        const Qt::HANDLE main = QThread::currentThreadId();
        QElapsedTimer clock;
        clock.start();
        progressRunner(nullptr)([&](const std::atomic_bool *cancel) {
            otherThread = QThread::currentThreadId() != main;
            // Without a cancel the work gives up after 20 seconds, so the test fails instead of
            // hanging. A cancel that arrives must also bring the whole run in under the 10 seconds
            // checked below.
            while (!cancel->load() && clock.elapsed() < 20000)
                QThread::msleep(10);
            sawCancel = cancel->load();
        });
        QVERIFY(sawCancel.load());
        QVERIFY(otherThread);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks))); // the event loop went on meanwhile
        QVERIFY(clock.elapsed() < 10000);
    }

    // "还原数据库": a finished wizard's values go into the fields, trimmed,
    // and the window connects with them.
    void restoreThenConnect()
    {
        TempDb t;
        Database::shared().close();
        TfrmDbConnect w;
        setFields(w, QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"));
        // Queued first because restoreDatabase() blocks in the modal wizard; the timer fires once
        // that wizard runs its event loop.
        QTimer::singleShot(0, [] {
            auto *wizard = qobject_cast<TfrmDBRestoreWizard *>(QApplication::activeModalWidget());
            QVERIFY(wizard);
            // It starts from what the connection window holds.
            QCOMPARE(edit(wizard, "ServerIP")->text(), QStringLiteral("old"));
            QCOMPARE(edit(wizard, "NewDbName")->text(), QStringLiteral("old"));
            QCOMPARE(edit(wizard, "UserID")->text(), QStringLiteral("old"));
            QCOMPARE(edit(wizard, "UserPass")->text(), QStringLiteral("old"));
            // Two blanks must trim to an empty server, which selects the embedded database and
            // lets the window connect without a PostgreSQL server.
            edit(wizard, "ServerIP")->setText(QStringLiteral("  "));
            edit(wizard, "NewDbName")->setText(QStringLiteral(" DBNorvane "));
            edit(wizard, "UserID")->setText(QStringLiteral(" sa "));
            edit(wizard, "UserPass")->setText(QStringLiteral(" pw "));
            // Accepts the dialog directly, so no restore runs and only the handover of the values
            // is tested.
            wizard->accept();
        });
        MsgRecorder msgs;
        w.restoreDatabase();
        QCOMPARE(edit(&w, "dbSvrName")->text(), QString());
        QCOMPARE(w.findChild<QComboBox *>("dbDbName")->currentText(), QStringLiteral("DBNorvane"));
        QCOMPARE(edit(&w, "dbUser")->text(), QStringLiteral("sa"));
        // The password is the exception to the trimming: its blanks are kept, as they can be part
        // of it.
        QCOMPARE(edit(&w, "dbPwd")->text(), QStringLiteral(" pw "));
        QVERIFY(Database::shared().isOpen());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        Database::shared().close();
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because a Q_OBJECT class defined in a source file needs its meta-object code in the same
// translation unit.
QTEST_MAIN(TestDbWindows)
#include "test_dbwindows.moc"
