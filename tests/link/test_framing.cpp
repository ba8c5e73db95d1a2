#include "link/framer.h"
#include "link/hexcodec.h"

#include <QtTest>

using namespace pbx;

namespace {
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Hands blocks to one of the framers; which one is a test row.
struct AnyFramer
{
    explicit AnyFramer(bool network) : network(network) {}
    QStringList feed(const QByteArray &block) { return network ? net.feed(block) : serial.feed(block); }
    FramerBuffer &buffer() { return network ? static_cast<FramerBuffer &>(net) : serial; }
    bool network;
    NetworkFramer net;
    SerialFramer serial;
};
} // namespace

class TestFraming : public QObject
{
    Q_OBJECT
private slots:
    void byteToText()
    {
        QCOMPARE(HexCodec::toText(bytes("0AEB00FF10")), QStringLiteral("0AEB00FF10"));
        QCOMPARE(HexCodec::toText(QByteArray()), QString());
    }

    void sendHexFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("blanks between bytes") << QStringLiteral("EE 64 EB") << bytes("EE64EB");
        QTest::newRow("last odd digit ignored") << QStringLiteral("EE6") << bytes("EE");
        QTest::newRow("lower case, tabs, line ends") << QStringLiteral("ee\t6\n4 eb\r\n") << bytes("EE64EB");
        QTest::newRow("other letters dropped") << QStringLiteral("xEzE-6g4;EB") << bytes("EE64EB");
        QTest::newRow("full-width digits are not hex") << QStringLiteral("EE６４EB") << bytes("EEEB");
        QTest::newRow("nothing hex") << QStringLiteral("xyz, ghost!") << QByteArray();
        QTest::newRow("single digit") << QStringLiteral("E") << QByteArray();
    }
    void sendHexFilter()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const auto out = HexCodec::commandBytes(text);
        QVERIFY(out.has_value());
        QCOMPARE(*out, expected);
    }

    void sendHexLengthLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size"); // -1: refused
        const QString limit = QString(2 * HexCodec::MaxCommandBytes, QLatin1Char('A'));
        QTest::newRow("50001 bytes") << limit << HexCodec::MaxCommandBytes;
        QTest::newRow("50001 bytes and an odd digit") << limit + QLatin1Char('A') << HexCodec::MaxCommandBytes;
        QTest::newRow("50001 bytes with blanks") << QString(limit).replace(QLatin1String("AA"), QLatin1String("AA "))
                                                 << HexCodec::MaxCommandBytes;
        QTest::newRow("50002 bytes") << limit + QLatin1String("AA") << -1;
    }
    void sendHexLengthLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        const auto out = HexCodec::commandBytes(text);
        if (size < 0) {
            QVERIFY(!out.has_value());
        } else {
            QVERIFY(out.has_value());
            QCOMPARE(out->size(), size);
        }
    }

    // reads: the blocks as they arrive; perRead: the messages each block
    // completes, blank-separated; rest: what stays buffered at the end.
    void network_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("perRead");
        QTest::addColumn<QString>("rest");
        QTest::newRow("message split over two reads")
            << QStringList{"EA10", "05EB"} << QStringList{"", "EA1005EB"} << QString();
        QTest::newRow("two messages in one read")
            << QStringList{"EA1005EBEA1305EB"} << QStringList{"EA1005EB EA1305EB"} << QString();
        QTest::newRow("data EB before terminator")
            << QStringList{"EA4101EBEB"} << QStringList{"EA41010BEB"} << QString();
        QTest::newRow("stray terminator first")
            << QStringList{"EBEA1005EB"} << QStringList{"EB EA1005EB"} << QString();
        QTest::newRow("EB pairs do not overlap")
            << QStringList{"EA41EBEBEB"} << QStringList{"EA410BEB EB"} << QString();
        QTest::newRow("two EB pairs")
            << QStringList{"EA41EBEBEBEB"} << QStringList{"EA410BEB 0BEB"} << QString();
        // Bytes 0E B5 read as text hold "EB" across the byte boundary; that is
        // data, and the next message must still start on a byte.
        QTest::newRow("EB across a byte boundary is data")
            << QStringList{"EA100EB5EBEA1305EB"} << QStringList{"EA100EB5EB EA1305EB"} << QString();
        QTest::newRow("EB across a byte boundary, split read")
            << QStringList{"EA100E", "B5EB"} << QStringList{"", "EA100EB5EB"} << QString();
        // The terminator at the end of a read is final; an EB that starts the
        // next read is not paired with it.
        QTest::newRow("EB ends one read, EB starts the next")
            << QStringList{"EA4101EB", "EBEA1305EB"} << QStringList{"EA4101EB", "EB EA1305EB"} << QString();
        QTest::newRow("incomplete rest kept")
            << QStringList{"EA1005EBEA13", "", "05"} << QStringList{"EA1005EB", "", ""} << QStringLiteral("EA1305");
        QTest::newRow("anything before a terminator is a message")
            << QStringList{"0102EB"} << QStringList{"0102EB"} << QString();
    }
    void network()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, perRead);
        QFETCH(QString, rest);
        NetworkFramer framer;
        for (int i = 0; i < reads.size(); ++i)
            QCOMPARE(framer.feed(bytes(reads[i].toLatin1())).join(QLatin1Char(' ')), perRead[i]);
        QCOMPARE(framer.pending(), rest);
    }

    void serial_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("perRead");
        QTest::addColumn<QString>("rest");
        QTest::newRow("every EB ends a message")
            << QStringList{"EA4101EBEB"} << QStringList{"EA4101EB EB"} << QString();
        QTest::newRow("byte by byte")
            << QStringList{"EA", "41", "01", "EB", "EB"} << QStringList{"", "", "", "EA4101EB", "EB"} << QString();
        QTest::newRow("EB across a byte boundary is data")
            << QStringList{"EA0EB5EB"} << QStringList{"EA0EB5EB"} << QString();
        QTest::newRow("rest kept") << QStringList{"EA1005EBEA13"} << QStringList{"EA1005EB"} << QStringLiteral("EA13");
    }
    void serial()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, perRead);
        QFETCH(QString, rest);
        SerialFramer framer;
        for (int i = 0; i < reads.size(); ++i)
            QCOMPARE(framer.feed(bytes(reads[i].toLatin1())).join(QLatin1Char(' ')), perRead[i]);
        QCOMPARE(framer.pending(), rest);
        framer.clear();
        QCOMPARE(framer.feed(bytes("05EB")), QStringList{QStringLiteral("05EB")});
    }

    void overlong_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("serial") << false;
        QTest::newRow("network") << true;
    }
    // A peer that sends megabytes without a terminator: nothing of it is
    // kept past the bound, it is reported once, and the link carries on.
    void overlong()
    {
        QFETCH(bool, network);
        const qsizetype max = FramerBuffer::MaxMessageBytes;
        const QByteArray garbage(6 * 1024 * 1024, char(0x5A));

        // One burst, as a serial port read after a busy spell hands it over.
        AnyFramer f(network);
        QVERIFY(f.feed(garbage).isEmpty());
        QCOMPARE(f.buffer().pendingBytes(), 0);
        QVERIFY(f.buffer().takeOverlongNotice());
        QCOMPARE(f.feed(bytes("EA1005EB")), QStringList{QStringLiteral("EA1005EB")});

        // The same in blocks of a socket read: the buffer never holds more
        // than one message may be long, and the run is reported only once.
        int notices = 0;
        for (qsizetype at = 0; at < garbage.size(); at += 1024) {
            QVERIFY(f.feed(garbage.mid(at, 1024)).isEmpty());
            QVERIFY(f.buffer().pendingBytes() <= max);
            notices += f.buffer().takeOverlongNotice() ? 1 : 0;
        }
        QCOMPARE(notices, 1);
        QVERIFY(f.buffer().droppedBytes() >= 2 * garbage.size() - max);
        // Whatever of the run is left ends at the next terminator; then the
        // exchange is understood again.
        f.feed(bytes("EB"));
        QCOMPARE(f.feed(bytes("EA1305EB")), QStringList{QStringLiteral("EA1305EB")});

        // An overlong message that does end is dropped whole, the one after it
        // comes through, and a new run is reported again.
        QByteArray mixed = QByteArray(max, char(0x01)) + bytes("EB") + bytes("EA1105EB");
        QCOMPARE(f.feed(mixed), QStringList{QStringLiteral("EA1105EB")});
        QVERIFY(f.buffer().takeOverlongNotice());

        // A message of exactly the longest length is a message.
        const QByteArray longest = bytes("EA4C") + QByteArray(max - 3, char(0x01)) + bytes("EB");
        QStringList out = f.feed(longest.left(500));
        out += f.feed(longest.mid(500));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first(), HexCodec::toText(longest));
        QVERIFY(!f.buffer().takeOverlongNotice());
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "test_framing.moc"
