/*
 * Checks the small text and bit helpers against tables of arguments and results. Three differently
 * typed routines share one table: a row names its routine and carries the arguments and result as
 * variants, and routines() dispatches on that name. CutToBytes counts GBK bytes, so its expected
 * values are built with Gbk::encode. Raw byte input and ChooseValue have their own tests because
 * they do not fit the table.
 */
#include "core/gbk.h"
#include "core/textutil.h"

#include <QtTest>

using namespace pbx;

class TestTextUtil : public QObject
{
    Q_OBJECT
private slots:
    // op names the routine; args are its arguments; expected its result.
    void routines_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QVariant>("expected");
        // An empty expected text stands for a missing or misplaced marker as well as for markers
        // with nothing between them.
        auto between = [](const char *name, const char *text, const char *a, const char *b, const char *out) {
            QTest::newRow(name) << "TextBetween"
                                << QVariantList{QString::fromUtf8(text), QString::fromUtf8(a), QString::fromUtf8(b)}
                                << QVariant(QString::fromUtf8(out));
        };
        between("between trunk caption", "(12.)-出外线", "(", ".)", "12");
        between("between first markers", "(3.)(4.)", "(", ".)", "3");
        between("between no start", "12.)", "(", ".)", "");
        between("between no end", "(12", "(", ".)", "");
        // The end marker counts only after the start marker, so the earlier one is not used.
        between("between end before start", ".)(12", "(", ".)", "");
        between("between adjacent", "(.)", "(", ".)", "");

        // Bits are numbered from 1, so bit n has the value 2 to the power n-1: bit 4 is 8 and bit
        // 64 is the top bit.
        auto bit = [](const char *name, int n, quint64 value, bool out) {
            QTest::newRow(name) << "BitIsSet" << QVariantList{n, value} << QVariant(out);
        };
        bit("bit 1 of 1", 1, 1, true);
        bit("bit 2 of 1", 2, 1, false);
        bit("bit 4 of 8", 4, 8, true);
        bit("bit 64 of top", 64, quint64(1) << 63, true);
        bit("bit 63 of top", 63, quint64(1) << 63, false);
        // All bits are set here, so false can come only from the range check that refuses 0 and
        // 65.
        bit("bit 0", 0, ~quint64(0), false);
        bit("bit 65", 65, ~quint64(0), false);

        auto cut = [](const char *name, const char *text, int n, const QByteArray &out) {
            QTest::newRow(name) << "CutToBytes" << QVariantList{QString::fromUtf8(text), n} << QVariant(out);
        };
        const QByteArray zhongwen = Gbk::encode(QStringLiteral("中文字"));
        // Each of these characters takes two GBK bytes; a limit of 3 would split the second, so 2
        // bytes remain.
        cut("cut chinese odd n", "中文字", 3, zhongwen.left(2));
        cut("cut chinese even n", "中文字", 4, zhongwen.left(4));
        cut("cut chinese n 1", "中文字", 1, QByteArray());
        // Byte 2 is the first half of 中, so the cut falls back to the "a" before it.
        cut("cut mixed on boundary", "a中b", 2, QByteArray("a"));
        cut("cut mixed after char", "a中b", 3, QByteArray("a") + Gbk::encode(QStringLiteral("中")));
        cut("cut ascii", "abcdef", 4, QByteArray("abcd"));
        cut("cut longer than text", "中a", 10, Gbk::encode(QStringLiteral("中a")));
        cut("cut one byte", "a", 1, QByteArray("a"));
        cut("cut zero", "abc", 0, QByteArray());
    }
    void routines()
    {
        QFETCH(QString, op);
        QFETCH(QVariantList, args);
        QFETCH(QVariant, expected);
        // The last branch takes every other name, so a new routine in the table needs its own
        // branch before it.
        if (op == QLatin1String("TextBetween"))
            QCOMPARE(TextBetween(args[0].toString(), args[1].toString(), args[2].toString()), expected.toString());
        else if (op == QLatin1String("BitIsSet"))
            QCOMPARE(BitIsSet(args[0].toInt(), args[1].toULongLong()), expected.toBool());
        else
            QCOMPARE(CutToBytes(args[0].toString(), args[1].toInt()), expected.toByteArray());
    }

    // A lone lead byte at the end is no character to protect: cut plainly.
    void cutRawBytes()
    {
        QCOMPARE(CutToBytes(QByteArray("\xD6"), 1), QByteArray("\xD6"));
        QCOMPARE(CutToBytes(QByteArray("ab\xD6"), 3), QByteArray("ab\xD6"));
        // Five bytes hold two whole characters and half of the third, which is dropped before
        // decoding.
        QCOMPARE(CutToBytesText(QStringLiteral("中文字"), 5), QStringLiteral("中文"));
    }

    void chooseValue()
    {
        // The two choices may have different types, so the result is a variant that keeps the type
        // of the chosen one.
        QCOMPARE(ChooseValue(true, 1, QStringLiteral("b")), QVariant(1));
        QCOMPARE(ChooseValue(false, 1, QStringLiteral("b")), QVariant(QStringLiteral("b")));
    }
};

QTEST_GUILESS_MAIN(TestTextUtil)
#include "test_textutil.moc"
