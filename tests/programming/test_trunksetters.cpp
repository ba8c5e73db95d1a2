/*
 * Runs the operations of the trunk grid against a temporary database and checks each one in
 * several places: the command sent, the cell shown, the value stored, the message to the operator
 * and whether an acknowledgement is awaited. World wires the grid, the acknowledgement wait and
 * the setters together and records commands and billing changes in lists. Most cases are data rows
 * played through run(), which picks the operation by column; the remaining tests call setters
 * directly where the order of several calls or a failing write matters. The setters work from the
 * rows the grid has loaded, so SQL run beforehand needs a reload.
 */
#include "core/settings.h"
#include "link/dispatcher.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/trunkgrid.h"
#include "programming/trunksetters.h"

#include "db/tempdb.h"
#include "manualticks.h"
#include "programmingfixture.h"

#include <QtTest>

using namespace pbx;
using G = TrunkGridModel;

// The operations of the trunk grid, each run as a double-click on its cell
// would run it, with the operator's answers given.
class TestTrunkSetters : public QObject {
    Q_OBJECT
private:
    // One complete setup per test or data row, so no stored value, sent command or operator answer
    // carries over to the next.
    struct World {
        World()
        {
            QVERIFY(t.opened);
            QStringList numbers;
            for (int port = 1; port <= 256; ++port)
                numbers << QString::number(8000 + port);
            // This number does not follow 8000 + port, so a row that enters 801 shows that numbers
            // are looked up in the list and that three digits are accepted.
            numbers[4] = QStringLiteral("801"); // port 5
            board.setExtensionLists(numbers, {});
            grid.reload();
            // Must exist before the setters, which are given a reference to it. ManualTicks is
            // passed in as its source of ticks.
            ack = std::make_unique<AckWait>(dispatcher, nullptr, std::make_unique<ManualTicks>());
            setters = std::make_unique<TrunkSetters>(
                t.db(), grid, *ack, [this](const QString& hex) { sent << hex; }, board,
                [this](bool reversal) { billing << reversal; });
        }
        // Reads the table and not the grid, so a test can tell a changed cell from a changed row.
        // A column name cannot be bound like a value, so it goes into the text through name(),
        // which matters for the keyword on.
        QString stored(const QString& column, int part)
        {
            return scalarOf(
                QStringLiteral("select %1 from trk where part=?").arg(t.db().name(column)), { part })
                .toString();
        }
        TempDb t;
        Operator op;
        Dispatcher dispatcher;
        Board board;
        // Initialised from t, so t has to stay declared above it.
        TrunkGridModel grid { t.db() };
        std::unique_ptr<AckWait> ack;
        std::unique_ptr<TrunkSetters> setters;
        QStringList sent;
        QList<bool> billing;
    };

private slots:
    // Cells are given by column number and stored values by column name. In the commands, a 0 in a
    // trunk, group or extension number is written as A, and an odd count of digits is filled up
    // with a 0: trunk 5 is A5, trunk 10 is 1A and group 3 is 30.
    void setterThroughTheGrid_data()
    {
        QTest::addColumn<QString>("setup"); // SQL run before the grid opens
        QTest::addColumn<int>("trunk"); // row = trunk - 1
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("yes"); // the answer to a question
        QTest::addColumn<QString>("commands"); // ';' between them
        QTest::addColumn<QString>("cells"); // column=text of the row afterwards
        QTest::addColumn<QString>("stored"); // column=value of the trunk afterwards
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("waits");

        // Leaves trunk 12 as the one trunk on among 9-16, so the command for trunk 9 has to name a
        // neighbour too.
        const QString offFrom9 = "update trk set \"on\"='关' where part between 9 and 16;"
                                 "update trk set \"on\"='开' where part=12";
        const QString lastOn = "update trk set \"on\"='关' where part between 26 and 32";
        const QString ipMessage = "warning:对不起，只能是1到6位数";

        QTest::newRow("Setxllb") << "" << 3 << int(G::Xllb) << QStringList { "市话" } << false << ""
                                 << "1=市话"
                                 << "xllb=市话"
                                 << "" << false;
        // An empty answer is a value and is stored; the next row gives no answer at all, which
        // counts as cancelling and keeps the old 0.
        QTest::newRow("Setxllb empty answer clears")
            << "" << 3 << int(G::Xllb) << QStringList { "" } << false << ""
            << "1="
            << "xllb="
            << "" << false;
        QTest::newRow("Setxllb cancelled keeps") << "" << 3 << int(G::Xllb) << QStringList {} << false << ""
                                                 << "1=0"
                                                 << "xllb=0"
                                                 << "" << false;
        // The command lists the trunks of the block of eight that are on afterwards, not the one
        // that changed: 41, then 2345678 and a filler 0.
        QTest::newRow("Setwxh trunk 1 off")
            << "" << 1 << int(G::On) << QStringList {} << false << "EE230B41234567800CEB"
            << "2=关"
            << "on=关"
            << "" << true;
        // Trunks are numbered from 1 within their block, so 9 and 12 of the second block go out as
        // 1 and 4 after 42.
        QTest::newRow("Setwxh 9 on beside 12")
            << offFrom9 << 9 << int(G::On) << QStringList {} << false << "EE230B42140CEB"
            << "2=开"
            << "on=开"
            << "" << true;
        // With no trunk of the block left on, nothing stands between 49 and the closing 0CEB.
        QTest::newRow("Setwxh last of 25-32 off")
            << lastOn << 25 << int(G::On) << QStringList {} << false << "EE230B490CEB"
            << "2=关"
            << "on=关"
            << "" << true;
        QTest::newRow("SetWxz to manual")
            << "" << 5 << int(G::HuruType) << QStringList {} << false << "EE230B11A50CEB"
            << "4=人工值班"
            << "hurutype=人工值班"
            << "" << true;
        QTest::newRow("SetWxz to computer") << "update trk set hurutype='人工值班'" << 5 << int(G::HuruType)
                                            << QStringList {} << false << "EE230B1AA50CEB"
                                            << "4=电脑值班"
                                            << "hurutype=电脑值班"
                                            << "" << true;
        QTest::newRow("SetWxqz 3") << "" << 5 << int(G::SpecGroup) << QStringList { "3" } << false
                                   << "EE230B38A5300CEB"
                                   << "5=3"
                                   << "specgroup=3"
                                   << "" << true;
        // Group 0 is a valid answer and goes out as A0: the A is the zero itself, the 0 after it
        // the filler.
        QTest::newRow("SetWxqz 0 on trunk 10") << "update trk set specgroup=4" << 10 << int(G::SpecGroup)
                                               << QStringList { "0" } << false << "EE230B381AA00CEB"
                                               << "5=0"
                                               << "specgroup=0"
                                               << "" << true;
        // A refused answer stops before anything is sent, stored or waited for; the warning is the
        // sole effect.
        QTest::newRow("SetWxqz 10") << "" << 5 << int(G::SpecGroup) << QStringList { "10" } << false << ""
                                    << "5=0"
                                    << "specgroup=0"
                                    << "warning:对不起，只能是0到9组" << false;
        QTest::newRow("SetWxqz not a number")
            << "" << 5 << int(G::SpecGroup) << QStringList { "x" } << false << ""
            << "5=0"
            << "specgroup=0"
            << "warning:对不起，只能是0到9组" << false;
        // 801 becomes 8A1 and is filled up to 8A10, after A2 for trunk 2.
        QTest::newRow("SetXNZJ slot 1")
            << "" << 2 << int(G::Xunizongji1) << QStringList { "801" } << false << "EE230B22A28A100CEB"
            << "6=801;7=0"
            << "xunizongji1=801;xunizongji2=0"
            << "" << true;
        // The command has the same form as for slot 1 and carries the new number alone; the slot
        // matters just for the table and the grid.
        QTest::newRow("SetXNZJ slot 3 keeps the others")
            << "update trk set xunizongji1='8001'" << 2 << int(G::Xunizongji3) << QStringList { "8012" }
            << false << "EE230B22A28A120CEB"
            << "6=8001;8=8012"
            << "xunizongji1=8001;xunizongji3=8012;xunizongji4=0"
            << "" << true;
        QTest::newRow("SetXNZJ unknown")
            << "" << 2 << int(G::Xunizongji1) << QStringList { "8888" } << false << ""
            << "6=0"
            << "xunizongji1=0"
            << "warning:对不起,没有此分机号" << false;
        // One command clears the slots of the trunk together, so slot 4 is checked along with slot
        // 1.
        QTest::newRow("SetQXXNZJ yes") << "update trk set xunizongji1='8001', xunizongji4='8004'" << 2
                                       << int(G::CancelOperator) << QStringList {} << true << "EE230B21A20CEB"
                                       << "6=0;9=0;10=清总机"
                                       << "xunizongji1=0;xunizongji4=0"
                                       << "yesno:取消外线2的虚拟总机,确定?" << true;
        QTest::newRow("SetQXXNZJ no") << "update trk set xunizongji1='8001'" << 2 << int(G::CancelOperator)
                                      << QStringList {} << false << ""
                                      << "6=8001"
                                      << "xunizongji1=8001"
                                      << "yesno:取消外线2的虚拟总机,确定?" << false;
        // The filler belongs to the command: 17951 is sent as 179510, yet the table and the cell
        // keep the five digits that were entered.
        QTest::newRow("SetWxip 5 digits, filler not stored")
            << "" << 3 << int(G::FahaoType) << QStringList { "17951" } << false << "EE230B44A31795100CEB"
            << "11=17951;12=清IP"
            << "fahaotype=17951"
            << "" << true;
        QTest::newRow("SetWxip 6 digits")
            << "" << 3 << int(G::FahaoType) << QStringList { "179512" } << false << "EE230B44A31795120CEB"
            << "11=179512"
            << "fahaotype=179512"
            << "" << true;
        // Unlike extension numbers, the prefix keeps its 0 as a plain 0 in the command. It is
        // stored as text; as a number it would come back as 123.
        QTest::newRow("SetWxip leading 0 kept")
            << "" << 3 << int(G::FahaoType) << QStringList { "0123" } << false << "EE230B44A301230CEB"
            << "11=0123"
            << "fahaotype=0123"
            << "" << true;
        QTest::newRow("SetWxip 7 digits")
            << "" << 3 << int(G::FahaoType) << QStringList { "1795123" } << false << ""
            << "11=AIR"
            << "fahaotype=0" << ipMessage << false;
        QTest::newRow("SetWxip SQL text")
            << "" << 3 << int(G::FahaoType) << QStringList { "1,xllb=1" } << false << ""
            << "11=AIR"
            << "fahaotype=0;xllb=0" << ipMessage << false;
        // No prefix is stored as 0 and shown as AIR, which is why the cell and the table differ
        // here.
        QTest::newRow("SetQXIP yes") << "update trk set fahaotype='17951' where part=3" << 3
                                     << int(G::CancelIp) << QStringList {} << true << "EE230B44A30CEB"
                                     << "11=AIR"
                                     << "fahaotype=0"
                                     << "yesno:取消外线3的IP,确认吗" << true;
        QTest::newRow("SetZXFJ slot 2")
            << "" << 2 << int(G::Zx2) << QStringList { "8003" } << false << "EE230B32A28AA30CEB"
            << "13=0;14=8003"
            << "zx1=0;zx2=8003"
            << "" << true;
        // 0 marks an empty slot in the table, but it is not in the extension list, so it cannot be
        // entered to clear one; that is the job of the cancel column.
        QTest::newRow("SetZXFJ unknown") << "" << 2 << int(G::Zx2) << QStringList { "0" } << false << ""
                                         << "14=0"
                                         << "zx2=0"
                                         << "warning:对不起,没有此分机号" << false;
        QTest::newRow("SetQXZX yes") << "update trk set zx1='8001', zx3='8003'" << 2 << int(G::CancelLines)
                                     << QStringList {} << true << "EE230B34A20CEB"
                                     << "13=0;15=0;17=清专线"
                                     << "zx1=0;zx3=0"
                                     << "yesno:取消专线2,确认?" << true;
        QTest::newRow("SetQXZX no") << "update trk set zx1='8001'" << 2 << int(G::CancelLines)
                                    << QStringList {} << false << ""
                                    << "13=8001"
                                    << "zx1=8001"
                                    << "yesno:取消专线2,确认?" << false;
    }
    void setterThroughTheGrid()
    {
        QFETCH(QString, setup);
        QFETCH(int, trunk);
        QFETCH(int, column);
        QFETCH(QStringList, inputs);
        QFETCH(bool, yes);
        QFETCH(QString, commands);
        QFETCH(QString, cells);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QFETCH(bool, waits);
        World w;
        // Splitting lets one setup hold several statements, each executed by itself. A statement
        // must therefore not contain a semicolon in its own text.
        for (const QString& sql : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY(w.t.db().exec(sql));
        // World filled the grid before the setup ran. Without this reload the setter would work
        // from the old rows.
        w.grid.reload();
        w.op.inputs = inputs;
        w.op.answer = [yes](const QString&) { return yes ? MsgResult::Yes : MsgResult::No; };
        const int row = trunk - 1;
        // The result says that the column has an operation, not that it succeeded: it is true for
        // refused and cancelled answers as well.
        QVERIFY(w.setters->run(column, row));
        QCOMPARE(w.sent.join(QLatin1Char(';')), commands);
        // The text is split at the first equals sign, and what follows is compared whole, so "1="
        // expects an empty cell.
        for (const QString& cell : cells.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QCOMPARE(w.grid.displayText(row, cell.section('=', 0, 0).toInt()), cell.section('=', 1));
        for (const QString& value : stored.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QCOMPARE(w.stored(value.section('=', 0, 0), trunk), value.section('=', 1));
        QCOMPARE(w.op.shown.join(QLatin1Char('|')), message);
        QCOMPARE(w.ack->isRunning(), waits);
        // The next trunk keeps what it had.
        QCOMPARE(w.grid.displayText(row + 1 < 32 ? row + 1 : row - 1, G::FahaoType), QStringLiteral("AIR"));
    }

    void promptsNameTheTrunk()
    {
        World w;
        // The operator has no answers prepared, so each prompt is cancelled. That leaves the
        // prompts as the one trace and explains why nothing may be sent. Row 6 has to appear as
        // trunk 7 in the texts.
        for (const int column :
            { int(G::Xllb), int(G::SpecGroup), int(G::Xunizongji2), int(G::FahaoType), int(G::Zx4) })
            w.setters->run(column, 6);
        QCOMPARE(w.op.prompts,
            QStringList({ "系统提示|请输入线路类别.", "外线群组|外线7加入群组(0至9之间)",
                "虚拟总机|请输入人工值班模式外线7的响铃分机.", "IP加拨|请输入外线7的IP号码",
                "专线分机|请输入外线7的专线分机." }));
        QVERIFY(w.sent.isEmpty());
        // Part has no operation, and run() reports that with false.
        QVERIFY(!w.setters->run(G::Part, 6));
    }

    // The billing type is one for all trunks; the settings file and the
    // running billing follow it.
    void billingTypeForEveryTrunk()
    {
        World w;
        w.setters->setWxj(6);
        QCOMPARE(w.sent, QStringList { "EE230B75100CEB" });
        // The first, a middle and the last trunk stand for the whole table.
        for (const int trunk : { 1, 7, 32 })
            QCOMPARE(w.stored(QStringLiteral("jifeitype"), trunk), QStringLiteral("反极"));
        QCOMPARE(w.grid.displayText(31, G::JifeiType), QStringLiteral("反极"));
        QCOMPARE(Settings().billingMode(), QStringLiteral("反极"));
        // The callback gets true for 反极 and, after the second call below, false for 延时.
        QCOMPARE(w.billing, QList<bool> { true });
        QVERIFY(w.ack->isRunning());

        // Another argument than before, yet the call moves on from the type the first one left,
        // because the trunks share it.
        w.setters->setWxj(20);
        QCOMPARE(w.sent.last(), QStringLiteral("EE230B75A1000CEB"));
        QCOMPARE(w.stored(QStringLiteral("jifeitype"), 1), QStringLiteral("延时"));
        QCOMPARE(w.grid.displayText(0, G::JifeiType), QStringLiteral("延时"));
        QCOMPARE(Settings().billingMode(), QStringLiteral("延时"));
        QCOMPARE(w.billing, QList<bool>({ true, false }));
    }

    // Toggles read the row as shown, so two in a row turn back.
    void switchReadsTheShownRows()
    {
        World w;
        w.setters->Setwxh(0);
        w.setters->Setwxh(1);
        w.setters->Setwxh(0);
        // The second command omits both 1 and 2, and the third has 1 back but still not 2, so each
        // call saw the result of the one before. Six digits need no filler, seven do.
        QCOMPARE(
            w.sent, QStringList({ "EE230B41234567800CEB", "EE230B413456780CEB", "EE230B41134567800CEB" }));
        QCOMPARE(w.stored(QStringLiteral("on"), 1), QStringLiteral("开"));
        QCOMPARE(w.stored(QStringLiteral("on"), 2), QStringLiteral("关"));
    }

    // A write that fails: told, the row unchanged, no success waited for.
    void failedWriteLeavesTheRow()
    {
        World w;
        // Set up after World, so that the table is created and loaded before updates to it start
        // to fail.
        QVERIFY(refuseWrites("update", "trk", "read only"));
        w.op.inputs << "3";
        // Takes the one prepared answer; SetWxz switches between two values and asks nothing.
        w.setters->SetWxqz(4);
        w.setters->SetWxz(4);
        // Both commands are out although neither value could be stored: sending comes first, and a
        // failed write does not take it back.
        QCOMPARE(w.sent, QStringList({ "EE230B38A5300CEB", "EE230B11A50CEB" }));
        QCOMPARE(w.op.shown,
            QStringList({ "error:" + ExtensionSetters::StoreFailedText,
                "error:" + ExtensionSetters::StoreFailedText }));
        QCOMPARE(w.grid.displayText(4, G::SpecGroup), QStringLiteral("0"));
        QCOMPARE(w.grid.displayText(4, G::HuruType), QStringLiteral("电脑值班"));
        // Neither state may remain, or a later acknowledgement could be taken as success for a
        // value that was not stored.
        QVERIFY(!w.ack->isRunning());
        QVERIFY(!w.ack->isArmed());
    }
};

QTEST_MAIN(TestTrunkSetters)
#include "test_trunksetters.moc"
