// Scenario files and generated traffic of the simulated exchange.

#include "sim/scenario.h"
#include "sim/traffic.h"

#include <QtTest>

#include <map>

using namespace pbx::sim;

namespace {

// "delay hex" per step, or "delay wait" / "delay waitfor PREFIX/timeout".
QStringList describe(const QList<ScenarioStep> &steps)
{
    QStringList out;
    for (const ScenarioStep &s : steps) {
        // The order of the tests matters: a step with a message is shown by it, one with a prefix
        // as a waitfor, and one with neither is a plain pause.
        if (!s.hex.isEmpty())
            out << QStringLiteral("%1 %2").arg(s.delayMs).arg(s.hex);
        else if (!s.waitFor.isEmpty())
            out << QStringLiteral("%1 waitfor %2/%3").arg(s.delayMs).arg(s.waitFor).arg(s.timeoutMs);
        else
            out << QStringLiteral("%1 wait").arg(s.delayMs);
    }
    return out;
}

} // namespace

// The parser tests turn scenario text into steps and compare them as short strings, or compare the
// error message. The traffic tests drive TrafficGenerator directly: one replays its events against
// a model of ports and trunks, the other compares generators step by step.
class TestSimScenario : public QObject
{
    Q_OBJECT
private slots:
    void items_data();
    void items();
    void faults_data();
    void faults();
    void trafficIsConsistent();
    void trafficIsDeterministic();
};

void TestSimScenario::items_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");

    // A leading number is the delay in milliseconds before the message. Spaces inside the hex are
    // dropped, and a wait without a unit is in milliseconds, so 250 stays 250 and 2s becomes 2000.
    QTest::newRow("raw with delay and comments")
        << "# a comment\n\n500 EA1005EB\nEA 13 05 EB  # trailing\nwait 250\nwait 2s\n"
        << QStringList{"500 EA1005EB", "0 EA1305EB", "250 wait", "2000 wait"};
    // The prefix is stored in upper case whatever the file has. With no timeout given the step
    // carries -1.
    QTest::newRow("waitfor")
        << "waitfor ee230b75\nwaitfor EE67 timeout=3000"
        << QStringList{"0 waitfor EE230B75/-1", "0 waitfor EE67/3000"};
    // Off hook, seize, one EA16 per digit (0 as 10), on hook after the talk, release.
    QTest::newRow("outgoing")
        << "outgoing port=5 trunk=3 digits=021 talk=65"
        << QStringList{"0 EA1005EB", "100 EA150503EB", "100 EA16030AEB", "100 EA160302EB", "100 EA160301EB",
                       "65000 EA1305EB", "100 EA1703EB"};
    // The gap replaces the default 100 ms between messages, but not the talk time before the
    // on-hook message.
    QTest::newRow("outgoing short talk and gap")
        << "outgoing port=255 trunk=30 digits=8 talk=500ms gap=20"
        << QStringList{"0 EA10FFEB", "20 EA15FF1EEB", "20 EA161E08EB", "500 EA13FFEB", "20 EA171EEB"};
    // Three repeats send the caller message three times, one ring interval apart. Port 7 then goes
    // off hook before EA19 reports the answer, and the trunk is released last.
    QTest::newRow("incoming answered")
        << "incoming trunk=2 caller=1390 repeats=3 answer=port:7 talk=30 ring=1s"
        << QStringList{"0 EA18020103090AEB", "1000 EA18020103090AEB", "1000 EA18020103090AEB",
                       "100 EA1007EB", "100 EA190207EB", "30000 EA1307EB", "100 EA1702EB"};
    // A bare ring value is in milliseconds, while a bare talk value is in seconds: ring=300 waits
    // 300 ms, but talk=30 above waits 30000.
    QTest::newRow("incoming missed")
        << "incoming trunk=2 caller=5 answer=none ring=300"
        << QStringList{"0 EA180205EB", "300 EA1202EB", "100 EA1702EB"};
    // The reversal message EA61 follows the last digit, and the talk time counts from it.
    QTest::newRow("outgoing with reversal")
        << "outgoing port=5 trunk=3 digits=1 talk=1 reversal=yes"
        << QStringList{"0 EA1005EB", "100 EA150503EB", "100 EA160301EB", "100 EA6103EB", "1000 EA1305EB",
                       "100 EA1703EB"};
    // An account call has no port, so there is no on-hook message and the release follows the talk
    // time directly.
    QTest::newRow("account call")
        << "account account=12 trunk=3 digits=10 talk=2"
        << QStringList{"0 EA4F0C03EB", "100 EA160301EB", "100 EA16030AEB", "2000 EA1703EB"};
    QTest::newRow("internal")
        << "internal from=5 to=6 talk=1"
        << QStringList{"0 EA1005EB", "100 EA110605EB", "1000 EA1305EB", "100 EA1306EB"};
    // The trunk is left out here and comes out as 01.
    QTest::newRow("record ea62")
        << "record ea62 port=5 minutes=10 end=2024-03-01T10:20 digits=86055512"
        << QStringList{"0 EA6205010A0301102086A55512E0000000EB"};
    QTest::newRow("record ea69")
        << "record ea69 port=5 trunk=2 account=5 minutes=1 end=2024-12-31T23:59 digits=0"
        << QStringList{"0 EA690502050112312359AE00000000000000EB"};
}

void TestSimScenario::items()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    // Starts with a text that is not empty, so the check below proves that a successful parse
    // clears it.
    QString error = "unset";
    const QList<ScenarioStep> parsed = parseScenario(text, &error);
    QCOMPARE(error, QString());
    QCOMPARE(describe(parsed), steps);
}

void TestSimScenario::faults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("odd hex") << "EA100" << "line 1: not a message in hex: EA100";
    QTest::newRow("not hex") << "\nhello" << "line 2: not a message in hex: hello";
    QTest::newRow("wait without time") << "wait" << "line 1: wait needs one duration";
    QTest::newRow("port out of range") << "outgoing port=257 trunk=1 digits=1" << "line 1: port must be 1..256";
    QTest::newRow("missing digits") << "outgoing port=1 trunk=1" << "line 1: digits must be decimal digits";
    QTest::newRow("bad answer") << "incoming trunk=1 caller=1 answer=7" << "line 1: answer must be port:N or none";
    QTest::newRow("bad record kind") << "record ea70 port=1 digits=1" << "line 1: record must be ea62 or ea69";
    QTest::newRow("unknown key") << "outgoing port=1 trunk=1 digits=1 tlak=5" << "line 1: unknown key tlak";
    QTest::newRow("bad talk") << "outgoing port=1 trunk=1 digits=1 talk=soon" << "line 1: talk is not a duration";
}

void TestSimScenario::faults()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString got;
    // A faulty scenario yields no steps, so a caller cannot run part of it by mistake.
    QVERIFY(parseScenario(text, &got).isEmpty());
    QCOMPARE(got, error);
}

void TestSimScenario::trafficIsConsistent()
{
    // Replays the generated messages and checks each against the busy state of
    // its port and trunk, as the console's board would see them.
    TrafficGenerator gen(600, 7, 20, QDateTime(QDate(2024, 5, 17), QTime(9, 0)));
    // Looking up a port or trunk not seen before creates an idle entry, false or an empty string,
    // so no setup is needed.
    std::map<int, bool> portBusy;
    std::map<int, QString> trunkCall; // "" idle, "out" or the ringing caller text
    std::map<QString, int> codes;
    qint64 last = 0;
    int events = 0;
    // Skips the four characters of the code and reads data byte i. For messages with one data
    // byte, b is the terminator and is not used below.
    const auto byteAt = [](const QString &hex, int i) { return hex.mid(4 + 2 * i, 2).toInt(nullptr, 16); };

    while (gen.hasNext()) {
        // From the 600th event no new calls arrive, so the loop goes on until the calls under way
        // have ended and the idle checks below can hold.
        if (++events == 600)
            gen.stopArrivals();
        const TrafficEvent e = gen.next();
        if (e.hex.isEmpty())
            break;
        QVERIFY(e.atMs >= last);
        last = e.atMs;
        const QString code = e.hex.left(4);
        ++codes[code];
        const int a = byteAt(e.hex, 0);
        const int b = byteAt(e.hex, 1);
        // The first EB in the text must be the last two characters, which also rules out an EB
        // formed across two neighbouring bytes.
        QVERIFY2(e.hex.indexOf("EB") == e.hex.size() - 2, qPrintable(e.hex));
        if (code == "EA10") {
            QVERIFY2(!portBusy[a], qPrintable(e.hex));
            portBusy[a] = true;
        } else if (code == "EA13") {
            QVERIFY2(portBusy[a], qPrintable(e.hex));
            portBusy[a] = false;
        } else if (code == "EA15") {
            QVERIFY(portBusy[a]);
            QVERIFY2(trunkCall[b].isEmpty(), qPrintable(e.hex));
            trunkCall[b] = "out";
        } else if (code == "EA16") {
            QCOMPARE(trunkCall[a], QString("out"));
            QVERIFY(b >= 1 && b <= 10);
        } else if (code == "EA18") {
            // The caller text includes the closing EB, so it is not empty even without digits, and
            // a repeated ring must match the first one exactly.
            const QString caller = e.hex.mid(6);
            QVERIFY2(trunkCall[a].isEmpty() || trunkCall[a] == caller, qPrintable(e.hex));
            trunkCall[a] = caller;
        } else if (code == "EA19") {
            QVERIFY(!trunkCall[a].isEmpty() && trunkCall[a] != "out");
            QVERIFY(portBusy[b]);
        } else if (code == "EA12") {
            // A missed call leaves the trunk occupied; EA17 is what clears it.
            QVERIFY(!trunkCall[a].isEmpty() && trunkCall[a] != "out");
        } else if (code == "EA17") {
            QVERIFY2(!trunkCall[a].isEmpty(), qPrintable(e.hex));
            trunkCall[a].clear();
        } else {
            QCOMPARE(code, QString("EA62"));
        }
        // A port or trunk numbered 0xEB (235) would look like the terminator, so the generator has
        // to leave it out.
        QVERIFY(a >= 1 && a <= 255 && a != 0xEB);
        // EA15 carries the trunk in its second byte, EA18 and EA17 in their first.
        if (code == "EA15" || code == "EA18" || code == "EA17")
            QVERIFY((code == "EA15" ? b : a) <= TrafficGenerator::kTrafficTrunks);
    }
    // Every call ended, and the mix holds each kind of call.
    for (const auto &[port, busy] : portBusy)
        QVERIFY2(!busy, qPrintable(QString::number(port)));
    for (const auto &[trunk, call] : trunkCall)
        QVERIFY2(call.isEmpty(), qPrintable(QString::number(trunk)));
    for (const char *code : {"EA10", "EA15", "EA16", "EA18", "EA19", "EA12", "EA17", "EA62"})
        QVERIFY2(codes[code] > 0, code);
}

void TestSimScenario::trafficIsDeterministic()
{
    const QDateTime start(QDate(2024, 5, 17), QTime(9, 0));
    TrafficGenerator one(120, 42, 60, start);
    TrafficGenerator two(120, 42, 60, start);
    TrafficGenerator other(120, 43, 60, start);
    bool differs = false;
    // The first two generators must agree on time and message at each step. The third differs in
    // its second argument alone, and one difference within 200 steps is enough.
    for (int i = 0; i < 200; ++i) {
        const TrafficEvent a = one.next();
        const TrafficEvent b = two.next();
        const TrafficEvent c = other.next();
        QCOMPARE(a.atMs, b.atMs);
        QCOMPARE(a.hex, b.hex);
        differs = differs || a.hex != c.hex || a.atMs != c.atMs;
    }
    QVERIFY(differs);
}

QTEST_GUILESS_MAIN(TestSimScenario)
#include "test_sim_scenario.moc"
