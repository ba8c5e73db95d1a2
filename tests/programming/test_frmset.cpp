/*
 * Checks what one run of the window's apply() does in four places: the commands handed to the send
 * callback, the trk table, the saved ring extensions and the messages shown. World supplies a
 * temporary database, a board of 256 numbers and a list that collects the commands. Ring
 * extensions are saved before open(), because the window takes its first texts from the settings;
 * fill() and apply() follow. Expected commands are whole hex frames, so a change in order, padding
 * or digit coding fails a row.
 */
#include "core/settings.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/ui/frmset.h"

#include "db/tempdb.h"
#include "programmingfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace pbx;

// The trunk batch window filled as an operator would, then "设定".
class TestFrmSet : public QObject {
    Q_OBJECT
private:
    // The window is declared last and so destroyed first, before the database, board and list it
    // was built on.
    struct World {
        World()
        {
            QVERIFY(t.opened);
            QStringList numbers;
            for (int port = 1; port <= 256; ++port)
                numbers << QString::number(8000 + port);
            // Port n has the number 8000+n, except port 5: its 8005 gives way to 801, a short
            // number that needs padding in a command.
            numbers[4] = QStringLiteral("801");
            board.setExtensionLists(numbers, {});
            // There is no where clause, so each trunk starts with these values, and refused rows
            // expect to find them unchanged. The column on is quoted because it is an SQL keyword.
            QVERIFY(t.db().exec(QStringLiteral("update trk set zx1='8001', fahaotype='17909', \"on\"='关'")));
        }
        // Opens the window with the settings file as it is now.
        void open()
        {
            window = std::make_unique<TfrmSet>(
                t.db(), [this](const QString& hex) { sent << hex; }, board, [this] { ++reloads; });
        }
        // "name=value;..." for combo boxes and edits; "name" alone ticks the box.
        void fill(const QString& fields)
        {
            // The value is all that follows the first '='. An empty string gives no fields, so the
            // untouched row changes no widget here.
            for (const QString& field : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString name = field.section(QLatin1Char('='), 0, 0);
                const QString value = field.section(QLatin1Char('='), 1);
                // What is neither combo box nor edit is taken for a check box, so each name must
                // exist in the window: findChild returns null for an unknown one. A combo box that
                // is not editable ignores a text that is not among its items.
                if (auto* combo = window->findChild<QComboBox*>(name))
                    combo->setCurrentText(value);
                else if (auto* edit = window->findChild<QLineEdit*>(name))
                    edit->setText(value);
                else
                    window->findChild<QCheckBox*>(name)->setChecked(true);
            }
        }
        QString column(const QString& name, int part)
        {
            // A column name cannot be bound as a parameter the way part is, so it goes into the
            // statement text through name().
            return scalarOf(
                QStringLiteral("select %1 from trk where part=?").arg(t.db().name(name)), { part })
                .toString();
        }
        TempDb t;
        Operator op;
        Board board;
        QStringList sent;
        int reloads = 0;
        std::unique_ptr<TfrmSet> window;
    };

private slots:
    void apply_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("commands"); // ';' between them
        QTest::addColumn<QString>("columns"); // column=value of trunks 1 and 32 afterwards
        QTest::addColumn<QString>("message");

        const QString sent = "info:" + TfrmSet::SentText;
        // Ring extension 2 opened as 8003 and was emptied: cleared; ring
        // extension 1 opened empty and stayed so: nothing sent for it.
        const QString rings = "EE230B160CEB";
        QTest::newRow("untouched: the emptied ring extension only")
            << "" << rings << "zx1=8001;fahaotype=17909;on=关" << sent;
        // Switching on takes four commands, 41, 42, 48 and 49, each with the digits 1 to 8;
        // switching off takes the single command 40.
        QTest::newRow("all on") << "cbb2=开"
                                << "EE230B41123456780CEB;EE230B42123456780CEB;EE230B48123456780CEB;"
                                   "EE230B49123456780CEB;"
                + rings << "on=开"
                                << sent;
        QTest::newRow("all off") << "cbb2=关"
                                 << "EE230B400CEB;" + rings << "on=关" << sent;
        QTest::newRow("manual duty") << "RzComboBox1=人工值班"
                                     << "EE230B110CEB;" + rings << "hurutype=人工值班" << sent;
        // The group digit is followed by a filler 0, so group 0 gives 00 and group 6 gives 60.
        // Unlike in extension numbers, 0 does not become A.
        QTest::newRow("group 0 as such") << "cbb1=0"
                                         << "EE230B38000CEB;" + rings << "specgroup=0" << sent;
        QTest::newRow("group 6") << "cbb1=6"
                                 << "EE230B38600CEB;" + rings << "specgroup=6" << sent;
        QTest::newRow("IP cleared") << "RzComboBox2=清除"
                                    << "EE230B450CEB;" + rings << "fahaotype=0" << sent;
        // An odd number of digits is filled up with a 0 to whole bytes: 17951 goes out as 179510,
        // while the four digits of 0123 need no filler.
        QTest::newRow("IP 5 digits") << "RzComboBox2=17951"
                                     << "EE230B451795100CEB;" + rings << "fahaotype=17951" << sent;
        QTest::newRow("IP leading 0 kept") << "RzComboBox2=0123"
                                           << "EE230B4501230CEB;" + rings << "fahaotype=0123" << sent;
        QTest::newRow("lines cancelled") << "RzCheckBox1"
                                         << "EE230B340CEB;" + rings << "zx1=0" << sent;
        // In extension numbers 0 is written as A before the filler is added: 801 gives 8A1 and
        // then 8A10, 8012 gives 8A12. RzEdit11 is filled again here, so the bare clearing command
        // 16 is not expected.
        QTest::newRow("ring extensions") << "RzEdit10=801;RzEdit11=8012"
                                         << "EE230B158A100CEB;EE230B168A120CEB"
                                         << "on=关" << sent;
        QTest::newRow("everything, in order")
            << "RzCheckBox1;RzComboBox2=17951;cbb2=关;RzComboBox1=电脑值班;cbb1=3;RzEdit10=8002"
            << "EE230B340CEB;EE230B451795100CEB;EE230B400CEB;EE230B1A0CEB;EE230B38300CEB;EE230B158AA20CEB;"
               "EE230B160CEB"
            << "zx1=0;fahaotype=17951;on=关;hurutype=电脑值班;specgroup=3" << sent;
        // A bad field refuses the whole batch: nothing sent, nothing stored.
        QTest::newRow("IP with a letter") << "cbb2=开;RzComboBox2=17a"
                                          << ""
                                          << "on=关;fahaotype=17909"
                                          << "warning:对不起，只能是1到6位数";
        QTest::newRow("IP as SQL") << "RzComboBox2=1 or 1"
                                   << ""
                                   << "fahaotype=17909"
                                   << "warning:对不起，只能是1到6位数";
        // Cancelling the lines is valid by itself, so zx1 still being 8001 shows that the ring
        // extensions are checked before the first write.
        QTest::newRow("unknown ring extension") << "RzCheckBox1;RzEdit11=8888"
                                                << ""
                                                << "zx1=8001"
                                                << "warning:对不起,没有此分机号";
        QTest::newRow("ring extension not a number") << "cbb1=2;RzEdit10=80a"
                                                     << ""
                                                     << "specgroup=0"
                                                     << "warning:对不起,没有此分机号";
    }
    void apply()
    {
        QFETCH(QString, fields);
        QFETCH(QString, commands);
        QFETCH(QString, columns);
        QFETCH(QString, message);
        World w;
        // This must come before open(): an emptied edit is only sent as cleared when the window
        // opened with a number in it.
        Settings().setRingExtension(2, QStringLiteral("8003"));
        w.open();
        QCOMPARE(w.window->findChild<QLineEdit*>("RzEdit11")->text(), QStringLiteral("8003"));
        w.window->findChild<QLineEdit*>("RzEdit11")->clear();
        w.fill(fields);
        w.window->apply();
        QCOMPARE(w.sent.join(QLatin1Char(';')), commands);
        for (const QString& c : columns.split(QLatin1Char(';')))
            for (const int part : { 1, 32 })
                QCOMPARE(w.column(c.section(QLatin1Char('='), 0, 0), part), c.section(QLatin1Char('='), 1));
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), message);
        const bool done = message.startsWith(QLatin1String("info:"));
        QCOMPARE(w.reloads, done ? 1 : 0);
        // The ring extensions are kept only when the batch went out.
        const TrunkBatchFields f = w.window->fields();
        // After a success the settings equal what the window holds. After a refusal they are as
        // before the batch: nothing for 1 and 8003 for 2.
        QCOMPARE(Settings().ringExtension(1), done ? f.ringExtension1 : QString());
        QCOMPARE(Settings().ringExtension(2), done ? f.ringExtension2 : QStringLiteral("8003"));
    }

    // With the link down "设定" sends nothing, writes nothing and never says
    // the data went to the exchange.
    void linkDownSendsNothing()
    {
        World w;
        w.open();
        w.window->setLinkReady([] { return false; });
        // Both values are valid, so only the link check can hold the batch back.
        w.fill(QStringLiteral("cbb1=4;RzComboBox2=1795"));
        w.window->apply();
        QVERIFY(w.sent.isEmpty());
        QCOMPARE(w.column(QStringLiteral("fahaotype"), 1), QStringLiteral("17909"));
        QCOMPARE(w.op.shown, QStringList { QStringLiteral("warning:") + AckWait::LinkDownText });
        QCOMPARE(w.reloads, 0);
    }

    void opensWithTheSavedRingExtensions()
    {
        World w;
        Settings().setRingExtension(1, QStringLiteral("801"));
        w.open();
        QCOMPARE(w.window->windowTitle(), QStringLiteral("外线参数批量设置"));
        QCOMPARE(w.window->findChild<QLineEdit*>("RzEdit10")->text(), QStringLiteral("801"));
        QCOMPARE(w.window->findChild<QLineEdit*>("RzEdit11")->text(), QString());
        for (const char* name : { "cbb2", "RzComboBox1", "cbb1", "RzComboBox2" })
            QCOMPARE(w.window->findChild<QComboBox*>(name)->currentText(), QString());
        QVERIFY(!w.window->findChild<QCheckBox*>("RzCheckBox1")->isChecked());
        w.window->apply();
        // The extension the settings hold goes out again; the one nothing is
        // known of is not cleared.
        QCOMPARE(w.sent, QStringList({ "EE230B158A100CEB" }));
    }

    // Only the group touched, nothing saved for the ring extensions: the
    // exchange's ring extensions are left alone.
    void groupAloneLeavesTheRingExtensions()
    {
        // Both ring edits open empty and stay so, hence no command 15 or 16 follows the group,
        // unlike in apply(), where 8003 was removed.
        World w;
        w.open();
        w.fill(QStringLiteral("cbb1=4"));
        w.window->apply();
        QCOMPARE(w.sent, QStringList({ "EE230B38400CEB" }));
        QCOMPARE(w.op.shown, QStringList({ "info:" + TfrmSet::SentText }));
    }
};

// QTEST_MAIN creates a QApplication, which the window's widgets need.
QTEST_MAIN(TestFrmSet)
#include "test_frmset.moc"
