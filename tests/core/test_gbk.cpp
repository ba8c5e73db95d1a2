/*
 * Checks the conversion between QString and GBK bytes in both directions, and that input without a
 * counterpart is replaced or reported while the rest still comes through.
 */
#include "core/gbk.h"

#include <QtTest>

using namespace pbx;

class TestGbk : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("COM1") << QByteArray("COM1");
        QTest::newRow("chinese") << QStringLiteral("端口") << QByteArray("\xB6\xCB\xBF\xDA");
        QTest::newRow("mixed") << QStringLiteral("串口=99") << QByteArray("\xB4\xAE\xBF\xDA=99");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Gbk::encode(text), bytes);
        // Starts as the opposite of what is expected, so a decode that never sets it fails.
        bool ok = false;
        QCOMPARE(Gbk::decode(bytes, &ok), text);
        QVERIFY(ok);
    }
    void invalidBytesDoNotStopDecoding()
    {
        bool ok = true;
        // 0xFF starts no GBK character and the final 0xB6 lacks its second byte. The literal is
        // split because "\xFFB" would be read as one escape.
        const QString s = Gbk::decode(QByteArray("A\xFF" "B\xB6", 4), &ok);
        QVERIFY(!ok);
        QVERIFY(s.startsWith(QLatin1Char('A')));
        QVERIFY(s.contains(QLatin1Char('B')));
    }
    void unencodableBecomesQuestionMark()
    {
        // The emoji is two UTF-16 units but gives one question mark.
        QCOMPARE(Gbk::encode(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "test_gbk.moc"
