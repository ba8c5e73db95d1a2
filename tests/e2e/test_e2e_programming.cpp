/*
 * Drives a pbxsim process from a Console inside this process, spoils or doubts the stored values,
 * and lets a parameter fetch put them right. In the first two tests a separate pbxconsole process
 * does the fetch, and the result is compared with a sim::ExchangeState fed from pbxsim's log; in
 * the third the same Console fetches. The shared database, the program folder and the two
 * presenters belong to the whole process: a test sets the folder before it connects, and resets
 * the presenters and closes the database when its in-process part is over.
 */
#include "processes.h"

#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/services.h"
#include "app/console.h"
#include "programming/ackwait.h"
#include "programming/batchsettings.h"
#include "programming/extensiongrid.h"
#include "programming/extensionsetters.h"
#include "programming/inputbox.h"
#include "programming/trunkbatch.h"
#include "programming/trunkgrid.h"
#include "programming/trunksetters.h"
#include "programming/ivroperations.h"
#include "programming/prefixoperations.h"
#include "sim/exchangestate.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

// Programming the exchange end to end: the console core sets extension
// parameters on pbxsim through the setters and the batch, the database is
// then spoilt, and the headless console fetches the parameters. Afterwards
// the database must hold what pbxsim holds, worked out by replaying every
// command pbxsim logged on its own state model.
class TestE2eProgramming : public QObject {
    Q_OBJECT

    // Per trunk: on/off, incoming mode and group (the exchange reports them
    // for trunks 1-16 only), the virtual-operator and dedicated-line slots,
    // the IP prefix; "0" stands for an empty field.
    static QString trunksHeld(const sim::ExchangeState& s)
    {
        // One line per trunk, in the layout trunksStored() builds, so that the two strings can be
        // compared directly. Trunk 20 with no operators, 8007 as its one dedicated line and prefix
        // 1790 gives "20:0,0,0,0,8007,0,0,0,1790".
        QStringList out;
        for (int t = 1; t <= 32; ++t) {
            const sim::Trunk& trunk = s.trunks[t];
            QStringList f;
            if (t <= 16)
                f << (trunk.on ? "开" : "关") << (trunk.computerDuty ? "电脑值班" : "人工值班")
                  << QString::number(trunk.group);
            // The lists hold port numbers, while the database holds extension numbers, hence the
            // look-up in s.ext. Lists shorter than four are padded with "0" to fill the four
            // columns, and their order counts, since the comparison goes slot by slot.
            for (const QList<int>* ports : { &trunk.virtualOperators, &trunk.dedicatedLines })
                for (int k = 0; k < 4; ++k)
                    f << (k < ports->size() ? s.ext[ports->at(k)].number : QStringLiteral("0"));
            f << (trunk.ipPrefix.isEmpty() ? QStringLiteral("0") : trunk.ipPrefix);
            out << QString::number(t) + ':' + f.join(',');
        }
        return out.join('\n');
    }
    static QString trunksStored(const QSqlDatabase& db)
    {
        QStringList out;
        QSqlQuery q(db);
        // The column order has to follow trunksHeld(): 1 to 3 are on/off, mode and group, 4 to 7
        // the operators, 8 to 11 the dedicated lines, 12 the prefix. If the query fails, the
        // result is an empty string, which cannot equal the 32 lines of the other side.
        q.exec(
            "select part, \"on\", hurutype, specgroup, xunizongji1, xunizongji2, xunizongji3, xunizongji4, "
            "zx1, zx2, zx3, zx4, fahaotype from trk order by part");
        while (q.next()) {
            const int t = q.value(0).toInt();
            QStringList f;
            // Trunks 17 to 32 start at column 4, leaving out the three values that trunksHeld()
            // leaves out for them too.
            for (int c = t <= 16 ? 1 : 4; c <= 12; ++c)
                f << q.value(c).toString();
            out << QString::number(t) + ':' + f.join(',');
        }
        return out.join('\n');
    }

private slots:
    void fetchBringsTheDatabaseInLineWithTheExchange()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        RunningProcess sim("pbxsim");
        SimOnLink link(folder);
        QVERIFY(link.start(sim, { "--alive-interval", "0", "--log", folder + "/sim.log" }));
        writeSettings(folder, link.settings() + "[字头]\n字头8=3\n");

        // Keeps the commands in the order they are handed to the link; the wait at the end of the
        // block looks for this same sequence in pbxsim's log.
        QStringList sent;
        ProgramFolder::set(folder);
        QVERIFY(ConnectDatabase());
        {
            // A queue of typed answers: each input prompt takes the first one, and an empty queue
            // answers nullopt, as if nothing was entered. The answers must therefore be queued in
            // the order in which the setters below ask.
            QStringList answers;
            setMsgPresenter([](MsgKind, const QString&, const QString&) { return MsgResult::Yes; });
            setInputPresenter([&answers](const QString&, const QString&) -> std::optional<QString> {
                return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
            });
            Console console(Database::shared());
            QVERIFY(console.loadExtensionLists()); // typed extensions are checked against it
            console.link().open(Settings());
            // Opening the link does not connect it at once. The macro keeps the event loop running
            // until the state changes, and no command is sent before that.
            QTRY_COMPARE_WITH_TIMEOUT(console.link().state(), LinkState::Connected, waitMs(linkMs(10000)));
            const auto send = [&](const QString& hex) {
                sent << hex;
                console.link().SendHex(hex);
            };

            // Every extension first, then single ones.
            BatchFields batch;
            // The batch goes first because it gives the extensions the same values, which the
            // single changes then override. The other way round it would flatten them: port 12
            // would end with class B 2 instead of 0, port 20 with a limit of 7 instead of 45.
            batch.classB = "2";
            batch.talkLimit = "7";
            batch.group = "1";
            QVERIFY(
                applyBatch(planBatch(batch, Database::shared()), Database::shared(), send, &console.board()));

            ExtensionGridModel grid(Database::shared());
            // Loaded after the batch, so the setters start from the values it wrote. They take
            // grid rows, which count from 0 while ports count from 1: row 2 is port 3.
            QVERIFY(grid.reload());
            AckWait ack(console.dispatcher(), &console.link());
            ExtensionSetters setters(Database::shared(), grid, ack, send, &console.board());
            answers << "801";
            setters.SetFJH(2); // port 3
            // Three answers for the three SetJB calls, in that order. The flag chooses the column:
            // false sets class A, true class B, so port 12 gets both and shows that one does not
            // overwrite the other.
            answers << "5"
                    << "0"
                    << "12";
            setters.SetJB(11, false); // port 12: class A 5
            setters.SetJB(11, true); //          class B 0
            setters.SetJB(12, true); // port 13: class B 12
            answers << "45"
                    << "0";
            setters.SetHuchu(19); // port 20: 45 minutes
            setters.SetHuchu(20); // port 21: cancelled
            // SetCJ asks for no value; it flips what the row holds. Port 8 is flipped twice to
            // cover both directions, so it must end where it began while port 7 stays changed.
            setters.SetCJ(6); // port 7: 直拨 -> 拨0
            setters.SetCJ(7); // port 8: 直拨 -> 拨0
            setters.SetCJ(7); //         and back to 直拨
            // The first answer is for SetFZ, the other four for the SetFJZX calls. Port 50 comes
            // after the clearing 0, because its trunk 9 is asserted at the end of the test.
            answers << "4"
                    << "6"
                    << "3"
                    << "0"
                    << "9";
            setters.SetFZ(29); // port 30: group 4
            setters.SetFJZX(39); // port 40: trunk 6
            setters.SetFJZX(40); // port 41: trunk 3
            setters.SetFJZX(41); // port 42: 0 clears them all
            setters.SetFJZX(49); // port 50: trunk 9
            // An answer left over would mean that a setter gave up before asking, and the answers
            // after it would have gone to the wrong setters.
            QVERIFY(answers.isEmpty());

            // The trunks: every trunk first, then trunk by trunk.
            TrunkBatchFields trunkBatch;
            trunkBatch.incomingMode = "人工值班";
            trunkBatch.group = "2";
            trunkBatch.ipPrefix = "1790";
            trunkBatch.ringExtension1 = "8010";
            // The plan needs to know whether a typed ring extension exists; the callback scans
            // ports 1 to 256 of the live board for the number. Nothing is sent or stored until
            // applyBatch() is given the plan, and a plan with a refusal text must not get that
            // far.
            const BatchPlan trunkPlan
                = planTrunkBatch(trunkBatch, Database::shared(), [&console](const QString& n) {
                      for (int p = 1; p <= 256; ++p)
                          if (console.board().extensionNumber(p) == n)
                              return true;
                      return false;
                  });
            QVERIFY(trunkPlan.refusal.isEmpty());
            QVERIFY(applyBatch(trunkPlan, Database::shared(), send, nullptr));
            TrunkGridModel trunks(Database::shared());
            QVERIFY(trunks.reload());
            TrunkSetters trunkSetters(Database::shared(), trunks, ack, send, console.board());
            // Six answers for the first six calls: group, prefix, two operators and two dedicated
            // lines. The last four calls take no typed value. Port 3 was renumbered to 801 above,
            // so the extensions typed here belong to other ports.
            answers << "4"
                    << "1795"
                    << "8005"
                    << "8006"
                    << "8007"
                    << "8004";
            trunkSetters.SetWxqz(2); // trunk 3: group 4
            trunkSetters.SetWxip(2); //          IP 1795
            trunkSetters.SetXNZJ(1, TrunkGridModel::Xunizongji1); // trunk 2: operators 8005, 8006
            trunkSetters.SetXNZJ(1, TrunkGridModel::Xunizongji2);
            trunkSetters.SetZXFJ(19, TrunkGridModel::Zx1); // trunk 20: dedicated line 8007
            // Trunk 2 now has entries of both kinds, which shows that the two groups of slots stay
            // apart: its slots read 8005,8006,0,0,8004,0,0,0.
            trunkSetters.SetZXFJ(1, TrunkGridModel::Zx1); // trunk 2: dedicated line 8004
            trunkSetters.SetWxz(4); // trunk 5: back to computer duty
            trunkSetters.Setwxh(0); // trunk 1 off
            trunkSetters.Setwxh(9); // trunk 10 off
            trunkSetters.SetQXIP(6); // trunk 7: IP cancelled
            QVERIFY(answers.isEmpty());
            // Both sides are joined with ";", so the match requires the whole sequence, in order
            // and with nothing in between. It has to succeed before the block ends, because the
            // Console and its link are destroyed there and commands still on their way could be
            // lost.
            QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").join(';').contains(sent.join(';')),
                                     waitMs(linkMs(15000)));
        }
        // What the console wrote as it went, before anything was fetched.
        const QString trunksWritten = trunksStored(Database::shared().connection());
        // The input presenter refers to the list of answers that went out of scope with the block,
        // so it must not stay installed.
        setInputPresenter(nullptr);
        setMsgPresenter(nullptr);
        // Spoil what the fetch reports. Ports 235 and 256 cannot be reported
        // one by one (their port byte reads EB and 00), so they keep theirs.
        QVERIFY(Database::shared().exec(
            "update yonghu set usernumber=1, \"level\"=9, levelb=9, huchushixian=99, wxfz=9, iszhibo='x' "
            "where part not in (235, 256)"));
        // "?" and -1 can never match what trunksHeld() writes. For the slots and the prefix "0" is
        // also the normal empty value, so it is the filled ones, such as the operators of trunk 2,
        // that show the fetch wrote them.
        QVERIFY(Database::shared().exec(
            "update trk set \"on\"='?', hurutype='?', specgroup=-1, xunizongji1='0', xunizongji2='0', "
            "xunizongji3='0', xunizongji4='0', zx1='0', zx2='0', zx3='0', zx4='0', fahaotype='0'"));
        // The pbxconsole process works on the same database file next, so this process lets go of
        // it first.
        Database::shared().close();
        ProgramFolder::set(QString());

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--verbose", "--fetch-parameters", "--data-dir", folder }));
        // The last report of a fetch.
        QVERIFY(!console.waitForLine("received EA48", linkMs(30000)).isEmpty());
        // Waiting for the exit does more than check the code: the process has finished with the
        // database before the test opens it below.
        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);

        // What pbxsim holds: its state model fed with every command it logged.
        sim::ExchangeState exchange;
        // One pbxsim process served both consoles, so the log holds the setters' commands followed
        // by those of the fetch. Replaying it gives the exchange's state without relying on the
        // database under test.
        const QStringList heard = simLog(folder + "/sim.log");
        QVERIFY(heard.contains("EE230BA234560CEB"));
        for (const QString& command : heard)
            exchange.apply(command);
        // Pins the replayed state to two values typed above, so that the comparison below cannot
        // succeed merely because both sides missed the changes.
        QCOMPARE(exchange.ext[3].number, QStringLiteral("801"));
        QCOMPARE(exchange.ext[50].dedicatedTrunk, 9);

        // A connection of its own, under its own name, reads the file without going through the
        // Database class. The name has to be given back with removeDatabase() at the end.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e-programming");
        db.setDatabaseName(folder + "/switch.mdb");
        QVERIFY(db.open());
        {
            // The query sits in its own block because it holds on to the connection; Qt wants no
            // query or handle left when the connection is removed.
            QSqlQuery q(db);
            QVERIFY(q.exec("select part, usernumber, \"level\", levelb, huchushixian, wxfz, \"yue\", iszhibo "
                           "from yonghu order by part"));
            int rows = 0;
            while (q.next()) {
                const int part = q.value(0).toInt();
                const sim::Extension& e = exchange.ext[part];
                // The two lists have to name the values in the same order; here yue stands against
                // dedicatedTrunk and iszhibo against direct. For port 12 the part from class A to
                // the group is 5,0,7,1: 5 and 0 from SetJB, 7 and 1 from the batch.
                const QString row = QStringList { q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                    q.value(6).toString(), q.value(7).toString() }
                                        .join(',');
                const QString held = QStringList { e.number, QString::number(e.classA),
                    QString::number(e.classB), QString::number(e.talkLimit), QString::number(e.group),
                    QString::number(e.dedicatedTrunk),
                    e.direct ? QStringLiteral("直拨") : QStringLiteral("拨0") }
                                         .join(',');
                QVERIFY2(row == held,
                    qPrintable(QString("port %1: database %2, exchange %3").arg(part).arg(row, held)));
                ++rows;
            }
            // Without the count an empty or short table would pass, since the loop compares just
            // the rows it finds.
            QCOMPARE(rows, 256);
        }
        // The trunks: as the console wrote them, and as the fetch brought them back.
        QCOMPARE(exchange.ringExtensions[0], QStringLiteral("8010"));
        QCOMPARE(exchange.trunks[2].virtualOperators.size(), 2);
        // The log was read after the fetch, so the earlier snapshot is held against the final
        // state. That also requires the fetch to have left the exchange's trunks unchanged.
        QCOMPARE(trunksWritten, trunksHeld(exchange));
        QCOMPARE(trunksStored(db), trunksHeld(exchange));
        db.close();
        // The handle is emptied first, because removing a connection that a QSqlDatabase object
        // still refers to makes Qt warn and leaves that object unusable.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("e2e-programming");
    }

    // The dialling plan and the digit map set through the tabs' operations
    // come back from the exchange by a fetch into the settings file and dhfj.
    void dialPlanAndDigitMapComeBackByAFetch()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        RunningProcess sim("pbxsim");
        SimOnLink link(folder);
        QVERIFY(link.start(sim, { "--alive-interval", "0", "--log", folder + "/sim.log" }));
        writeSettings(folder, link.settings());

        QStringList sent;
        ProgramFolder::set(folder);
        QVERIFY(ConnectDatabase());
        {
            // Taken by the two setDigitExtension calls; the prefix operations get their values as
            // arguments.
            QStringList answers { "8005", "8009" };
            setMsgPresenter([](MsgKind, const QString &, const QString &) { return MsgResult::Yes; });
            setInputPresenter([&answers](const QString &, const QString &) -> std::optional<QString> {
                return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
            });
            Console console(Database::shared());
            QVERIFY(console.loadExtensionLists());
            console.link().open(Settings());
            QTRY_COMPARE_WITH_TIMEOUT(console.link().state(), LinkState::Connected, waitMs(linkMs(10000)));
            const auto send = [&](const QString &hex) {
                sent << hex;
                console.link().SendHex(hex);
            };
            AckWait ack(console.dispatcher(), &console.link());
            PrefixOperations prefixes(Database::shared(), ack, send, nullptr, nullptr);
            QVERIFY(prefixes.changeNumberingPlan("8", "3"));
            // Prefix and remainder are stored joined: "8" and "12" come back as the second
            // outgoing code 812, "7" and "3" as the third, 73.
            QVERIFY(prefixes.setOutgoingCode(2, "8", "12"));
            QVERIFY(prefixes.setOutgoingCode(3, "7", "3"));
            QVERIFY(prefixes.addRestrictedPrefix("010", "一级"));
            IvrOperations ivr(
                Database::shared(), ack, send,
                [&console](const QString &n) {
                    for (int p = 1; p <= 256; ++p)
                        if (console.board().extensionNumber(p) == n)
                            return true;
                    return false;
                },
                nullptr);
            // The first argument is the digit, the second the slot. Digit 2 gets 8005 in fj1 and
            // 8009 in fj2, and fj3 stays "0", which the last query checks.
            ivr.setDigitExtension(2, 1);
            ivr.setDigitExtension(2, 2);
            ivr.setNavigationMode("同时响铃");
            QVERIFY(answers.isEmpty());
            // pbxsim logs the two navigation commands of one send one by one.
            const QString expected = sent.join(';').replace("0CEBEE23", "0CEB;EE23");
            QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").join(';').contains(expected), waitMs(linkMs(15000)));
        }
        setInputPresenter(nullptr);
        setMsgPresenter(nullptr);
        // Spoil what the fetch reports.
        Settings spoilt;
        spoilt.setNumberLength(8, "4");
        spoilt.setSecondOutgoingCode("00");
        spoilt.setThirdOutgoingCode("00");
        QVERIFY(Database::shared().exec("update dhfj set fj1='0', fj2='0'"));
        Database::shared().close();
        ProgramFolder::set(QString());

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--verbose", "--fetch-parameters", "--data-dir", folder }));
        // The digit map is the last report of this fetch.
        QVERIFY(!console.waitForLine("received EA4C", linkMs(30000)).isEmpty());
        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);

        sim::ExchangeState exchange;
        for (const QString &command : simLog(folder + "/sim.log"))
            exchange.apply(command);
        QCOMPARE(exchange.restrictedPrefixes[1], QStringList { "010" });
        QCOMPARE(exchange.navigationMode, 2);
        // The folder was cleared before pbxconsole ran; it is set again so that Settings reads the
        // file that process wrote.
        ProgramFolder::set(folder);
        Settings s;
        // Checked against the replayed exchange and then against the literal 3, so that two
        // equally wrong values do not pass.
        QCOMPARE(s.numberLength(8), QString::number(exchange.prefixLength[8]));
        QCOMPARE(s.numberLength(8), QStringLiteral("3"));
        QCOMPARE(s.secondOutgoingCode(), QStringLiteral("812"));
        QCOMPARE(s.thirdOutgoingCode(), QStringLiteral("73"));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "e2e-dialplan");
        db.setDatabaseName(folder + "/switch.mdb");
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec("select fj1, fj2, fj3 from dhfj where shuzi='2'"));
            QVERIFY(q.next());
            QCOMPARE(QStringList({ q.value(0).toString(), q.value(1).toString(), q.value(2).toString() }),
                     QStringList({ "8005", "8009", "0" }));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("e2e-dialplan");
        ProgramFolder::set(QString());
    }

    // An exchange that takes a change but never answers it: the operator is
    // told the value was kept unconfirmed, the grid marks the cell, and the
    // next fetch (the exchange reporting what it holds) clears the mark.
    void unconfirmedChangeIsMarkedUntilAFetch()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        RunningProcess sim("pbxsim");
        SimOnLink link(folder);
        // pbxsim withholds its answer just for commands with this beginning, which the SetJB call
        // below sends. Other commands are still answered, so the later fetch can complete.
        QVERIFY(link.start(sim, { "--alive-interval", "0", "--no-ack-for", "EE230B61", "--log", folder + "/sim.log" }));
        writeSettings(folder, link.settings());
        ProgramFolder::set(folder);
        QVERIFY(ConnectDatabase());
        {
            QStringList boxes;
            QStringList answers { "3" };
            setMsgPresenter([&boxes](MsgKind, const QString& text, const QString&) {
                boxes << text;
                return MsgResult::Yes;
            });
            setInputPresenter([&answers](const QString&, const QString&) -> std::optional<QString> {
                return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
            });
            Console console(Database::shared());
            QVERIFY(console.loadExtensionLists());
            console.link().open(Settings());
            QTRY_COMPARE_WITH_TIMEOUT(console.link().state(), LinkState::Connected, waitMs(linkMs(10000)));
            ExtensionGridModel grid(Database::shared());
            QVERIFY(grid.reload());
            // The grid and the AckWait share the console's one list of unconfirmed values: the
            // wait adds the change when it times out, the grid looks it up under the table name,
            // and the fetch empties it. With separate lists the cell would never be marked.
            grid.setUnconfirmed(&console.unconfirmed(), QStringLiteral("yonghu"));
            AckWait ack(console.dispatcher(), &console.link());
            ack.setUnconfirmed(&console.unconfirmed());
            ExtensionSetters setters(Database::shared(), grid, ack,
                [&console](const QString& hex) { console.link().sendNow(hex); }, &console.board());
            setters.SetJB(3, false); // port 4 (8004): class A 3
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), waitMs(linkMs(10000)));
            // The text must start with the plain timeout message and yet not be equal to it: the
            // operator also has to be told what became of the value.
            QVERIFY2(boxes.first().startsWith(AckWait::TimeoutText), qPrintable(boxes.first()));
            QVERIFY(boxes.first() != AckWait::TimeoutText);
            const QModelIndex cell = grid.index(3, ExtensionGridModel::Level);
            QCOMPARE(grid.data(cell, Qt::ToolTipRole).toString(), UnconfirmedValues::Text);
            // Despite the timeout the new level stays in the database; the mark on the cell is
            // what sets it apart from a confirmed one.
            QCOMPARE(Database::shared().scalar("select \"level\" from yonghu where part=4").toInt(), 3);

            console.fetchParameters();
            QTRY_VERIFY_WITH_TIMEOUT(console.unconfirmed().size() == 0, waitMs(linkMs(30000)));
            QVERIFY(!grid.data(cell, Qt::ToolTipRole).isValid());
        }
        setInputPresenter(nullptr);
        setMsgPresenter(nullptr);
        Database::shared().close();
        ProgramFolder::set(QString());
    }
};

QTEST_GUILESS_MAIN(TestE2eProgramming)
#include "test_e2e_programming.moc"
