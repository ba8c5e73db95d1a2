/*
 * Runs the batch window against a temporary database, with a list recording the commands it sends
 * and scripted answers in place of an operator. Each data row builds its own World, fills fields
 * by widget name, calls apply() and compares what was sent, stored and shown. The first table
 * covers batches accepted or refused without a question. The second covers clearing and restoring
 * extension numbers, where the window asks first and a No must leave the checked values alone.
 */
#include "monitor/board.h"
#include "programming/ui/frmbatchset.h"

#include "db/tempdb.h"
#include "programmingfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

using namespace pbx;

// The batch window filled as an operator would, then "设定".
class TestBatchSet : public QObject {
    Q_OBJECT
private:
    // Members are built in declaration order, so the window comes last: it is given the database
    // and the board, and its callbacks write to sent and reloads. It is also destroyed first,
    // while those still exist.
    struct World {
        World()
            : window(
                t.db(), [this](const QString& hex) { sent << hex; }, &board, [this] { ++reloads; })
        {
            QVERIFY(t.opened);
            // Starting values that differ from what a cancel writes. A row expecting 0 afterwards
            // then proves that apply() stored something.
            QVERIFY(t.db().exec(QStringLiteral("update yonghu set limitmoney=50, \"yue\"=3, \"on\"=-1")));
        }
        // "name=value;..." for combo boxes, "name" alone ticks a check box.
        void fill(const QString& fields)
        {
            for (const QString& field : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString name = field.section(QLatin1Char('='), 0, 0);
                // Combo boxes are looked up first and get their text as if typed, so a row can
                // enter values such as 12 or x. Any other name must be a check box of the window,
                // because the result is used directly.
                if (auto* combo = window.findChild<QComboBox*>(name))
                    combo->setEditText(field.section(QLatin1Char('='), 1));
                else
                    window.findChild<QCheckBox*>(name)->setChecked(true);
            }
        }
        QString column(const QString& name, int part = 9)
        {
            return scalarOf(
                QStringLiteral("select %1 from yonghu where part=?").arg(t.db().name(name)), { part })
                .toString();
        }
        TempDb t;
        Operator op;
        Board board;
        QStringList sent;
        int reloads = 0;
        TfrmBatchSet window;
    };

private slots:
    // Commands are joined with ';' in the order they were sent, and an empty text means that
    // nothing may go out. Rows with an info: message are accepted batches, those with warning:
    // refused ones.
    void apply_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("columns"); // column=value of part 9 afterwards
        QTest::addColumn<QString>("message");

        const QString sent = "info:" + TfrmBatchSet::SentText;
        QTest::newRow("untouched: nothing sent, deposits kept") << ""
                                                                << ""
                                                                << "limitmoney=50;wxfz=0" << sent;
        // A deposit changes the database alone: 取消 stores 0 over the starting 50 and no command
        // goes out.
        QTest::newRow("deposit cancelled") << "cbb2=取消"
                                           << ""
                                           << "limitmoney=0" << sent;
        QTest::newRow("deposit amount") << "cbb2=200.5"
                                        << ""
                                        << "limitmoney=200.5" << sent;
        QTest::newRow("group 5") << "RzComboBox6=5"
                                 << "EE230B37500CEB"
                                 << "wxfz=5" << sent;
        // The digit 0 is sent as A, so group 0 gives 37 A0 where group 5 gives 37 50; the column
        // still holds 0.
        QTest::newRow("group 0") << "RzComboBox6=0"
                                 << "EE230B37A00CEB"
                                 << "wxfz=0" << sent;
        // The limit goes out as two digits, 7 as 07. Cancelling sends the same command without
        // digits and stores 0.
        QTest::newRow("talk 7") << "cbb1=7"
                                << "EE230B83070CEB"
                                << "huchushixian=7" << sent;
        QTest::newRow("talk cancelled") << "cbb1=取消"
                                        << "EE230B830CEB"
                                        << "huchushixian=0" << sent;
        // Typing 0 is not a cancel: no command goes out, yet the batch is accepted with the usual
        // message.
        QTest::newRow("talk 0 does nothing") << "cbb1=0"
                                             << ""
                                             << "huchushixian=0" << sent;
        QTest::newRow("dial 0") << "RzComboBox1=拨0"
                                << "EE230B7AA00CEB"
                                << "iszhibo=拨0" << sent;
        // Class 10 has a command without a digit, 63, sent once per class field and so twice here.
        // The next row shows the digit form: 64 for the first field, 65 for the second, with 0
        // written as A.
        QTest::newRow("class 10 both") << "RzComboBox2=10;RzComboBox3=10"
                                       << "EE230B630CEB;EE230B630CEB"
                                       << "level=10;levelb=10" << sent;
        QTest::newRow("classes 0 and 3") << "RzComboBox2=0;RzComboBox3=3"
                                         << "EE230B64A00CEB;EE230B65300CEB"
                                         << "level=0;levelb=3" << sent;
        // on and yue fall from -1 and 3 to 0. iscityon=0 and iszhibo=直拨 are also what the refused
        // rows below find untouched, so for these two the commands are the real evidence.
        QTest::newRow("rights and cancels, in order")
            << "RzComboBox4=开;RzComboBox5=关;RzCheckBox8;RzCheckBox5;RzCheckBox7;RzComboBox1=直拨"
            << "EE230B71A00CEB;EE230B880CEB;EE230B39100CEB;EE230B3AA00CEB;EE230B740CEB;EE230B330CEB"
            << "ispasswordon=-1;iscityon=0;on=0;yue=0;iszhibo=直拨" << sent;
        // A bad field refuses the whole batch: nothing sent, nothing stored.
        QTest::newRow("group 12") << "cbb2=100;RzComboBox6=12"
                                  << ""
                                  << "limitmoney=50"
                                  << "warning:对不起,群组只能在0到9之间";
        QTest::newRow("group -1") << "RzComboBox6=-1"
                                  << ""
                                  << "wxfz=0"
                                  << "warning:对不起,群组只能在0到9之间";
        // Group 5 is valid by itself, but wxfz must stay 0, so every field has to be checked
        // before the first one is stored or sent.
        QTest::newRow("talk 100") << "RzComboBox6=5;cbb1=100"
                                  << ""
                                  << "wxfz=0"
                                  << "warning:对不起,不能大于99";
        QTest::newRow("talk -3") << "cbb1=-3"
                                 << ""
                                 << "huchushixian=0"
                                 << "warning:对不起,不能大于99";
        QTest::newRow("class 11") << "RzComboBox6=5;RzComboBox2=11"
                                  << ""
                                  << "wxfz=0"
                                  << "warning:对不起,批量设置的等级只能在0到10之间";
        QTest::newRow("class text") << "RzComboBox3=x"
                                    << ""
                                    << "levelb=0"
                                    << "warning:对不起,批量设置的等级只能在0到10之间";
        QTest::newRow("deposit negative") << "cbb2=-5"
                                          << ""
                                          << "limitmoney=50"
                                          << "warning:对不起,押金只能是不小于0的金额,最多四位小数";
        // 直 is only the beginning of 直拨; the text must match a choice in full.
        QTest::newRow("mode other text") << "RzComboBox1=直"
                                         << ""
                                         << "iszhibo=直拨"
                                         << "warning:对不起,出局方式只能是直拨或拨0";
        QTest::newRow("right other text") << "RzComboBox5=on"
                                          << ""
                                          << "iscityon=0"
                                          << "warning:对不起,监听权和缩位权只能是开或关";
    }
    void apply()
    {
        QFETCH(QString, fields);
        QFETCH(QString, commands);
        QFETCH(QString, columns);
        QFETCH(QString, message);
        World w;
        w.fill(fields);
        w.window.apply();
        QCOMPARE(w.sent.join(QLatin1Char(';')), commands);
        for (const QString& c : columns.split(QLatin1Char(';')))
            QCOMPARE(w.column(c.section(QLatin1Char('='), 0, 0)), c.section(QLatin1Char('='), 1));
        // All boxes are compared as one text, so an extra or missing box fails the row too.
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), message);
        // An accepted batch reloads once even if it sent no command; a refused one does not
        // reload.
        QCOMPARE(w.reloads, message.startsWith(QLatin1String("info:")) ? 1 : 0);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<int>("number256");
        QTest::addColumn<QString>("listed256");
        QTest::newRow("cleared") << "RzCheckBox9" << true << "EE230B51AA0CEB" << 0 << "8256";
        // Both messages go out in a single call, so no ';' separates them. Port 256 returns to
        // 8000 + 256 = 8256.
        QTest::newRow("restored") << "RzCheckBox4" << true << "EE230B52AA0CEBEE230B5AAA0CEB" << 8256
                                  << "8256";
        // The clear is sent before the restore, so the column ends at 8256 and not at 0.
        QTest::newRow("both: restore wins")
            << "RzCheckBox9;RzCheckBox4" << true << "EE230B51AA0CEB;EE230B52AA0CEBEE230B5AAA0CEB" << 8256
            << "8256";
        // The valid group 4 is here to show that No stops the whole batch, not just the change of
        // numbers.
        QTest::newRow("asked, no") << "RzCheckBox9;RzComboBox6=4" << false << "" << 7777 << "7777";
    }
    void numbers()
    {
        QFETCH(QString, fields);
        QFETCH(bool, yes);
        QFETCH(QString, commands);
        QFETCH(int, number256);
        QFETCH(QString, listed256);
        World w;
        // 7777 differs from both the cleared 0 and the restored 8256, so the outcomes can be told
        // apart. The board's list below gets the same number for port 256.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set usernumber=7777 where part=256")));
        QStringList numbers;
        for (int p = 1; p <= 256; ++p)
            numbers << (p == 256 ? QStringLiteral("7777") : QString::number(8000 + p));
        w.board.setExtensionLists(numbers, {});
        w.op.answer = [yes](const QString&) { return yes ? MsgResult::Yes : MsgResult::No; };
        w.fill(fields);
        w.window.apply();
        QVERIFY(w.op.shown.value(0).startsWith(QLatin1String("noyes:")));
        QCOMPARE(w.sent.join(QLatin1Char(';')), commands);
        QCOMPARE(w.column(QStringLiteral("usernumber"), 256).toInt(), number256);
        // Clearing leaves the number list; restoring rewrites it.
        QCOMPARE(w.board.extensionNumber(256),
            fields.contains("RzCheckBox4") && yes ? listed256 : QStringLiteral("7777"));
        // Restoring covers more than port 256: port 1 has 8001, and the four columns of trk row 32
        // hold the numbers of ports 1 to 4, run together here.
        if (fields.contains(QLatin1String("RzCheckBox4")) && yes) {
            QCOMPARE(w.column(QStringLiteral("usernumber"), 1).toInt(), 8001);
            QCOMPARE(
                scalarOf(QStringLiteral("select xunizongji1 || xunizongji2 || xunizongji3 || xunizongji4 "
                                        "from trk where part=32"))
                    .toString(),
                QStringLiteral("8001800280038004"));
        }
        if (!yes)
            QCOMPARE(w.column(QStringLiteral("wxfz")).toInt(), 0);
    }
};

// The window is made of widgets, which need the QApplication this main function creates before a
// World is built.
QTEST_MAIN(TestBatchSet)
#include "test_batchset.moc"
