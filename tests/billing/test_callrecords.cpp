/*
 * Feeds exchange messages, written as hex text, through the billing handlers and checks the
 * database rows, signals and commands that come out. Tests of a single step register a CallRecords
 * on its own and fill the trunk slot by hand. Tests of whole call sequences use Handlers, which
 * wires call progress, incoming calls, records and the billing mark to one dispatcher. Each test
 * builds its own BillingFixture first and moves that fixture's clock instead of sleeping, so
 * durations and end times are exact. The reading helpers go through Database::shared(), so they
 * need the fixture's database open.
 */
#include "billingfixture.h"
#include "ptypair.h"

#include "billing/callrecords.h"
#include "billing/charge.h"
#include "billing/repricing.h"
#include "billing/timedtasks.h"
#include "core/backgroundwork.h"
#include "core/settings.h"
#include "db/longwrite.h"
#include "link/dispatcher.h"
#include "monitor/callprogress.h"
#include "monitor/incomingcalls.h"

#include <QSerialPort>
#include <QSignalSpy>

using namespace pbx;

namespace {
const QString T = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Times are seconds and rates are fen. The first rate covers firsttime, and each further everytime
// begun costs everyrate. With 180, 20, 60, 10 and handle 5, a call of 185 seconds costs 20 for the
// first 180, 10 for the minute begun by the last 5 and 5 for handling: 35 fen, stored as 0.35.
void addTariff(const QString &code, const QString &addr, int type, int firsttime, int firstrate, int everytime,
               int everyrate, int handle)
{
    // By default a failed QVERIFY returns from this helper only. The test is marked as failed but
    // its caller runs on, so a wrong price further down may just mean that the tariff was never
    // inserted.
    QVERIFY(ExecSql("insert into telecode(code,addr,\"type\",firsttime,firstrate,everytime,everyrate,handlefeefixed)"
                    " values(?,?,?,?,?,?,?,?)",
                    { code, addr, type, firsttime, firstrate, everytime, everyrate, handle }));
}

// One huadan record as the tests compare it. Money is kept as text so that amounts compare exactly
// rather than as floating-point values, and usetime is in seconds.
struct Row {
    QString calling, endtime, calledno, addr, price, totalfee;
    int type = 0, usetime = 0, flag = 0, handlefee = 0;
    // Stays a QVariant because null and 0 mean different things here: an exchange record stores
    // null, an ordinary trunk call stores 0 and an account call stores its account number.
    QVariant zhanghao;
};

QList<Row> huadan()
{
    QList<Row> rows;
    // The columns are read back by position below, so a change to this list has to be made in the
    // value() indexes too. Ordering by rowid gives the records in the order they were inserted,
    // which the callers of first() and last() rely on.
    auto q = Database::shared().query("select calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,usetime,"
                                      "flag,zhanghao from huadan order by rowid");
    // A query that fails ends the loop at once and yields an empty list. A test expecting no
    // records therefore cannot tell an empty table from an unreadable one by this list alone.
    while (q && q->next()) {
        Row r;
        r.calling = q->value(0).toString();
        r.endtime = q->value(1).toString();
        r.type = q->value(2).toInt();
        r.price = moneyText(moneyFromValue(q->value(3)));
        r.totalfee = moneyText(moneyFromValue(q->value(4)));
        r.calledno = q->value(5).toString();
        r.handlefee = q->value(6).toInt();
        r.addr = q->value(7).toString();
        r.usetime = q->value(8).toInt();
        r.flag = q->value(9).toInt();
        r.zhanghao = q->value(10);
        rows << r;
    }
    return rows;
}

// The records as "calling|calledno|usetime|addr|totalfee|zhanghao", oldest first.
QStringList huadanLines()
{
    QStringList out;
    // A null account is spelled out as "null", since its plain text would be empty and toInt()
    // would make it look like account 0.
    for (const Row &r : huadan())
        out << QStringList { r.calling, r.calledno, QString::number(r.usetime), r.addr, r.totalfee,
                             r.zhanghao.isNull() ? QStringLiteral("null") : r.zhanghao.toString() }
                   .join('|');
    return out;
}

// Every handler the console wires, on the fixture's board and database, with
// a billing delay of 10 seconds.
struct Handlers {
    explicit Handlers(BillingFixture &f)
        : fixture(f)
        , progress(f.board)
        , incoming(f.board, f.db.db())
        , records(f.board, f.db.db(), f.sender(), settings)
        , tasks(f.board, f.db.db(), f.sender(), [] { return TimedTasks::BillingValues { 10, false }; })
    {
        // All three handlers share one dispatcher and one board, so a message fed in a test acts
        // on the same trunk slots that the records are later priced from.
        progress.registerWith(dispatcher);
        incoming.registerWith(dispatcher);
        records.registerWith(dispatcher);
    }
    void feed(const QStringList &messages)
    {
        // Messages are handled one after another in the order given. A sequence has to follow the
        // course of a call, because the digits, extension and caller number build up on the slot
        // from one message to the next.
        for (const QString &m : messages)
            dispatcher.Chuli(m);
    }
    // Lets seconds pass, then runs the one-second timer's billing mark.
    void wait(int seconds)
    {
        // The clock moves before the mark is made, so that the mark sees the time that has just
        // passed. A single mark covers the whole jump: with the delay of 10 seconds, wait(40)
        // after the last digit leaves 30 billable seconds, and two waits of 40 and 30 leave 60.
        now = now.addSecs(seconds);
        fixture.setNow(now);
        tasks.billableSeconds();
    }
    // The link drops, as the console handles it.
    void linkLost(const QDateTime &lastHeard = QDateTime())
    {
        // The records are told first, while the call in charge is still on its trunk slot; the
        // board is told afterwards. With no last-heard time given, the call is counted up to the
        // present: 70 seconds after dialling it is stored with 60.
        records.linkLost(lastHeard);
        fixture.board.linkLost(now);
    }

    // Only a reference: the fixture has to be built before this struct and outlive it, since the
    // handlers work on its board and database.
    BillingFixture &fixture;
    // Taken from the fixture's clock when the struct is built and advanced by wait() alone. A test
    // that calls setNow() on the fixture directly would leave this value behind.
    QDateTime now = Clock::now();
    // Members are constructed in the order they are declared, so settings has to stay above
    // records, whose constructor is given it.
    Settings settings;
    Dispatcher dispatcher;
    CallProgress progress;
    IncomingCalls incoming;
    CallRecords records;
    TimedTasks tasks;
};
} // namespace

// The record handlers over a real switch.mdb: pricing from the tariff table,
// the stored rows, missed calls, the deposit check and forwarding.
class TestCallRecords : public QObject
{
    Q_OBJECT
private slots:
    void tariffLookup_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("addr");
        QTest::newRow("longest prefix wins") << "0105551234" << "0105";
        QTest::newRow("shorter when the longer misses") << "0109" << "010";
        QTest::newRow("first row on ties") << "0215551234" << "021 first";
        QTest::newRow("six digits at most") << "12345678" << "123456";
        QTest::newRow("no row: fallback") << "0305551234" << "系统自认";
        QTest::newRow("fewer digits than six") << "01" << "01";
    }
    void tariffLookup()
    {
        QFETCH(QString, digits);
        QFETCH(QString, addr);
        BillingFixture f;
        QVERIFY(f.db.opened);
        // The overlapping codes set the cases against each other: "0105551234" fits 01, 010 and
        // 0105 and must take the longest, while "0109" falls back to 010. The two 021 rows differ
        // only in their place name, which shows which of them was chosen.
        addTariff("010", "010", 3, 0, 0, 60, 10, 0);
        addTariff("0105", "0105", 3, 0, 0, 60, 10, 0);
        addTariff("021", "021 first", 3, 0, 0, 60, 10, 0);
        addTariff("021", "021 second", 3, 0, 0, 60, 10, 0);
        // A code of seven digits is never matched, since at most six digits of the number are
        // looked up: "12345678" has to end at 123456 although this longer code fits it too.
        addTariff("1234567", "1234567", 3, 0, 0, 60, 10, 0);
        addTariff("123456", "123456", 3, 0, 0, 60, 10, 0);
        addTariff("01", "01", 3, 0, 0, 60, 10, 0);
        const auto r = computeCharge(f.db.db(), digits, 60, ChargeSource::TrunkRelease, QDate(2024, 5, 17));
        QVERIFY(r);
        QCOMPARE(r->place, addr);
    }

    void holidayFirstRowOfToday()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        addTariff("010", "北京", 3, 60, 20, 60, 10, 5);
        // Two rows for the same day and one for the next. The first row of the day has to win:
        // with 50 the 61 seconds cost 20 + 5 + 5 = 30 fen, with 80 they would cost 20 + 8 + 5 =
        // 33. The discount touches only the part after the first period.
        QVERIFY(ExecSql("insert into jieri(\"yue\",ri,zhekou) values(5,17,50),(5,17,80),(5,18,10)"));
        const auto r = computeCharge(f.db.db(), "0105551234", 61, ChargeSource::TrunkRelease, QDate(2024, 5, 17));
        QVERIFY(r);
        QCOMPARE(moneyText(r->total), QStringLiteral("0.3")); // 20 + 10 x 50 % + 5 fen
    }

    // EA17 in each state a trunk can be in when it is released.
    void trunkRelease_data()
    {
        QTest::addColumn<QString>("calling");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("billable");
        QTest::addColumn<QString>("callerNumber");
        QTest::addColumn<int>("account");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QVariant>("zhanghao");
        QTest::addColumn<QString>("missed"); // laidian calling, empty for none
        QTest::addColumn<QString>("lastCaller");
        QTest::newRow("outgoing call") << "8001" << "0105551234" << 185 << "" << 0 << 1 << QVariant(0) << "" << "";
        // A negative count means that the call ended 3 seconds before the billing delay was over.
        // It has digits and an extension but leaves no record.
        QTest::newRow("within the billing delay") << "8001" << "0105551234" << -3 << "" << 0 << 0 << QVariant() << "" << "";
        QTest::newRow("no digits") << "8001" << "" << 40 << "" << 0 << 0 << QVariant() << "" << "";
        QTest::newRow("account call") << "005" << "0105551234" << 185 << "" << 5 << 1 << QVariant(5) << "" << "";
        // Calling "0" marks a caller that no extension answered. The number arrives with a closing
        // C, which must be gone both from the laidian row and from the signal.
        QTest::newRow("missed incoming call") << "0" << "" << 0 << "13800000000C" << 0 << 0 << QVariant() << "13800000000" << "13800000000";
        // Once an extension has answered, the caller's number is still announced but nothing is
        // logged as missed, and without digits there is nothing to charge.
        QTest::newRow("answered incoming call") << "8002" << "" << 0 << "13800000000" << 1858 << 0 << QVariant() << "" << "13800000000";
    }
    void trunkRelease()
    {
        QFETCH(QString, calling);
        QFETCH(QString, digits);
        QFETCH(int, billable);
        QFETCH(QString, callerNumber);
        QFETCH(int, account);
        QFETCH(int, stored);
        QFETCH(QVariant, zhanghao);
        QFETCH(QString, missed);
        QFETCH(QString, lastCaller);
        BillingFixture f;
        QVERIFY(f.db.opened);
        addTariff("0105", "北京", 3, 180, 20, 60, 10, 5);
        Settings settings;
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        Dispatcher d;
        records.registerWith(d);
        QSignalSpy reloads(&records, &CallRecords::recordsChanged);
        QSignalSpy callers(&records, &CallRecords::lastCallerNumberChanged);

        f.board.setTrunkInUse(3);
        // The caption ties extension 8001 to trunk 3 in the same "(3.)" form that the board shows
        // during a call. Without it the later check that the button is cleared would prove
        // nothing.
        f.board.Xiantu("(3.)8001-出外线开始计费");
        TTRK *s = f.board.slot(3);
        s->calling = calling;
        s->digits = digits;
        s->billableSeconds = billable;
        s->callerNumber = callerNumber;
        s->account = account;
        // An arbitrary value that only has to be gone after the release; the test checks for 0 at
        // the end.
        s->reversal = 999;
        d.Chuli("EA1703EB");

        const QList<Row> rows = huadan();
        QCOMPARE(rows.size(), stored);
        // The reload signal follows the stored records one for one, so a release that stores
        // nothing must not make the views reload.
        QCOMPARE(reloads.count(), stored);
        if (stored) {
            const Row &r = rows.first();
            QCOMPARE(r.calling, calling);
            QCOMPARE(r.endtime, QStringLiteral("2024-05-17 09:05:00"));
            QCOMPARE(r.type, 3);
            QCOMPARE(r.price, QStringLiteral("0.2"));
            QCOMPARE(r.totalfee, QStringLiteral("0.35")); // 20 + 10 + 5 fen
            QCOMPARE(r.calledno, digits);
            QCOMPARE(r.handlefee, 1);
            QCOMPARE(r.addr, QStringLiteral("北京"));
            QCOMPARE(r.usetime, 185);
            // The flag is the type of the tariff that priced the call, while the type above is the
            // trunk number. Both are 3 here; the repricing test tells them apart with a tariff of
            // type 9.
            QCOMPARE(r.flag, 3);
            QCOMPARE(r.zhanghao.toInt(), zhanghao.toInt());
        }
        // Without such a row the value is empty and equals the empty expected text. The count that
        // follows is still needed, as it would catch a row stored under another kind or another
        // trunk.
        const QVariant laidian = scalarOf("select calling from laidian where ldlx='未接来电' and callendo='3'");
        QCOMPARE(laidian.toString(), missed);
        QCOMPARE(scalarOf("select count(*) from laidian").toInt(), missed.isEmpty() ? 0 : 1);
        QCOMPARE(callers.count(), lastCaller.isEmpty() ? 0 : 1);
        if (!lastCaller.isEmpty())
            QCOMPARE(callers.at(0).at(0).toString(), lastCaller);
        // Every release leaves the trunk idle.
        QVERIFY(f.board.trunkCell(3).isEmpty());
        // The button was labelled by the caption set above, so this shows that the release also
        // clears the extension's side of the call and not just the trunk cell.
        QVERIFY(f.board.buttonCaption(1).isEmpty());
        QVERIFY(s->calling.isEmpty() && s->digits.isEmpty() && s->callerNumber.isEmpty());
        QCOMPARE(s->account, 0);
        QCOMPARE(s->reversal, 0);
        QCOMPARE(s->billableSeconds, 0);
    }

    void trunkOutsideTheSlotsChangesNothing()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        Settings settings;
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        // The trunk number in the message is hexadecimal, so 1F is 31. The board has a cell for
        // that trunk but no slot holding a call, so the handler has to leave the cell as it was
        // and store nothing.
        f.board.setTrunkInUse(31);
        records.ChuLiZJG("EA171FEB");
        QCOMPARE(f.board.trunkCell(31), QStringLiteral(" 外线31"));
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), 0);
    }

    // Calls that were up when the link dropped (or whose release was lost
    // on the line), then new calls on the same trunk: a call in charge at
    // the drop is stored with what was certain, marked; nothing of it passes
    // to the next calls, which are stored clean. Never caller 0, account
    // 1858 or the digits of two calls glued.
    void callsAfterADrop_data()
    {
        QTest::addColumn<QStringList>("before"); // on trunk 3, then 70 seconds
        QTest::addColumn<bool>("dropped");       // false: only the release was lost
        QTest::addColumn<bool>("callerFirst");   // the next call on the trunk is incoming
        QTest::addColumn<QString>("dropRecord");
        QTest::addColumn<int>("missed"); // the caller that rings after it
        // EA15 gives trunk 3 to extension 1, and each EA16 adds one digit, with 0A standing for 0:
        // 0A, 02, 01, 05 make "0215". EA4F starts the same call for account 5 instead, and EA18
        // carries the digits of a caller's number, here 138.
        const QStringList outgoing { "EA1001EB", "EA150103EB", "EA16030AEB", "EA160302EB", "EA160301EB", "EA160305EB" };
        const QStringList account { "EA4F0503EB", "EA16030AEB", "EA160302EB", "EA160301EB", "EA160305EB" };
        const QStringList answered { "EA1803010308EB", "EA190325EB", "EA16030AEB", "EA160305EB" };
        const QStringList ringing { "EA1803010308EB" };
        struct Case {
            const char *name;
            QStringList before;
            QString dropRecord; // stored at the drop
        };
        // Only calls in charge leave a record at the drop. After 70 seconds they have 70 - 10 = 60
        // billable seconds, which stay inside the tariff's first 180 and cost 20 fen. The answered
        // and the ringing call leave none, even though the answered one has digits on its slot.
        const Case cases[] = {
            { "outgoing call in charge", outgoing, "8001|0215|60|上海[断线]|0.2|0" },
            { "account call in charge", account, "005|0215|60|上海[断线]|0.2|5" },
            { "answered incoming call with digits", answered, "" },
            { "ringing incoming call", ringing, "" },
        };
        for (const Case &c : cases) {
            for (bool dropped : { true, false }) {
                for (bool callerFirst : { true, false }) {
                    // A caller on a slot whose answered call was never
                    // released counts as that call ringing again: it is not
                    // logged as missed.
                    const int missed = !dropped && callerFirst && c.before == answered ? 0 : 1;
                    QTest::addRow("%s, %s, then %s", c.name, dropped ? "drop" : "release lost",
                                  callerFirst ? "a caller" : "an outgoing call")
                        << c.before << dropped << callerFirst << (dropped ? c.dropRecord : QString()) << missed;
                }
            }
        }
    }
    // A drop is noticed only after the exchange has been silent a while: the
    // call in charge is counted up to the last message heard, and ends then.
    void dropBilledToTheLastMessageHeard()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        addTariff("0215", "上海", 3, 180, 20, 60, 10, 0);
        Handlers h(f);
        h.feed({ "EA1001EB", "EA150103EB", "EA16030AEB", "EA160302EB", "EA160301EB", "EA160305EB" });
        // The clock starts at 09:05:00, so the last message counts as heard at 09:05:40.
        h.wait(40); // 30 billable seconds when the exchange was last heard
        const QDateTime lastHeard = h.now;
        h.wait(30); // then silence, until the link is given up
        // The slot has reached 60 billable seconds by now, but the 30 seconds of silence are taken
        // off again: 30 are stored, and the end time is that of the last message rather than of
        // the drop.
        h.linkLost(lastHeard);
        const QList<Row> rows = huadan();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().usetime, 30);
        QCOMPARE(rows.first().endtime, lastHeard.toString("yyyy-MM-dd HH:mm:ss"));
    }

    void callsAfterADrop()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, dropped);
        QFETCH(bool, callerFirst);
        QFETCH(QString, dropRecord);
        QFETCH(int, missed);
        BillingFixture f;
        QVERIFY(f.db.opened);
        addTariff("0215", "上海", 3, 180, 20, 60, 10, 0);
        // The next call dials 8888 and is priced from this row. Had digits of the earlier call
        // stayed on the slot, the number would begin with 0215 and bring the other place and rate
        // into the record.
        addTariff("8", "市话", 9, 180, 10, 60, 10, 0);
        Handlers h(f);
        h.feed(before);
        h.wait(70);
        if (dropped)
            h.linkLost();
        // When only the release was lost, nothing is stored at this point, nor later: the final
        // list then holds just the call of 8006.
        QCOMPARE(huadanLines(), dropRecord.isEmpty() ? QStringList() : QStringList { dropRecord });

        // After the reconnect: a caller that rings and hangs up, an outgoing
        // call (in either order), and an incoming call answered by 8006 that
        // dials digits.
        h.wait(5);
        const QStringList caller { "EA1803010309EB", "EA1703EB" };
        if (callerFirst)
            h.feed(caller);
        h.feed({ "EA1006EB", "EA150603EB", "EA160308EB", "EA160308EB", "EA160308EB", "EA160308EB" });
        h.wait(40);
        h.feed({ "EA1703EB", "EA1306EB" });
        if (!callerFirst)
            h.feed(caller);
        // Answering takes the caller 137 off the missed list, and the digits dialled during an
        // answered call must not turn it into an outgoing one. The trunk is released after 40
        // seconds without a new record.
        h.feed({ "EA1803010307EB", "EA190306EB", "EA160301EB", "EA160302EB" });
        h.wait(40);
        h.feed({ "EA1703EB" });

        QStringList expected;
        if (!dropRecord.isEmpty())
            expected << dropRecord;
        // 40 seconds less the delay of 10 are 30, within the first 180 seconds of tariff 8, hence
        // 10 fen. Anything left over from the dropped call would show in the extension, the
        // digits, the seconds or the account.
        expected << "8006|8888|30|市话|0.1|0";
        QCOMPARE(huadanLines(), expected);
        QCOMPARE(scalarOf("select count(*) from laidian where ldlx='未接来电' and calling='139'").toInt(), missed);
        // Counted a second time without the number, so that the earlier caller 138 or the answered
        // caller 137 wrongly logged as missed would show up.
        QCOMPARE(scalarOf("select count(*) from laidian where ldlx='未接来电'").toInt(), missed);
        QVERIFY(!f.board.slot(3)->busy());
        // No button may still name trunk 3, whichever extension used it. A leftover caption would
        // tie that extension to a later call on the trunk.
        for (int k = 1; k <= Board::ButtonCount; ++k)
            QVERIFY2(!f.board.buttonCaption(k).contains("(3.)"), qPrintable(f.board.buttonCaption(k)));
    }

    // A call that cannot be priced is stored at charge 0 under 未定价 and
    // logged; the trunk is free for the next call, which is priced on its
    // own digits. The deposit check sees the 0 and restricts nobody.
    void unpricedCallIsStored_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("tariffsUnreadable");
        QTest::addColumn<QString>("record");
        QTest::newRow("EA17, tariff query fails") << "EA1703EB" << true << "8001|0215551234|185|未定价|0|0";
        QTest::newRow("EA62, tariff query fails") << "EA620100020301102086A55512E0000000EB" << true
                                                  << "8001|86055512|120|未定价|0|null";
    }
    void unpricedCallIsStored()
    {
        QFETCH(QString, message);
        QFETCH(bool, tariffsUnreadable);
        QFETCH(QString, record);
        BillingFixture f;
        QVERIFY(f.db.opened);
        addTariff("0215", "上海", 3, 180, 20, 60, 10, 0);
        addTariff("8", "市话", 9, 180, 10, 60, 10, 0);
        QVERIFY(ExecSql("update yonghu set limitmoney=100, \"level\"=7 where usernumber=8001"));
        // Puts the extension 1 short of its limit of 100. A made-up price for the unpriced call
        // could push it over and send a level command, while a charge of 0 cannot.
        QVERIFY(ExecSql("insert into huadan(calling,endtime,totalfee) values('8001','2024-01-01 00:00:00',99)"));
        Handlers h(f);
        QSignalSpy reloads(&h.records, &CallRecords::recordsChanged);
        h.feed({ "EA1001EB", "EA150103EB", "EA16030AEB", "EA160302EB", "EA160301EB", "EA160305EB", "EA160305EB",
                 "EA160305EB", "EA160301EB", "EA160302EB", "EA160303EB", "EA160304EB" });
        // Set directly instead of waiting, so that the trunk call has 185 seconds whatever the
        // clock says: 20 + 10 = 30 fen when the tariffs can be read.
        h.fixture.board.slot(3)->billableSeconds = 185;
        if (!message.startsWith("EA17"))
            h.feed({ "EA1703EB" }); // the trunk call ends priced first
        // Renaming the table makes the tariff query itself fail, which is a different case from
        // finding no row: that one gets the fallback price and the place 系统自认.
        if (tariffsUnreadable)
            QVERIFY(ExecSql("alter table telecode rename to telecode_away"));
        h.feed({ message });
        // Put back before any comparison. A failed check leaves the test at once, and the call by
        // 8006 further down needs its tariff again.
        if (tariffsUnreadable)
            QVERIFY(ExecSql("alter table telecode_away rename to telecode"));

        QStringList lines = huadanLines();
        lines.removeFirst(); // the 99
        QCOMPARE(lines.last(), record);
        QCOMPARE(huadan().last().price, QStringLiteral("0"));
        QCOMPARE(huadan().last().flag, 0);
        QVERIFY(f.errorLog().contains("stored unpriced"));
        QVERIFY(f.sent.isEmpty()); // 99 (+ 0.3) + 0 stays below 100
        QCOMPARE(scalarOf("select \"level\" from yonghu where usernumber=8001").toInt(), 7);
        QVERIFY(!f.board.slot(3)->busy());

        // 8006 dials 8888 on the same trunk: its own digits, its own tariff.
        h.feed({ "EA1306EB", "EA1006EB", "EA150603EB", "EA160308EB", "EA160308EB", "EA160308EB", "EA160308EB" });
        h.wait(40);
        h.feed({ "EA1703EB" });
        QCOMPARE(huadanLines().last(), QStringLiteral("8006|8888|30|市话|0.1|0"));
        // One reload for the unpriced record and one for the call of 8006. The EA62 case has one
        // more, for the trunk call that was ended and priced first.
        QCOMPARE(reloads.count(), message.startsWith("EA17") ? 2 : 3);
    }

    // Re-pricing prices the unpriced records with the tariffs that exist now
    // and the holiday of the day the call ended, keeps a drop mark, leaves
    // what still cannot be priced, and touches no priced record.
    void repricingChangesOnlyUnpricedRecords()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        struct Stored {
            const char *calling, *endtime;
            int type;
            const char *calledno;
            int usetime;
            const char *addr;
            QVariant zhanghao;
            double price, totalfee;
            int flag;
        };
        // The records to reprice are known by their place 未定价, with or without a drop mark after
        // it. The rows of 8005 and 8006 have another place and would get a different price today,
        // so they show that a priced record is left alone.
        const Stored stored[] = {
            { "8001", "2024-05-01 10:00:00", 3, "0215551234", 185, "未定价", 0, 0, 0, 0 },
            { "8002", "2024-05-17 09:00:00", 1, "8888", 120, "未定价", QVariant(), 0, 0, 0 },
            { "8003", "2024-05-17 09:00:00", 4, "0215", 60, "未定价[断线]", 0, 0, 0, 0 },
            { "8004", "2024-05-17 09:00:00", 1, "BB", 120, "未定价", QVariant(), 0, 0, 0 },
            { "8005", "2024-05-01 10:00:00", 5, "0215551234", 185, "北京", 0, 0.5, 9.99, 3 },
            { "8006", "2024-05-17 09:00:00", 1, "0305", 120, "系统自认", QVariant(), 0, 7.2, 0 },
            { "8007", "2024-05-17 09:00:00", 6, "0305", 60, "未定价", 0, 0, 0, 0 },
        };
        // The values are bound in the order of the column list, which is not the order of the
        // struct's fields, and handlefee is the constant 1 between calledno and addr.
        for (const Stored &r : stored)
            QVERIFY(ExecSql("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,usetime,"
                            "flag,zhanghao) values(?,?,?,?,?,?,1,?,?,?,?)",
                            { r.calling, r.endtime, r.type, r.price, r.totalfee, r.calledno, r.addr, r.usetime, r.flag,
                              r.zhanghao }));
        addTariff("0215", "上海", 3, 180, 20, 60, 10, 5);
        addTariff("8", "市话", 9, 180, 10, 60, 10, 0);
        QVERIFY(ExecSql("insert into jieri(\"yue\",ri,zhekou) values(5,1,50)"));

        const RepriceResult first = repriceUnpriced(f.db.db());
        QVERIFY(first.ok);
        // The four are 8001, 8002, 8003 and 8007. The one left is 8004, whose called number BB has
        // no digits that could be priced.
        QCOMPARE(first.repriced, 4);
        QCOMPARE(first.left, 1);
        // The 60 seconds of 8003 cost 20 fen without the 5 for handling, which is added only once
        // a call runs past the first 180 seconds. Its drop mark moves over to the new place name.
        const QStringList after {
            "8001|0215551234|185|上海|0.3|0", // 20 + 10 x 50 % (1 May) + 5 fen
            "8002|8888|120|市话|0.1|null",
            "8003|0215|60|上海[断线]|0.2|0",
            "8004|BB|120|未定价|0|null",
            "8005|0215551234|185|北京|9.99|0",
            "8006|0305|120|系统自认|7.2|null",
            "8007|0305|60|系统自认|0.6|0", // no tariff: the trunk call's flat fallback
        };
        QCOMPARE(huadanLines(), after);
        const QList<Row> rows = huadan();
        QCOMPARE(rows.at(0).price, QStringLiteral("0.2"));
        QCOMPARE(rows.at(0).flag, 3);
        // The flag is now the type of the tariff that priced the record, 9, although the record's
        // own type is 1.
        QCOMPARE(rows.at(1).flag, 9);
        QCOMPARE(rows.at(4).price, QStringLiteral("0.5"));
        QCOMPARE(rows.at(0).endtime, QStringLiteral("2024-05-01 10:00:00"));

        // A second run finds only the record that cannot be priced, so repeating it changes
        // nothing and charges nobody twice.
        const RepriceResult again = repriceUnpriced(f.db.db());
        QVERIFY(again.ok);
        QCOMPARE(again.repriced, 0);
        QCOMPARE(again.left, 1);
        QCOMPARE(huadanLines(), after);
    }

    // A repricing on a connection of its own stopped after its first record
    // rolls back whole: every record is as it was.
    void cancelledRepricingChangesNothing()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        for (int i = 0; i < 3; ++i)
            QVERIFY(
                ExecSql("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                        "usetime,flag) values(?,'2024-05-02 10:00:00',1,0,0,'0215551234',1,'未定价',185,0)",
                    { QString::number(8001 + i) }));
        addTariff("0215", "上海", 3, 180, 20, 60, 10, 5);
        const QStringList before = huadanLines();
        std::atomic_bool cancel { false };
        qint64 told = 0;
        // The callback asks for the stop as soon as the first of three records is reported done.
        // The work is then halfway through its changes, which is the state that has to be undone.
        const WorkControl control { &cancel, [&](qint64 done, qint64) {
                                       told = done;
                                       cancel = true;
                                   } };
        RepriceResult r;
        // The result says only that the work ran on a connection of its own. How the repricing
        // itself went is in r, which here is both not ok and cancelled.
        QVERIFY(withOwnConnection(f.db.db(), [&](Database& own) { r = repriceUnpriced(own, control); }));
        QVERIFY(!r.ok);
        QVERIFY(r.cancelled);
        // Had the work carried on after the request, the callback would have been called again and
        // left 2 or 3 here.
        QCOMPARE(told, qint64(1));
        QCOMPARE(huadanLines(), before);
    }

    void exchangeRecord_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("calling");
        QTest::addColumn<QString>("calledno");
        QTest::addColumn<QString>("endtime");
        QTest::addColumn<int>("usetime");
        QTest::addColumn<QString>("totalfee");
        QTest::addColumn<QString>("addr");
        // 0C is position 12 and gives 8012, 0A is 10 minutes or 600 seconds, and 03011020 is 1
        // March 10:20 with the year taken from the clock. In the number A stands for 0 and E ends
        // it, so 86A55512E reads 86055512. Without a tariff row the 10 minutes cost 10 x 0.22 =
        // 2.2.
        QTest::newRow("EA62") << "EA620C000A0301102086A55512E0000000EB" << 1 << "8012" << "86055512"
                              << "2024-03-01 10:20:00" << 600 << "2.2" << "系统自认";
        // EA69 has two bytes where EA62 has one before the duration. They do not enter the record,
        // so the same call gives the same row in either form.
        QTest::newRow("EA69") << "EA690C12340A0301102086A55512E0000000EB" << 1 << "8012" << "86055512"
                              << "2024-03-01 10:20:00" << 600 << "2.2" << "系统自认";
        // A date that does not exist must not lose the charge: the record takes the present time
        // as its end and carries a mark after the place. The leading 0 of the number field is a
        // filler, and the A after it is the digit 0.
        QTest::newRow("month 13: stored now, marked") << "EA62010002130110200A12E000000000EB" << 1 << "8001" << "012"
                                                      << "2024-05-17 09:05:00" << 120 << "7.2" << "系统自认[日期无效]";
        QTest::newRow("position 0: nothing") << "EA62000002030110200A12E000000000EB" << 0 << "" << "" << "" << 0 << ""
                                             << "";
        QTest::newRow("digits that are no number: not a call") << "EA6201000203011020BBE0000000000000EB" << 0
                                                               << "" << "" << "" << 0 << "" << "";
        QTest::newRow("no end mark: nothing") << "EA6201000203011020111111111111111111" << 0 << "" << "" << "" << 0 << ""
                                              << "";
    }
    void exchangeRecord()
    {
        QFETCH(QString, message);
        QFETCH(int, records);
        QFETCH(QString, calling);
        QFETCH(QString, calledno);
        QFETCH(QString, endtime);
        QFETCH(int, usetime);
        QFETCH(QString, totalfee);
        BillingFixture f;
        QVERIFY(f.db.opened);
        Settings settings;
        CallRecords records_(f.board, f.db.db(), f.sender(), settings);
        Dispatcher d;
        records_.registerWith(d);
        QSignalSpy reloads(&records_, &CallRecords::recordsChanged);
        d.Chuli(message);
        const QList<Row> rows = huadan();
        QCOMPARE(rows.size(), records);
        QCOMPARE(reloads.count(), records);
        if (!records)
            return;
        const Row &r = rows.first();
        QCOMPARE(r.calling, calling);
        QCOMPARE(r.calledno, calledno);
        QCOMPARE(r.endtime, endtime);
        QCOMPARE(r.usetime, usetime);
        QCOMPARE(r.totalfee, totalfee);
        QCOMPARE(r.price, QStringLiteral("0"));
        QCOMPARE(r.type, 1);
        QCOMPARE(r.handlefee, 1);
        // QTEST compares with the data column of that name directly, which is why addr is not
        // fetched at the top like the others.
        QTEST(r.addr, "addr");
        QCOMPARE(r.flag, 0);
        QVERIFY(r.zhanghao.isNull());
    }

    // The exchange sends a record again when the link dropped before the
    // console confirmed it: the same message is stored, charged and forwarded
    // once; any field that differs makes it another call.
    void exchangeRecordSentAgain_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("daysBetween");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("levelCommands"); // the deposit limit reached by a second charge
        QTest::addColumn<bool>("yearKey"); // the first stored by a console that keyed records by the year
        const QString r = "EA620C000A0301102086A55512E0000000EB";
        QTest::newRow("EA62 twice") << r << r << 0 << 1 << 0 << false;
        QTest::newRow("EA69 twice") << "EA690C12340A0301102086A55512E0000000EB"
                                    << "EA690C12340A0301102086A55512E0000000EB" << 0 << 1 << 0 << false;
        QTest::newRow("a day later, same message") << r << r << 1 << 1 << 0 << false;
        // The end time falls back to the present, which is a day later the second time. The record
        // still has to be recognised, so that changing time cannot be what tells two calls apart.
        QTest::newRow("bad date, now differs") << "EA620C000A1301102086A55512E0000000EB"
                                               << "EA620C000A1301102086A55512E0000000EB" << 1 << 1 << 0 << false;
        // The message carries no year. 366 days later the clock gives 2025, so the same bytes mean
        // a call on 1 March 2025 and are charged again.
        QTest::newRow("a year later") << r << r << 366 << 2 << 1 << false;
        // Each extension has one charge of 2.2 under its own limit of 4, so there are two records
        // but no command. In the cases with one extension the sum is at least 4.4 and reaches the
        // limit.
        QTest::newRow("other extension") << r << "EA620D000A0301102086A55512E0000000EB" << 0 << 2 << 0 << false;
        QTest::newRow("other unused byte") << r << "EA620C010A0301102086A55512E0000000EB" << 0 << 2 << 1 << false;
        QTest::newRow("other duration") << r << "EA620C000B0301102086A55512E0000000EB" << 0 << 2 << 1 << false;
        QTest::newRow("other minute") << r << "EA620C000A0301102186A55512E0000000EB" << 0 << 2 << 1 << false;
        QTest::newRow("other digits") << r << "EA620C000A0301102086A55513E0000000EB" << 0 << 2 << 1 << false;
        QTest::newRow("EA62 then EA69") << r << "EA690C00000A0301102086A55512E0000000EB" << 0 << 2 << 1 << false;
        // Settled before it came again: kept among the settled records, and
        // not stored nor charged a second time.
        QTest::newRow("settled in between") << r << r << -1 << 0 << 0 << false;
        // Stored before records were keyed by their end time: found all the same.
        QTest::newRow("stored keyed by the year") << r << r << 0 << 1 << 0 << true;
        QTest::newRow("settled keyed by the year") << r << r << -1 << 0 << 0 << true;
        QTest::newRow("year key, other minute") << r << "EA620C000A0301102186A55512E0000000EB" << 0 << 2 << 1 << true;
    }
    void exchangeRecordSentAgain()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, daysBetween);
        QFETCH(int, records);
        QFETCH(int, levelCommands);
        QFETCH(bool, yearKey);
        BillingFixture f;
        QVERIFY(f.db.opened);
        // One record of 2.2 stays below the limit, two would reach it.
        QVERIFY(ExecSql("update yonghu set limitmoney=4 where usernumber in (8012, 8013)"));
        Settings settings;
        CallRecords records_(f.board, f.db.db(), f.sender(), settings);
        Dispatcher d;
        records_.registerWith(d);
        QSignalSpy reloads(&records_, &CallRecords::recordsChanged);
        d.Chuli(first);
        // Rewrites the stored key to the shorter form: the first 4 characters are the year, and
        // from character 20 on come the space and the message, so the 19 characters of the time
        // shrink to 4.
        if (yearKey) {
            // "2024-03-01 10:20:00 EA62..." as "2024 EA62...".
            QVERIFY(ExecSql("update huadan set recordkey = substr(recordkey, 1, 4) || substr(recordkey, 20)"
                            " where recordkey like '____-__-__ __:__:__ %'"));
            QCOMPARE(scalarOf("select count(*) from huadan where recordkey like '2024 EA6%'").toInt(), 1);
        }
        // A negative number of days is a marker rather than a time: the record is moved to
        // huadan_settled and the clock stays on the same day.
        const bool settledBetween = daysBetween < 0;
        if (settledBetween) {
            QVERIFY(ExecSql("insert into huadan_settled (calling, endtime, totalfee, recordkey, settledat, settledby)"
                            " select calling, endtime, totalfee, recordkey, '2024-05-17 09:01:00', 'admin' from huadan"));
            QVERIFY(ExecSql("delete from huadan"));
            daysBetween = 0;
        }
        f.setNow(QDateTime(QDate(2024, 5, 17).addDays(daysBetween), QTime(9, 5, 0)));
        d.Chuli(second);
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), records);
        // The settled case has no row left in huadan but still one reload from the first message;
        // the repeat must not add another.
        QCOMPARE(reloads.count(), settledBetween ? 1 : records);
        QCOMPARE(f.sent.size(), levelCommands);
        // A repeated record is an ordinary event and must not be written to the error log.
        QVERIFY(f.errorLog().isEmpty());
    }

    void deposit_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("calling");
        QTest::addColumn<QString>("command");
        QTest::newRow("99.9 + 0.2 reaches 100") << "100" << QStringList { "99.9" } << "8001" << "EE230B618AA1A00CEB";
        QTest::newRow("exactly the limit") << "0.8" << QStringList { "0.7", "0.1" } << "8001" << "EE230B618AA1A00CEB";
        QTest::newRow("below the limit") << "100.3" << QStringList { "99.9" } << "8001" << "";
        QTest::newRow("limit 0: never") << "0" << QStringList { "5000" } << "8001" << "";
        QTest::newRow("other parties do not count") << "100" << QStringList { "99.9" } << "8002" << "";
        QTest::newRow("account 005 without a yonghu row") << "100" << QStringList { "99.9" } << "005" << "";
    }
    void deposit()
    {
        QFETCH(QString, limit);
        QFETCH(QStringList, before);
        QFETCH(QString, calling);
        QFETCH(QString, command);
        BillingFixture f;
        QVERIFY(f.db.opened);
        QVERIFY(ExecSql("update yonghu set limitmoney=?, \"level\"=7 where usernumber=8001", { limit.toDouble() }));
        for (const QString &fee : before)
            QVERIFY(ExecSql("insert into huadan(calling,endtime,totalfee) values('8001','2024-01-01 00:00:00',?)",
                            { fee.toDouble() }));
        // The latest charge goes to the party being checked. For 8001 it makes 99.9 + 0.2 = 100.1
        // and passes the limit of 100; for 8002 or 005 it leaves the 99.9 of 8001 as it was.
        QVERIFY(ExecSql("insert into huadan(calling,endtime,totalfee) values(?,'2024-01-01 00:00:00',0.2)", { calling }));
        if (command.isEmpty() && limit == "100.3")
            QVERIFY(ExecSql("delete from huadan where calling='8001' and totalfee=0.2")); // 99.9 < 100.3
        Deposit deposit(f.db.db(), f.sender());
        deposit.YaJin(calling);
        QCOMPARE(f.sent, command.isEmpty() ? QStringList() : QStringList { command });
        // The level in the database has to follow the command: 0 when one was sent, and still the
        // 7 set above when none was.
        QCOMPARE(scalarOf("select \"level\" from yonghu where usernumber=8001").toInt(), command.isEmpty() ? 7 : 0);
    }

    // The deposit check after a stored exchange record sends the level command.
    void exchangeRecordRunsTheDepositCheck()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        QVERIFY(ExecSql("update yonghu set limitmoney=100 where usernumber=8001"));
        QVERIFY(ExecSql("insert into huadan(calling,endtime,totalfee) values('8001','2024-01-01 00:00:00',99.9)"));
        Settings settings;
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        // The charge of 0.22 brings 99.9 to 100.12, past the limit of 100, so the new record has
        // to be stored before the check adds up what was spent.
        records.ShouHua("EA62010001030110206E00000000000000EB"); // 1 minute to 6: 0.22
        QCOMPARE(f.sent, QStringList { "EE230B618AA1A00CEB" });
        QCOMPARE(scalarOf("select \"level\" from yonghu where part=1").toInt(), 0);
    }

    // A record the database refuses is written whole to the error log and
    // shown; the rest of the handling goes on.
    void failedInsertIsLoggedWhole()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        // Makes the database refuse inserts into huadan only, so that reading tariffs still works
        // and the record is fully priced when its storing fails.
        QVERIFY(refuseWrites("insert", "huadan", "disk full"));
        Settings settings;
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        QSignalSpy failed(&records, &CallRecords::recordStoreFailed);
        QSignalSpy reloads(&records, &CallRecords::recordsChanged);
        TTRK *s = f.board.slot(2);
        s->calling = "8001";
        s->digits = "0205551234";
        s->billableSeconds = 185;
        records.ChuLiZJG("EA1702EB");
        QCOMPARE(failed.count(), 1);
        // The reload and the freeing of the slot happen although nothing was stored: a refused
        // record must not keep its digits for the next call on the trunk.
        QCOMPARE(reloads.count(), 1);
        QVERIFY(s->digits.isEmpty());
        const QString log = f.errorLog();
        // The log has to hold each column, since it is the only place where this call can still be
        // found. No tariff fits 0205551234, so price and total are both the flat 0.6 of a trunk
        // call and the flag is 0; the type is the trunk number 2.
        for (const char *part : { "calling=8001", "endtime=2024-05-17 09:05:00", "type=2", "price=0.6", "totalfee=0.6",
                                  "calledno=0205551234", "handlefee=1", "addr=系统自认", "usetime=185", "flag=0",
                                  "zhanghao=0" })
            QVERIFY2(log.contains(QString::fromUtf8(part)), part);
    }

    void forwardingToThePortAndHdTxt()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        PtyPair pty(f.db.file("forward-tty"), f.db.file("printer-tty"));
        QVERIFY2(pty.ready(), "socat is needed for the forwarding test");
        const QString &console = pty.first;
        QSerialPort printer(pty.second);
        // The reading end is opened before a record is handled, so that the forwarded lines have a
        // receiver from the start.
        QVERIFY(printer.open(QIODevice::ReadOnly));

        Settings settings;
        settings.setForwardingPort("2");
        settings.setSerialDevice(2, console);
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        QVERIFY(records.forwarder().enabled());
        records.ShouHua("EA620C000A0301102086A55512E0000000EB");
        records.ShouHuaZhang("EA690C12340A0301102086A55512E0000000EB");

        const QByteArray line = "T8012,86055512             ,2024-03-01 10:20:00  ,600   ,0     ,2.2   ,01,00,D\n\r";
        QByteArray received;
        // The macro evaluates its first argument again at each attempt, so the bytes that arrive
        // in pieces are collected until both lines are there.
        QTRY_COMPARE((received += printer.readAll()), line + line);
        QFile hd(f.db.file("hd.txt"));
        QVERIFY(hd.open(QIODevice::ReadOnly));
        // The file holds the same bytes as the port, with a further CR LF after each line.
        QCOMPARE(hd.readAll(), line + "\r\n" + line + "\r\n");
    }

    // Line noise: a record whose called number is empty or holds a nibble no
    // dialled digit is ("F", "B") is no call. It is kept whole in
    // rejected_records, logged once (also when the exchange sends it again)
    // and bills nothing.
    void lineNoiseIsRejected_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("calledno");
        QTest::addColumn<QString>("reason");
        // This message is one byte shorter than a regular one, so the 16 characters of the number
        // field take in the closing EB. The field is kept as it came, without decoding.
        QTest::newRow("F nibbles") << "EA620C000A03011020997F7F7FE00000EB" << "997F7F7FE00000EB" << "被叫号码含非数字“F”";
        QTest::newRow("empty") << "EA620C000A030110200E00000000000000EB" << "0E00000000000000" << "被叫号码为空";
        // In the raw field 0 is only a filler, as the digit 0 is sent as A. A field of zeros
        // therefore counts as empty and not as a number.
        QTest::newRow("fillers only") << "EA620C000A030110200000000000000000EB" << "0000000000000000" << "被叫号码为空";
        QTest::newRow("EA69, C before the end mark") << "EA690C12340A0301102086C5E000000000EB" << "86C5E000000000EB"
                                                     << "被叫号码含非数字“C”";
    }
    void lineNoiseIsRejected()
    {
        QFETCH(QString, message);
        BillingFixture f;
        QVERIFY(f.db.opened);
        Settings settings;
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        Dispatcher d;
        records.registerWith(d);
        QSignalSpy rejected(&records, &CallRecords::recordRejected);
        QSignalSpy reloads(&records, &CallRecords::recordsChanged);
        d.Chuli(message);
        d.Chuli(message); // sent again: still one
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), 0);
        QCOMPARE(scalarOf("select coalesce(sum(spent),0) from huadan_spent").toInt(), 0);
        QCOMPARE(reloads.count(), 0);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(scalarOf("select count(*) from rejected_records").toInt(), 1);
        auto q = f.db.db().query("select code, calling, calledno, message, reason, received from rejected_records");
        QVERIFY(q && q->next());
        QCOMPARE(q->value(0).toString(), message.left(4));
        QCOMPARE(q->value(1).toString(), QStringLiteral("8012"));
        QTEST(q->value(2).toString(), "calledno");
        QCOMPARE(q->value(3).toString(), message);
        QTEST(q->value(4).toString(), "reason");
        QVERIFY(!q->value(5).toString().isEmpty());
        // The whole message can be found in the log, but just once, although it was handled twice.
        QCOMPARE(f.errorLog().count(message), 1);
        QVERIFY(f.sent.isEmpty());
    }

    // EA17 prices what EA16 collected: digits that are no number (which EA16
    // never makes) are rejected the same way; the trunk is freed.
    void trunkCallWithoutANumberIsRejected()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        Handlers h(f);
        h.feed({ "EA1001EB", "EA150103EB", "EA160302EB" });
        // The slot now holds "2F". The bad digit has to be added by hand, and the 185 seconds make
        // sure that the call is turned down for its number and not for being too short.
        h.fixture.board.slot(3)->digits += QStringLiteral("F");
        h.fixture.board.slot(3)->billableSeconds = 185;
        h.feed({ "EA1703EB" });
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), 0);
        QCOMPARE(scalarOf("select code || '|' || calling || '|' || calledno from rejected_records").toString(),
                 QStringLiteral("EA17|8001|2F"));
        QVERIFY(!f.board.slot(3)->busy());
    }

    // hd.txt gets every line, also when the forwarding device cannot be
    // opened; the line owed is gone from the database once written.
    void hdTxtWithoutTheDevice()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        Settings settings;
        settings.setForwardingPort("2");
        settings.setSerialDevice(2, f.db.file("no-such-tty"));
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        records.ShouHua("EA620C000A0301102086A55512E0000000EB");
        // Ends a minute later than the first. The identical message would be taken for a repeat
        // and would not produce a second line.
        records.ShouHua("EA620C000A0301102186A55512E0000000EB");
        QFile hd(f.db.file("hd.txt"));
        QVERIFY(hd.open(QIODevice::ReadOnly));
        const QByteArray text = hd.readAll();
        QCOMPARE(text.count("T8012,86055512"), 2);
        QVERIFY(text.contains("2024-03-01 10:20:00") && text.contains("2024-03-01 10:21:00"));
        QCOMPARE(QFileInfo(hd).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(f.errorLog().contains("no-such-tty"));
        // Lines are cleared from the table after the handler has returned, so the check waits for
        // it. The missing device must not hold them back once hd.txt has them.
        QTRY_COMPARE(scalarOf("select count(*) from record_lines").toInt(), 0);
    }

    // A crash between a record's commit and its line leaves the line owed:
    // the next start sends the lines hd.txt does not end with, in order,
    // once, and the owed rows go.
    void owedLinesAreSentAtStart()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        PtyPair pty(f.db.file("forward-tty"), f.db.file("printer-tty"));
        QVERIFY2(pty.ready(), "socat is needed for the forwarding test");
        QSerialPort printer(pty.second);
        QVERIFY(printer.open(QIODevice::ReadOnly));
        Settings settings;
        settings.setForwardingPort("2");
        settings.setSerialDevice(2, pty.first);
        const QStringList lines { "T8001,1\n\r", "T8002,2\n\r", "T8003,3\n\r" };
        // The numbers start at 7 rather than 1, so the sending has to go by their order and cannot
        // count on a fixed first number.
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY(ExecSql(QStringLiteral("insert into record_lines(desk,seq,line) values(?,?,?)"),
                            { CallRecords::deskName(), 7 + i, lines.at(i) }));
        // Another desk's line is not this one's to send.
        QVERIFY(ExecSql("insert into record_lines(desk,seq,line) values('elsewhere',1,'T9999\n\r')"));
        {
            // The inner block closes the file before the records are built, so that the line is on
            // disk when the owed lines are compared with the end of hd.txt.
            QFile hd(f.db.file("hd.txt"));
            QVERIFY(hd.open(QIODevice::WriteOnly));
            hd.write("T7000,0\n\r\r\n" + lines.at(0).toLatin1() + "\r\n"); // the first made it before the crash
        }
        // Building the handler is what sends the owed lines; no message is needed. The first line
        // is already at the end of hd.txt and is skipped, which leaves T8002 and T8003 for the
        // port.
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        QByteArray received;
        const QByteArray expected = (lines.at(1) + lines.at(2)).toLatin1();
        QTRY_COMPARE((received += printer.readAll()), expected);
        QFile hd(f.db.file("hd.txt"));
        QVERIFY(hd.open(QIODevice::ReadOnly));
        QCOMPARE(hd.readAll(), "T7000,0\n\r\r\n" + (lines.at(0) + "\r\n" + lines.at(1) + "\r\n" + lines.at(2) + "\r\n").toLatin1());
        // The row left over belongs to the other desk. The three owed ones are gone, including the
        // one that was only found in the file.
        QCOMPARE(scalarOf("select count(*) from record_lines").toInt(), 1);
        // The next record continues the numbering after the owed ones.
        records.ShouHua("EA620C000A0301102086A55512E0000000EB");
        QTRY_VERIFY((received += printer.readAll()).contains("T8012"));
        // The new record's own line is removed as well once it is sent, which brings the count
        // back to the other desk's single row.
        QTRY_COMPARE(scalarOf("select count(*) from record_lines").toInt(), 1);
    }

    void noForwardingTouchesNothing()
    {
        BillingFixture f;
        QVERIFY(f.db.opened);
        Settings settings; // [转发话单] 串口 defaults to 无
        CallRecords records(f.board, f.db.db(), f.sender(), settings);
        QVERIFY(!records.forwarder().enabled());
        records.ShouHua("EA620C000A0301102086A55512E0000000EB");
        // The record is still stored and charged; without a forwarding port only the line and the
        // file are left out.
        QCOMPARE(scalarOf("select count(*) from huadan").toInt(), 1);
        QVERIFY(!QFileInfo::exists(f.db.file("hd.txt")));
    }
};

// An application without a GUI is enough, and its event loop is what the QTRY checks run while
// they wait for the port and the table.
QTEST_GUILESS_MAIN(TestCallRecords)
#include "test_callrecords.moc"
