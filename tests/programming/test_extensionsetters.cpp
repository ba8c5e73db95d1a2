/*
 * Checks where an operator's answer to an extension setter ends up: the hex command handed to the
 * sender, the text in the grid, the yonghu table, the messages and the wait for the exchange's
 * answer. World wires an ExtensionSetters to a temporary database, a grid, a board and an AckWait,
 * and collects commands in a list instead of putting them on a line. Answers are queued on the
 * Operator before a setter runs; what it asked and showed is read back afterwards. Rows count from
 * 0 and ports from 1, so row 2 is port 3.
 */
#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/extensiongrid.h"
#include "programming/extensionsetters.h"

#include "db/tempdb.h"
#include "manualticks.h"
#include "programmingfixture.h"

#include <QtTest>

using namespace pbx;
using G = ExtensionGridModel;

// The setters of the extension grid, each run as a double-click would run it
// on port 3 (extension 8003), with the operator's answers given.
class TestExtensionSetters : public QObject {
    Q_OBJECT
private:
    // Everything a setter touches, built anew by each test. The order of the fields matters: they
    // are destroyed from bottom to top, so the setters go before the ack wait, the grid and the
    // board they were given.
    struct World {
        World()
        {
            QVERIFY(t.opened);
            // Fills the grid from yonghu. A test that changes the table directly afterwards has to
            // reload again, or the setters work with the old row.
            grid.reload();
            auto ticks = std::make_unique<ManualTicks>();
            // The nullptr stands where a PbxLink can be passed. Without a link the setters send
            // freely; linkDownRefusesSetters passes a closed one to get the refusal. The tick
            // source is moved in, so it belongs to the AckWait.
            ack = std::make_unique<AckWait>(dispatcher, nullptr, std::move(ticks));
            // The sender only appends the hex text to sent, so a test can compare the exact
            // commands and their order.
            setters = std::make_unique<ExtensionSetters>(
                t.db(), grid, *ack, [this](const QString& hex) { sent << hex; }, &board);
        }
        // Reads one value straight from the table, past the grid. The key is the port, not the
        // grid row. The column is spelled through name(), since a name such as "on" is also an SQL
        // keyword.
        QVariant stored(const QString& column, int part = 3)
        {
            return scalarOf(
                QStringLiteral("select %1 from yonghu where part=?").arg(t.db().name(column)), { part });
        }
        TempDb t;
        Operator op;
        Dispatcher dispatcher;
        Board board;
        // Initialised from t.db(), so t has to stay declared above it.
        ExtensionGridModel grid { t.db() };
        std::unique_ptr<AckWait> ack;
        std::unique_ptr<ExtensionSetters> setters;
        QStringList sent;
    };

private slots:
    void setterThroughTheGrid_data()
    {
        // Empty commands means that nothing may be sent. Where waits is true the message is empty,
        // because the success text comes only with the exchange's answer.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("answer"); // empty: a toggle, nothing asked
        QTest::addColumn<QString>("commands"); // ';' between them
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("dbColumn");
        QTest::addColumn<QString>("dbValue");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("waits");

        // The blanks around the name are cut before it is shown and stored. A name sends no
        // command, so success is told at once.
        QTest::newRow("SetMC") << int(G::UserName) << " 张三 "
                               << ""
                               << "张三"
                               << "username"
                               << "张三"
                               << "info:设置成功" << false;
        // The extension travels with its zeros written as A, so 8003 becomes 8AA3; the 5 right
        // after it is the level.
        QTest::newRow("SetJB A 5") << int(G::Level) << "5"
                                   << "EE230B618AA3500CEB"
                                   << "5"
                                   << "level"
                                   << "5"
                                   << "" << true;
        // Level B is sent with 63 where level A has 61, and has its own column, so setting one
        // leaves the other alone.
        QTest::newRow("SetJB B 10") << int(G::LevelB) << "10"
                                    << "EE230B638AA30CEB"
                                    << "10"
                                    << "levelb"
                                    << "10"
                                    << "" << true;
        // 12 is the highest level accepted; 13 is refused further down.
        QTest::newRow("SetJB A 12") << int(G::Level) << "12"
                                    << "EE230B618AA3920CEB"
                                    << "12"
                                    << "level"
                                    << "12"
                                    << "" << true;
        // 0 takes the limit off and goes out with 82, while a real limit such as the 45 of the
        // next row goes out with 81. That is why 0 passes although the refusal text speaks of 1 to
        // 99.
        QTest::newRow("SetHuchu cancel") << int(G::HuchuShixian) << "0"
                                         << "EE230B828AA3000CEB"
                                         << "0"
                                         << "huchushixian"
                                         << "0"
                                         << "" << true;
        QTest::newRow("SetHuchu 45") << int(G::HuchuShixian) << "45"
                                     << "EE230B818AA3450CEB"
                                     << "45"
                                     << "huchushixian"
                                     << "45"
                                     << "" << true;
        // The row starts as 直拨, so one run turns it to 拨0, sent as A after the extension.
        QTest::newRow("SetCJ toggles 直拨") << int(G::IsZhibo) << ""
                                            << "EE230B728AA3A00CEB"
                                            << "拨0"
                                            << "iszhibo"
                                            << "拨0"
                                            << "" << true;
        QTest::newRow("SetFZ") << int(G::Wxfz) << "3"
                               << "EE230B378AA3300CEB"
                               << "3"
                               << "wxfz"
                               << "3"
                               << "" << true;
        // A flag that is on is stored as -1, shown as True and sent as 1. The same holds for the
        // two flags after it.
        QTest::newRow("SetZY on") << int(G::On) << ""
                                  << "EE230B748AA3100CEB"
                                  << "True"
                                  << "on"
                                  << "-1"
                                  << "" << true;
        QTest::newRow("SetSuoW on") << int(G::IsCityOn) << ""
                                    << "EE230B3A8AA3100CEB"
                                    << "True"
                                    << "iscityon"
                                    << "-1"
                                    << "" << true;
        QTest::newRow("SetJianT on") << int(G::IsPasswordOn) << ""
                                     << "EE230B398AA3100CEB"
                                     << "True"
                                     << "ispasswordon"
                                     << "-1"
                                     << "" << true;
        // Here the trunk comes before the extension and takes two digits: 5 becomes A5, followed
        // by 8AA3.
        QTest::newRow("SetFJZX 5") << int(G::Yue) << "5"
                                   << "EE230B31A58AA30CEB"
                                   << "5"
                                   << "yue"
                                   << "5"
                                   << "" << true;
        // The deposit stays in the console's database: no command, no wait and, unlike the name,
        // no success message.
        QTest::newRow("SetFJYJ") << int(G::LimitMoney) << "12.5"
                                 << ""
                                 << "12.5"
                                 << "limitmoney"
                                 << "12.5"
                                 << "" << false;
        // Refused: nothing sent, nothing stored.
        QTest::newRow("SetJB 13") << int(G::Level) << "13"
                                  << ""
                                  << "0"
                                  << "level"
                                  << "0"
                                  << "warning:对不起,只能输入0到12之间的级别,具体级别定义见帮助或者咨询工程师"
                                  << false;
        // Text gets the same refusal as a number out of range, and the old level stays.
        QTest::newRow("SetJB not a number")
            << int(G::Level) << "abc"
            << ""
            << "0"
            << "level"
            << "0"
            << "warning:对不起,只能输入0到12之间的级别,具体级别定义见帮助或者咨询工程师" << false;
        QTest::newRow("SetHuchu 100")
            << int(G::HuchuShixian) << "100"
            << ""
            << "0"
            << "huchushixian"
            << "0"
            << "warning:对不起,只能输入1到99之间的数字,具体时长定义见帮助或者咨询工程师" << false;
        QTest::newRow("SetFZ 10") << int(G::Wxfz) << "10"
                                  << ""
                                  << "0"
                                  << "wxfz"
                                  << "0"
                                  << "warning:对不起,只能在0到9之间" << false;
        QTest::newRow("SetFJZX 33") << int(G::Yue) << "33"
                                    << ""
                                    << "0"
                                    << "yue"
                                    << "0"
                                    << "warning:对不起,只能在0到32之间" << false;
        QTest::newRow("SetFJYJ negative") << int(G::LimitMoney) << "-1"
                                          << ""
                                          << "0"
                                          << "limitmoney"
                                          << "0"
                                          << "warning:对不起,押金只能是不小于0的金额,最多四位小数" << false;
        // Too many decimals are refused, not rounded: the stored amount stays 0 and does not
        // become 1.2346.
        QTest::newRow("SetFJYJ five decimals")
            << int(G::LimitMoney) << "1.23456"
            << ""
            << "0"
            << "limitmoney"
            << "0"
            << "warning:对不起,押金只能是不小于0的金额,最多四位小数" << false;
        QTest::newRow("SetFJYJ text") << int(G::LimitMoney) << "abc"
                                      << ""
                                      << "0"
                                      << "limitmoney"
                                      << "0"
                                      << "warning:对不起,押金只能是不小于0的金额,最多四位小数" << false;
    }
    void setterThroughTheGrid()
    {
        QFETCH(int, column);
        QFETCH(QString, answer);
        QFETCH(QString, commands);
        QFETCH(QString, shownText);
        QFETCH(QString, dbColumn);
        QFETCH(QString, dbValue);
        QFETCH(QString, message);
        QFETCH(bool, waits);
        World w;
        // A toggle asks nothing, so nothing is queued for it; the prompt count at the end holds it
        // to that.
        if (!answer.isEmpty())
            w.op.inputs << answer;
        // The result says whether the column has a setter, not whether the answer was accepted: it
        // is true for the refused rows as well.
        QVERIFY(w.setters->run(column, 2));
        QCOMPARE(w.sent.join(QLatin1Char(';')), commands);
        QCOMPARE(w.grid.displayText(2, column), shownText);
        QCOMPARE(w.stored(dbColumn).toString(), dbValue);
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), message);
        // The wait may run only after a command was sent and its value stored; a refused answer
        // must not leave one behind.
        QCOMPARE(w.ack->isRunning(), waits);
        QCOMPARE(w.op.prompts.size(), answer.isEmpty() ? 0 : 1);
        // The other rows keep what they had.
        QCOMPARE(w.grid.displayText(3, G::UserNumber), QStringLiteral("8004"));
    }

    void promptsNameTheExtension()
    {
        // No input is queued, which counts as cancelling, so each of the three setters stops after
        // its question.
        World w;
        w.setters->run(G::Level, 2);
        w.setters->run(G::HuchuShixian, 2);
        w.setters->run(G::UserNumber, 2);
        // An entry is the title of the dialog and its question, joined by a bar.
        QCOMPARE(w.op.prompts,
            QStringList({ "分机等级设置|请输入要更改的8003分机等级级别(只能是0到12之间)",
                "分机通话限时|请输入要8003分机的通话时间（范围：1至99分钟,0是取消）",
                "分机弹性号码设置|8003分机号码更改为" }));
        // Cancelled: nothing happens.
        QVERIFY(w.sent.isEmpty());
        QVERIFY(w.op.shown.isEmpty());
    }

    // A name of blanks only is no answer: nothing is stored, nothing said.
    void blankNameIsNoAnswer()
    {
        World w;
        // An old name is put in first, so that storing the blanks or an empty text in its place
        // would show.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set username='前台' where part=3")));
        w.grid.reload();
        w.op.inputs << "   ";
        w.setters->SetMC(2);
        QCOMPARE(w.op.prompts.size(), 1);
        QVERIFY(w.op.shown.isEmpty());
        QCOMPARE(w.stored(QStringLiteral("username")).toString(), QStringLiteral("前台"));
        QCOMPARE(w.grid.displayText(2, G::UserName), QStringLiteral("前台"));
    }

    void columnsWithoutSetter()
    {
        World w;
        // False tells the caller that the column has no setter; the operator must not be asked in
        // that case.
        QVERIFY(!w.setters->run(G::Part, 2));
        QVERIFY(!w.setters->run(G::IsTefuquan, 2));
        QVERIFY(w.op.prompts.isEmpty());
    }

    void numberSetter_data()
    {
        // The number of digits the settings demand for numbers beginning with 8. In the rows below
        // an empty command marks a refusal.
        QTest::addColumn<QString>("prefixLength"); // [字头] 字头8
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        // The port goes as three digits, 003 written AA3, and the number takes four places: 801
        // becomes 8A1 and a 0 fills the last one. A real zero is an A, so the filler cannot be
        // taken for a digit.
        QTest::newRow("3 digits with filler") << "3"
                                              << "801"
                                              << "EE230B5AA38A100CEB"
                                              << "";
        // Four digits need no filler: 8801 goes out as 88A1.
        QTest::newRow("empty length counts 4") << ""
                                               << "8801"
                                               << "EE230B5AA388A10CEB"
                                               << "";
        QTest::newRow("3 digits where 4 are needed") << ""
                                                     << "801"
                                                     << ""
                                                     << "warning:对不起,分机字头只能是4位";
        // 8004 is the number of row 3, the neighbour of the row being changed.
        QTest::newRow("taken by another row") << ""
                                              << "8004"
                                              << ""
                                              << "warning:对不起,已经有此分机号,不能重复输入";
        QTest::newRow("not digits") << ""
                                    << "80a1"
                                    << ""
                                    << "warning:对不起,分机号码只能是2到4位数字";
        // 80011 breaks the four-digit rule of its prefix too, yet gets the general message, so the
        // form of a number is checked before its length.
        QTest::newRow("five digits") << ""
                                     << "80011"
                                     << ""
                                     << "warning:对不起,分机号码只能是2到4位数字";
        // The setting can hold a text in place of a length. The refusal then quotes the text, as
        // there is no length to measure 8801 against.
        QTest::newRow("length is no number")
            << "呼总台"
            << "8801"
            << ""
            << "warning:对不起,以8开头的分机号码的字头设置为“呼总台”,不是位数,不能使用此分机号码";
    }
    void numberSetter()
    {
        QFETCH(QString, prefixLength);
        QFETCH(QString, answer);
        QFETCH(QString, command);
        QFETCH(QString, message);
        World w;
        // Has to be set before the setter runs. The 8 is the first digit of the number, which the
        // answers in the data share.
        Settings().setNumberLength(8, prefixLength);
        // The list goes by port: its third entry is port 3, so extensionNumber(3) is 8003 until
        // the setter changes it.
        w.board.setExtensionLists({ "8001", "8002", "8003" }, {});
        w.op.inputs << answer;
        w.setters->SetFJH(2);
        QCOMPARE(w.sent.join(QLatin1Char(';')), command);
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), message);
        const bool done = !command.isEmpty();
        // An accepted number appears at once in the grid and on the board; a refused one leaves
        // 8003 in both.
        QCOMPARE(w.grid.displayText(2, G::UserNumber), done ? answer : QStringLiteral("8003"));
        QCOMPARE(w.board.extensionNumber(3), done ? answer : QStringLiteral("8003"));
        // The database follows the exchange's report, not the setter.
        QCOMPARE(w.stored(QStringLiteral("usernumber")).toInt(), 8003);
        QCOMPARE(w.ack->isRunning(), done);
    }

    // The duplicate check reads the grid, with the setters' changes in it.
    void numberCheckReadsTheGrid()
    {
        World w;
        // The same number for port 3 and then for port 6. After the first run the table still says
        // 8003 for port 3, so only the grid can reveal the clash.
        w.op.inputs << "8801"
                    << "8801";
        w.setters->SetFJH(2);
        w.setters->SetFJH(5);
        QCOMPARE(w.sent.size(), 1);
        QCOMPARE(w.op.shown, QStringList { "warning:对不起,已经有此分机号,不能重复输入" });
    }

    void cancellingOneDedicatedTrunkClearsAll_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void cancellingOneDedicatedTrunkClearsAll()
    {
        QFETCH(bool, yes);
        World w;
        // The whole table gets 7, so that port 100, far from the edited row, shows whether the
        // clearing went beyond port 3.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set \"yue\"=7")));
        w.grid.reload();
        // 0 drops the dedicated trunk. That raises a second question, which the callback below
        // answers.
        w.op.inputs << "0";
        w.op.answer = [yes](const QString&) { return yes ? MsgResult::Yes : MsgResult::No; };
        w.setters->SetFJZX(2);
        QCOMPARE(w.op.shown.size(), 1);
        QVERIFY(w.op.shown[0].startsWith(QLatin1String("noyes:")));
        QVERIFY(w.op.shown[0].contains(QStringLiteral("所有分机")));
        // No stops before the first command, so the 7 stays in the table.
        if (!yes) {
            QVERIFY(w.sent.isEmpty());
            QCOMPARE(w.stored(QStringLiteral("yue"), 100).toInt(), 7);
            return;
        }
        // Yes sends two commands in this order: the first carries extension 8AA3, the second
        // carries no extension.
        QCOMPARE(w.sent, QStringList({ "EE230B318AA30CEB", "EE230B330CEB" }));
        QCOMPARE(w.stored(QStringLiteral("yue"), 100).toInt(), 0);
        QCOMPARE(w.grid.displayText(99, G::Yue), QStringLiteral("0"));
        QCOMPARE(w.grid.displayText(2, G::Yue), QStringLiteral("0"));
    }

    void togglesTurnBack()
    {
        World w;
        // Each toggle runs twice and must come back to its start. SetZY sends 1 and then A; SetCJ
        // sends A and then 1, since it starts from 直拨.
        w.setters->SetZY(2);
        w.setters->SetZY(2);
        w.setters->SetCJ(2);
        w.setters->SetCJ(2);
        QCOMPARE(w.sent,
            QStringList(
                { "EE230B748AA3100CEB", "EE230B748AA3A00CEB", "EE230B728AA3A00CEB", "EE230B728AA3100CEB" }));
        QCOMPARE(w.stored(QStringLiteral("on")).toInt(), 0);
        QCOMPARE(w.stored(QStringLiteral("iszhibo")).toString(), QStringLiteral("直拨"));
    }

    // A write that fails: told, grid unchanged, no success message waited for.
    void failedWriteLeavesTheRow()
    {
        World w;
        // From here on updates of yonghu fail, while the sender still works.
        QVERIFY(refuseWrites("update", "yonghu", "read only"));
        w.op.inputs << "5"
                    << "李四";
        w.setters->SetJB(2, false);
        w.setters->SetMC(2);
        // The level's command is already out when its write fails, so sending comes before
        // storing. The name adds no entry because it has no command.
        QCOMPARE(w.sent, QStringList { "EE230B618AA3500CEB" });
        QCOMPARE(w.op.shown,
            QStringList({ "error:" + ExtensionSetters::StoreFailedText,
                "error:" + ExtensionSetters::StoreFailedText }));
        QCOMPARE(w.grid.displayText(2, G::Level), QStringLiteral("0"));
        QCOMPARE(w.grid.displayText(2, G::UserName), QString());
        QVERIFY(!w.ack->isRunning());
        // Neither running nor armed: a wait left behind could report success for a value that was
        // not stored.
        QVERIFY(!w.ack->isArmed());
    }

    // An extension whose number was cleared cannot be addressed.
    void clearedNumberIsRefused()
    {
        World w;
        // A usernumber of 0 is a cleared number. The reload brings it into the grid before the
        // setters run.
        QVERIFY(w.t.db().exec(QStringLiteral("update yonghu set usernumber=0")));
        w.grid.reload();
        w.op.inputs << "5";
        w.setters->SetJB(2, false);
        w.setters->SetZY(2);
        QVERIFY(w.sent.isEmpty());
        // One refusal for the setter with an answer waiting and one for the toggle.
        QCOMPARE(w.op.shown.size(), 2);
    }

    void searchBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        // The result is a grid row: port 12 is row 11, and 8010, the number of port 10, is row 9.
        // Without a match it is -1.
        QTest::newRow("port 12 and its number") << "12" << 11;
        QTest::newRow("number only") << "8010" << 9;
        QTest::newRow("nothing") << "xyz" << -1;
    }
    void searchBox()
    {
        QFETCH(QString, text);
        QFETCH(int, row);
        World w;
        QCOMPARE(w.grid.search(text), row);
    }

    // With the link to the exchange down a setter sends nothing and writes
    // nothing, and says so; a setter that only changes the console's own
    // data still works.
    void linkDownRefusesSetters()
    {
        World w;
        PbxLink link; // never opened: down
        // A second AckWait and a second set of setters over the same database, grid and board,
        // because World's own pair has no link to find closed.
        AckWait ack(w.dispatcher, &link, std::make_unique<ManualTicks>());
        ExtensionSetters setters(w.t.db(), w.grid, ack, [&w](const QString& hex) { w.sent << hex; }, &w.board);
        const QVariant before = w.stored(QStringLiteral("level"));
        w.op.inputs << QStringLiteral("5");
        QVERIFY(setters.run(G::Level, 2));
        QVERIFY(w.sent.isEmpty());
        QCOMPARE(w.stored(QStringLiteral("level")), before);
        QCOMPARE(w.grid.shown(2, G::Level), before);
        QCOMPARE(w.op.shown, QStringList { QStringLiteral("warning:") + AckWait::LinkDownText });
        QVERIFY(!ack.isRunning());

        w.op.shown.clear();
        // The refused run has used up the 5, so this answer is the one the name setter gets. The
        // question therefore comes before the link is checked.
        w.op.inputs << QStringLiteral("李四");
        QVERIFY(setters.run(G::UserName, 2));
        QCOMPARE(w.stored(QStringLiteral("username")).toString(), QStringLiteral("李四"));
    }

    // A change the exchange never confirmed stays written but its cell is
    // marked (colour and tooltip) until the exchange reports the value.
    void unconfirmedCellIsMarked()
    {
        World w;
        // One register for both sides: the ack wait enters what stays unanswered, and the grid
        // looks its cells up there under the table name.
        UnconfirmedValues values;
        w.ack->setUnconfirmed(&values);
        w.grid.setUnconfirmed(&values, QStringLiteral("yonghu"));
        w.op.inputs << QStringLiteral("5");
        QVERIFY(w.setters->run(G::Level, 2));
        // Lets the wait run out by hand, without an answer from the exchange.
        for (int i = 0; i < AckWait::MaxTicks; ++i)
            w.ack->tick();
        QCOMPARE(w.stored(QStringLiteral("level")).toInt(), 5);
        const QModelIndex cell = w.grid.index(2, G::Level);
        QCOMPARE(w.grid.data(cell, Qt::ToolTipRole).toString(), UnconfirmedValues::Text);
        QVERIFY(w.grid.data(cell, Qt::BackgroundRole).isValid());
        // The mark belongs to one value of one extension: level B of the same row and level A of
        // the next port stay unmarked.
        QVERIFY(!w.grid.data(w.grid.index(2, G::LevelB), Qt::ToolTipRole).isValid());
        QVERIFY(!w.grid.data(w.grid.index(3, G::Level), Qt::ToolTipRole).isValid());
        // Survives a reload of the grid; a report of the row's classes clears it.
        QVERIFY(w.grid.reload());
        QCOMPARE(w.grid.data(cell, Qt::ToolTipRole).toString(), UnconfirmedValues::Text);
        // The key holds the port, 3, and not the grid row, 2.
        values.clear({ { QStringLiteral("yonghu"), 3, QStringLiteral("level") } });
        QVERIFY(!w.grid.data(cell, Qt::ToolTipRole).isValid());
    }
};

// The Q_OBJECT class is defined in a .cpp, so the generated .moc has to be included after it.
QTEST_MAIN(TestExtensionSetters)
#include "test_extensionsetters.moc"
