/*
 * Drives the dispatcher with complete message texts and checks which handler, reply, flag or
 * signal results. A recording fixture offers a handler for every catalogue entry, so a wrong route
 * shows up as an unexpected code in its list. The payload readers that handlers call are tested
 * directly, with the error log in a temporary folder as evidence of a failure. The last test joins
 * both: a handler that rejects its payload and one that throws must leave the dispatcher usable.
 */
#include "link/dispatcher.h"
#include "link/messagefields.h"

#include "linktestsupport.h"

#include <QtTest>

#include <set>
#include <stdexcept>

using namespace pbx;

namespace {
// Every handler slot filled with one that records its code.
struct RecordingDispatcher
{
    // Both callbacks hold this, so the fixture has to stay where it was built. The code is
    // captured by value because the loop's string is gone when a message arrives. Results of
    // registerHandler are not checked: for a code the dispatcher refuses, reached simply stays
    // empty.
    RecordingDispatcher()
    {
        dispatcher.setSender([this](const QString &text) { sent.append(text); });
        for (const CatalogueEntry &e : messageCatalogue()) {
            const QString code = QLatin1String(e.code);
            dispatcher.registerHandler(code, QLatin1String(e.handler), [this, code](const QString &) {
                reached.append(code);
            });
        }
    }
    Dispatcher dispatcher;
    QStringList reached;
    QStringList sent;
};
} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void catalogueHasFortyOneDistinctCodes()
    {
        // A repeated code enters the set once, so the final count is of different codes, not of
        // entries.
        std::set<QString> codes;
        for (const CatalogueEntry &e : messageCatalogue()) {
            const QString code = QLatin1String(e.code);
            // The pattern is anchored at both ends and takes upper-case digits only, in line with
            // routing, which does not match lower-case codes.
            QVERIFY2(QRegularExpression(QStringLiteral("^EA[0-9A-F]{2}$")).match(code).hasMatch(), e.code);
            codes.insert(code);
        }
        QCOMPARE(int(codes.size()), 41);
    }

    void routing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("handler"); // empty: no handler reached
        QTest::newRow("off hook") << QStringLiteral("EA1005EB") << QStringLiteral("EA10");
        QTest::newRow("trunk idle") << QStringLiteral("EA1201EB") << QStringLiteral("EA12");
        QTest::newRow("last catalogue code") << QStringLiteral("EA3C0102EB") << QStringLiteral("EA3C");
        QTest::newRow("code with letters") << QStringLiteral("EA4D05EB") << QStringLiteral("EA4D");
        // An empty handler column stands for an empty reached list. These rows cover well-formed
        // but unknown codes, wrong case, a wrong lead byte and texts too short to hold a
        // four-character code.
        QTest::newRow("unknown code") << QStringLiteral("EA9901EB") << QString();
        QTest::newRow("lower-case code") << QStringLiteral("ea1005EB") << QString();
        QTest::newRow("lower-case letter digit") << QStringLiteral("EA4d05EB") << QString();
        QTest::newRow("outbound lead") << QStringLiteral("EE1005EB") << QString();
        QTest::newRow("stray terminator") << QStringLiteral("EB") << QString();
        QTest::newRow("fragment") << QStringLiteral("EA1") << QString();
        QTest::newRow("empty") << QString() << QString();
        // The code alone selects the handler: neither payload nor terminator is required at this
        // stage, so handlers must check what follows themselves.
        QTest::newRow("code only") << QStringLiteral("EA10") << QStringLiteral("EA10");
    }
    void routing()
    {
        QFETCH(QString, message);
        QFETCH(QString, handler);
        RecordingDispatcher r;
        r.dispatcher.Chuli(message);
        // Comparing the whole list also catches a handler that is called twice or a second one
        // that is called as well.
        QCOMPARE(r.reached, handler.isEmpty() ? QStringList() : QStringList{handler});
        QVERIFY(r.sent.isEmpty());
    }

    void registration_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("catalogued name") << QStringLiteral("EA10") << QStringLiteral("ChuLiTiJi") << true;
        // Names are compared exactly, so the catalogue's lower-case first letter has to be given
        // as it stands.
        QTest::newRow("lower-case name as catalogued") << QStringLiteral("EA44") << QStringLiteral("chuliSanCj") << true;
        QTest::newRow("board's trunk idle") << QStringLiteral("EA12") << QStringLiteral("TrunkIdle") << true;
        QTest::newRow("name of another code") << QStringLiteral("EA10") << QStringLiteral("ChuLiGuaJi") << false;
        QTest::newRow("unknown code") << QStringLiteral("EA99") << QStringLiteral("ChuLiTiJi") << false;
        QTest::newRow("lower-case code") << QStringLiteral("ea10") << QStringLiteral("ChuLiTiJi") << false;
        // Codes the dispatcher deals with itself refuse a handler even when the name given is the
        // catalogued one.
        QTest::newRow("built-in acknowledgement") << QStringLiteral("EA23") << QStringLiteral("(inline)") << false;
        QTest::newRow("built-in poll") << QStringLiteral("EA60") << QStringLiteral("(inline)") << false;
        QTest::newRow("built-in ChuLiMS") << QStringLiteral("EA21") << QStringLiteral("ChuLiMS") << false;
    }
    void registration()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        Dispatcher d;
        // The answer from before is kept so that a refusal can be required to change nothing,
        // whichever value it was.
        const bool hadHandler = d.hasHandler(code);
        // The expected warning must be announced before the call that prints it. It also makes the
        // warning compulsory: the row fails if no message containing "refused" appears.
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        QCOMPARE(d.registerHandler(code, name, [](const QString &) {}), accepted);
        QCOMPARE(d.hasHandler(code), accepted || hadHandler);
    }

    void pollAnsweredExactlyOnce_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("no payload") << QStringLiteral("EA60EB");
        QTest::newRow("with payload") << QStringLiteral("EA600102EB");
    }
    void pollAnsweredExactlyOnce()
    {
        QFETCH(QString, message);
        RecordingDispatcher r;
        r.dispatcher.Chuli(message);
        // The exact one-element list rules out both a missing and a repeated reply. The second row
        // shows that payload bytes do not alter the answer.
        QCOMPARE(r.sent, QStringList{QStringLiteral("EE67EB")});
        QVERIFY(r.reached.isEmpty());
    }

    // The flag starts false, is raised by EA23 with or without payload, and stays up until it is
    // cleared. Whoever waits for an acknowledgement therefore has to clear it first, or an earlier
    // one would count.
    void acknowledgementFlag()
    {
        RecordingDispatcher r;
        QVERIFY(!r.dispatcher.acknowledged());
        r.dispatcher.Chuli(QStringLiteral("EA2301EB"));
        QVERIFY(r.dispatcher.acknowledged());
        r.dispatcher.clearAcknowledgement();
        QVERIFY(!r.dispatcher.acknowledged());
        r.dispatcher.Chuli(QStringLiteral("EA23EB"));
        QVERIFY(r.dispatcher.acknowledged());
    }

    void exchangeAliveSignal()
    {
        RecordingDispatcher r;
        QSignalSpy alive(&r.dispatcher, &Dispatcher::exchangeAlive);
        r.dispatcher.Chuli(QStringLiteral("EA5FEB"));
        r.dispatcher.Chuli(QStringLiteral("EA5F00EB"));
        // Two messages give two signals: repeats are not merged, and the payload 00 makes no
        // difference.
        QCOMPARE(alive.count(), 2);
    }

    void ignoredCodesChangeNothing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("EA21 empty") << QStringLiteral("EA21EB");
        QTest::newRow("EA21 payload") << QStringLiteral("EA210102FFEB");
        // ZZ is not hex, yet no log line may follow, so the payload of an ignored code must not be
        // parsed at all.
        QTest::newRow("EA21 junk") << QStringLiteral("EA21ZZ");
        QTest::newRow("EA6A payload") << QStringLiteral("EA6A0301EB");
    }
    void ignoredCodesChangeNothing()
    {
        QFETCH(QString, message);
        // Built before the dispatcher so that anything logged lands in the temporary folder, where
        // the last check looks for it.
        LinkTestFolder folder;
        RecordingDispatcher r;
        QSignalSpy alive(&r.dispatcher, &Dispatcher::exchangeAlive);
        r.dispatcher.Chuli(message);
        QVERIFY(!r.dispatcher.acknowledged());
        QVERIFY(r.sent.isEmpty());
        QVERIFY(r.reached.isEmpty());
        QCOMPARE(alive.count(), 0);
        QVERIFY(folder.errorLogLines().isEmpty());
    }

    void unregisteredCodeReachesNothing()
    {
        Dispatcher d;
        QVERIFY(!d.hasHandler(QStringLiteral("EA10")));
        d.Chuli(QStringLiteral("EA1005EB")); // nothing to call, nothing breaks
        QVERIFY(!d.acknowledged());
    }

    // reader: byte, port, trunk or text (bytes n..n+2); value -1 (or an empty
    // text) means the reader fails with one error-log line.
    void fieldReaders_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("value");
        // Byte n starts at character 2 + 2n, counted from 0, so byte 1 is the first pair after the
        // code. In EA16030AEB byte 1 is 03 and byte 2 is 0A, which reads as 10.
        QTest::newRow("byte") << QStringLiteral("EA1005EB") << "byte" << 1 << "5";
        QTest::newRow("second byte") << QStringLiteral("EA16030AEB") << "byte" << 2 << "10";
        QTest::newRow("byte not hex") << QStringLiteral("EA10ZZEB") << "byte" << 1 << "-1";
        QTest::newRow("half hex") << QStringLiteral("EA100GEB") << "byte" << 1 << "-1";
        // The pair at byte 1 is EB here, the closing terminator, so a reader must stop short of it
        // instead of returning 235.
        QTest::newRow("terminator is not payload") << QStringLiteral("EA10EB") << "byte" << 1 << "-1";
        QTest::newRow("beyond the message") << QStringLiteral("EA1005EB") << "byte" << 2 << "-1";
        // Byte 0 would be the second half of the code, so numbering starts at 1.
        QTest::newRow("byte 0") << QStringLiteral("EA1005EB") << "byte" << 0 << "-1";
        // The pair 05 is complete, but the text ends in half a byte and the whole message is
        // rejected.
        QTest::newRow("odd length") << QStringLiteral("EA1005E") << "byte" << 1 << "-1";
        QTest::newRow("port 1") << QStringLiteral("EA1001EB") << "port" << 1 << "1";
        QTest::newRow("port 255") << QStringLiteral("EA10FFEB") << "port" << 1 << "255";
        // Ports run from 1 to 255, so the upper end is what one byte can hold and 0 is the one
        // value refused.
        QTest::newRow("port 0") << QStringLiteral("EA1000EB") << "port" << 1 << "-1";
        QTest::newRow("trunk 1") << QStringLiteral("EA1501EB") << "trunk" << 1 << "1";
        // Trunks run from 1 to 30: hex 1E is 30 and passes, hex 1F is 31 and fails.
        QTest::newRow("trunk 30") << QStringLiteral("EA151EEB") << "trunk" << 1 << "30";
        QTest::newRow("trunk 31") << QStringLiteral("EA151FEB") << "trunk" << 1 << "-1";
        QTest::newRow("trunk 0") << QStringLiteral("EA1500EB") << "trunk" << 1 << "-1";
        QTest::newRow("trunk not hex") << QStringLiteral("EA15G1EB") << "trunk" << 1 << "-1";
        QTest::newRow("text") << QStringLiteral("EA1A0102030AEB") << "text" << 2 << "02030A";
        // Three bytes from byte 3 would be 03, 0A and the terminator EB. The reader fails instead
        // of returning the two that exist.
        QTest::newRow("text too long") << QStringLiteral("EA1A0102030AEB") << "text" << 3 << "";
    }
    void fieldReaders()
    {
        QFETCH(QString, message);
        QFETCH(QString, reader);
        QFETCH(int, n);
        QFETCH(QString, value);
        LinkTestFolder folder;
        QString got;
        // All text rows ask for three bytes. A failed read becomes an empty string here and -1
        // below, so one string column can describe both kinds of reader.
        if (reader == QLatin1String("text")) {
            got = payloadText(message, n, 3).value_or(QString());
        } else {
            std::optional<int> v = reader == QLatin1String("port") ? portIndex(message, n)
                : reader == QLatin1String("trunk")                ? trunkNumber(message, n)
                                                                   : payloadByte(message, n);
            got = QString::number(v.value_or(-1));
        }
        QCOMPARE(got, value);
        const bool failed = value.isEmpty() || value == QLatin1String("-1");
        // Success must be silent and failure must log exactly once, so a handler can just return
        // on an empty result without logging again.
        QCOMPARE(folder.errorLogLines().size(), failed ? 1 : 0);
        if (failed)
            QVERIFY(folder.errorLogLines().first().contains(message.left(8)));
    }

    // A handler that gives up on one message leaves one log line and the
    // next message is handled as usual; so does one that throws.
    void badMessageDoesNotDisturbTheNext()
    {
        LinkTestFolder folder;
        Dispatcher d;
        QList<int> trunks;
        // Hex 20 is 32, above the trunk limit, so the reader logs the message and this handler
        // leaves without appending. The list is captured by reference, which holds because every
        // Chuli call is made inside this function.
        d.registerHandler(QStringLiteral("EA15"), QStringLiteral("ChuLiZJT"), [&](const QString &m) {
            const auto trunk = trunkNumber(m, 1);
            if (!trunk)
                return;
            trunks.append(*trunk);
        });
        // The exception must not get out of Chuli; the dispatcher turns it into a log line that
        // names the message.
        d.registerHandler(QStringLiteral("EA17"), QStringLiteral("ChuLiZJG"), [](const QString &) {
            throw std::runtime_error("broken");
        });
        d.Chuli(QStringLiteral("EA1520EB"));
        d.Chuli(QStringLiteral("EA1705EB"));
        d.Chuli(QStringLiteral("EA1502EB"));
        // Only the third message gets through, with trunk 2. The log order below follows the order
        // of the two failures.
        QCOMPARE(trunks, QList<int>{2});
        const QStringList log = folder.errorLogLines();
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].contains(QLatin1String("EA1520EB")));
        QVERIFY(log[1].contains(QLatin1String("EA1705EB")));
    }
};

QTEST_GUILESS_MAIN(TestDispatcher)
#include "test_dispatcher.moc"
