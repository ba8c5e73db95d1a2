/*
 * Checks the billing rules as plain functions: no database, board or clock override is set up, and
 * a rule that depends on the current time gets it as an argument. Most tests come as a table
 * method ending in _data and a method of the same name, which Qt Test runs once per row, so a new
 * case is usually just one more row. Amounts travel as whole ten-thousandths in qint64 and are
 * compared as text or integers, so no expected value depends on floating-point rounding.
 */
#include "billing/charge.h"
#include "billing/dropfiles.h"
#include "billing/exchangerecord.h"
#include "billing/levelcommand.h"
#include "billing/money.h"
#include "billing/recordline.h"

#include <QtTest>

using namespace pbx;

// Lets a Tariff be a table column and be fetched back with QFETCH; it has to stand at global
// scope, ahead of the first use.
Q_DECLARE_METATYPE(pbx::Tariff)

namespace {
// Code, place and type are fixed, so only the numbers that shape a charge vary between rows. Times
// are in seconds and rates in hundredths: firstrate 20 comes out as 0.2, which is 2000 in the
// ten-thousandths used for amounts.
Tariff tariff(qint64 firsttime, qint64 firstrate, qint64 everytime, qint64 everyrate, qint64 handle)
{
    Tariff t;
    t.code = QStringLiteral("0105");
    t.addr = QStringLiteral("北京");
    t.type = 3;
    t.firsttime = firsttime;
    t.firstrate = firstrate;
    t.everytime = everytime;
    t.everyrate = everyrate;
    t.handlefeefixed = handle;
    return t;
}
} // namespace

// The pure rules of pricing, the record line, the exchange's record layout,
// the level command and the drop-file lines.
class TestBillingRules : public QObject
{
    Q_OBJECT
private slots:
    void moneyText_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.6") << qint64(6000) << "0.6";
        QTest::newRow("0.22") << qint64(2200) << "0.22";
        QTest::newRow("whole") << qint64(20000) << "2";
        QTest::newRow("four places") << qint64(12345) << "1.2345";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("negative") << qint64(-5000) << "-0.5";
        QTest::newRow("small") << qint64(1) << "0.0001";
    }
    void moneyText()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, text);
        // The pbx:: is needed: inside this class the plain name finds the test method, which hides
        // the function. The same holds for recordLine, recordEndTime and levelCommand below.
        QCOMPARE(pbx::moneyText(amount), text);
        // What is written reads back to the same ten-thousandths.
        QCOMPARE(moneyFromValue(text), amount);
        // The detour through double must lose nothing: 1.2345 has no exact binary form, so reading
        // it back has to round to 12345 rather than cut off.
        QCOMPARE(moneyFromValue(moneyValue(amount).toDouble()), amount);
    }

    void roundsTiesToEven_data()
    {
        QTest::addColumn<qint64>("num");
        QTest::addColumn<qint64>("den");
        QTest::addColumn<qint64>("expected");
        // The ties are 2.5, 3.5 and -2.5, which go to the even neighbours 2, 4 and -2. Rounding
        // half away from zero would give 3 and -3 for the first and last.
        QTest::newRow("2.5 down") << qint64(5) << qint64(2) << qint64(2);
        QTest::newRow("3.5 up") << qint64(7) << qint64(2) << qint64(4);
        QTest::newRow("-2.5") << qint64(-5) << qint64(2) << qint64(-2);
        QTest::newRow("2/3") << qint64(2) << qint64(3) << qint64(1);
        QTest::newRow("1/3") << qint64(1) << qint64(3) << qint64(0);
    }
    void roundsTiesToEven()
    {
        QFETCH(qint64, num);
        QFETCH(qint64, den);
        QFETCH(qint64, expected);
        QCOMPARE(roundDivEven(num, den), expected);
    }

    // One table for the charge of a matched tariff and both fallbacks.
    void charge_data()
    {
        QTest::addColumn<bool>("matched");
        QTest::addColumn<Tariff>("row");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("holiday");
        QTest::addColumn<int>("source"); // 0 trunk release, 1 exchange record
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("type");

        // First 180 s cost 0.2, each started 60 s after that 0.1, and the handling fee is 0.05.
        // The fee is added only once the call outlasts firsttime: 180 s gives 0.2, while 181 s
        // gives 0.2 + 0.1 + 0.05 = 0.35.
        const Tariff std = tariff(180, 20, 60, 10, 5);
        QTest::newRow("exactly firsttime: firstrate only") << true << std << "0105551234" << qint64(180) << qint64(100) << 0 << "0.2" << "0.2" << 3;
        QTest::newRow("one second more: period and handling fee") << true << std << "0105551234" << qint64(181) << qint64(100) << 0 << "0.35" << "0.2" << 3;
        // 241 - 180 = 61 s left over, which starts a second period: 0.2 + 2 × 0.1 + 0.05 = 0.45.
        // The next row, at 60 s left over, must stay at one period.
        QTest::newRow("rem 61 of 60: two periods") << true << std << "0105551234" << qint64(241) << qint64(100) << 0 << "0.45" << "0.2" << 3;
        QTest::newRow("rem 60 of 60: one period") << true << std << "0105551234" << qint64(240) << qint64(100) << 0 << "0.35" << "0.2" << 3;
        // A period length of zero or less is treated as one second, which also avoids dividing by
        // zero: 65 - 60 = 5 periods of 0.01 on top of 0.1 make 0.15.
        QTest::newRow("everytime 0: every second a period") << true << tariff(60, 10, 0, 1, 0) << "0105551234" << qint64(65) << qint64(100) << 0 << "0.15" << "0.1" << 3;
        QTest::newRow("everytime negative counts as 1") << true << tariff(60, 10, -5, 1, 0) << "0105551234" << qint64(62) << qint64(100) << 0 << "0.12" << "0.1" << 3;
        // The percentage touches only the charge for the later periods: 0.2 + 0.1 × 50 % + 0.05 =
        // 0.3. The first rate and the handling fee stay whole, and the leading 0 of the number is
        // what makes it a toll call.
        QTest::newRow("holiday 50 % on a toll call") << true << std << "0105551234" << qint64(181) << qint64(50) << 0 << "0.3" << "0.2" << 3;
        QTest::newRow("holiday never on a local call") << true << std << "85551234" << qint64(181) << qint64(50) << 0 << "0.35" << "0.2" << 3;
        QTest::newRow("holiday not within the first period") << true << std << "0105551234" << qint64(100) << qint64(50) << 0 << "0.2" << "0.2" << 3;
        // 150 s start three periods, so 3 × 0.07 = 0.21, and 85 % of that is 0.1785. All four
        // decimals must survive, so rounding to hundredths along the way would fail here.
        QTest::newRow("holiday 85 % exact") << true << tariff(0, 0, 60, 7, 0) << "0105551234" << qint64(150) << qint64(85) << 0 << "0.1785" << "0.07" << 3;
        QTest::newRow("no firstrate: price is everyrate") << true << tariff(0, 0, 60, 7, 0) << "85551234" << qint64(60) << qint64(100) << 0 << "0.07" << "0.07" << 3;
        // For a trunk release without a tariff the charge is flat, whatever the duration: 999 s
        // cost 0.6 here and 5 s cost 0.22 in the next row.
        QTest::newRow("trunk fallback toll") << false << Tariff() << "0205551234" << qint64(999) << qint64(100) << 0 << "0.6" << "0.6" << 0;
        QTest::newRow("trunk fallback local") << false << Tariff() << "85551234" << qint64(5) << qint64(100) << 0 << "0.22" << "0.22" << 0;
        // With an exchange record the fallback grows with the time instead, and the price is
        // reported as 0. Two minutes come to 7.2 for a toll number and 0.44 for a local one.
        QTest::newRow("record fallback toll 2 min") << false << Tariff() << "0205551234" << qint64(120) << qint64(100) << 1 << "7.2" << "0" << 0;
        QTest::newRow("record fallback local 2 min") << false << Tariff() << "65551234" << qint64(120) << qint64(100) << 1 << "0.44" << "0" << 0;
        // Part minutes are not rounded up: 0.22 × 100 / 60 = 0.36667, kept to four places as
        // 0.3667.
        QTest::newRow("record fallback 100 s pro rata") << false << Tariff() << "85551234" << qint64(100) << qint64(100) << 1 << "0.3667" << "0" << 0;
    }
    void charge()
    {
        QFETCH(bool, matched);
        QFETCH(Tariff, row);
        QFETCH(QString, digits);
        QFETCH(qint64, seconds);
        QFETCH(qint64, holiday);
        QFETCH(int, source);
        QFETCH(QString, total);
        QFETCH(QString, price);
        QFETCH(int, type);
        ChargeResult r;
        // holiday matters only for a matched tariff and source only for the fallback; the other
        // branch ignores the column.
        if (matched) {
            r = tariffCharge(row, digits, seconds, holiday);
            QCOMPARE(r.place, row.addr);
        } else {
            const auto f = fallbackCharge(digits, seconds, source ? ChargeSource::ExchangeRecord : ChargeSource::TrunkRelease);
            QVERIFY(f);
            r = *f;
            QCOMPARE(r.place, QStringLiteral("系统自认"));
        }
        QCOMPARE(pbx::moneyText(r.total), total);
        QCOMPARE(pbx::moneyText(r.price), price);
        QCOMPARE(r.tariffType, type);
    }

    void recordFallbackNeedsADigit()
    {
        // The first character decides between toll and local, so an empty number or one starting
        // with a letter yields no charge at all rather than a zero one.
        QVERIFY(!fallbackCharge(QString(), 60, ChargeSource::ExchangeRecord));
        QVERIFY(!fallbackCharge(QStringLiteral("B12"), 60, ChargeSource::ExchangeRecord));
    }

    void billableSeconds_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("reversalFlag");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("reversalMode");
        QTest::addColumn<qint64>("expected");
        // In reversal mode the flag picks the deduction and delay is ignored: 65 - 1 = 64 with the
        // flag at 999, 65 - 88 = -23 with it at 0. The negative result is passed on, not raised to
        // zero, so callers have to expect it.
        QTest::newRow("reversal reported: less 1") << qint64(65000) << 999 << 10 << true << qint64(64);
        QTest::newRow("no reversal yet: less 88") << qint64(65000) << 0 << 10 << true << qint64(-23);
        QTest::newRow("delay mode") << qint64(65000) << 999 << 10 << false << qint64(55);
        // 12.5 s less the delay of 10 leaves 2.5, which becomes 2; the next row's 3.5 becomes 4.
        QTest::newRow("half second ties to even, down") << qint64(12500) << 0 << 10 << false << qint64(2);
        QTest::newRow("half second ties to even, up") << qint64(13500) << 0 << 10 << false << qint64(4);
        // The sign is dropped before the delay is taken off: 20 - 10 = 10.
        QTest::newRow("clock set back: absolute") << qint64(-20000) << 0 << 10 << false << qint64(10);
    }
    void billableSeconds()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, reversalFlag);
        QFETCH(int, delay);
        QFETCH(bool, reversalMode);
        QFETCH(qint64, expected);
        const QDateTime start(QDate(2024, 3, 1), QTime(10, 0));
        QCOMPARE(trunkBillableSeconds(start.addMSecs(elapsedMs), start, reversalFlag, delay, reversalMode), expected);
    }

    void recordLine_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QByteArray>("line");
        // Short fields are filled with spaces on the right, and the line ends in line feed then
        // carriage return, the reverse of the usual order. The comparison is byte for byte, so a
        // change to either shows up here.
        QTest::newRow("padded")
            << "0205551234" << qint64(6000) << qint64(18000)
            << QByteArray("T801,0205551234           ,2024-03-01 10:20:30  ,185   ,0.6   ,1.8   ,01,00,D\n\r");
        // A number wider than its column is written whole and pushes the later fields along, so a
        // reader has to split at the commas rather than count columns.
        QTest::newRow("22 digits not cut")
            << "1234567890123456789012" << qint64(6000) << qint64(18000)
            << QByteArray("T801,1234567890123456789012,2024-03-01 10:20:30  ,185   ,0.6   ,1.8   ,01,00,D\n\r");
        QTest::newRow("unpriced: charge 0")
            << "0205551234" << qint64(0) << qint64(0)
            << QByteArray("T801,0205551234           ,2024-03-01 10:20:30  ,185   ,0     ,0     ,01,00,D\n\r");
    }
    void recordLine()
    {
        QFETCH(QString, digits);
        QFETCH(qint64, price);
        QFETCH(qint64, total);
        QFETCH(QByteArray, line);
        QCOMPARE(pbx::recordLine("801", digits, "2024-03-01 10:20:30", 185, price, total).toLatin1(), line);
    }

    void exchangeRecordFields_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("digits");
        // The fields are hexadecimal: 0C is position 12 and 0A is 10 minutes. Month, day, hour and
        // minute follow as 03011020, then the dialled number up to the E, where A stands for 0:
        // 86A55512 reads 86055512.
        QTest::newRow("EA62") << "EA620C000A0301102086A55512E0000000EB" << 0 << 12 << 10 << "86055512";
        // From the minutes onwards everything sits two hex characters further on, so the number
        // starts at index 20 instead of 18.
        QTest::newRow("EA69 two bytes later") << "EA690C12340A0301102086A55512E0000000EB" << 1 << 12 << 10 << "86055512";
        // The number part is 0B8C12: the 0 in front is dropped, while B and C are kept as they
        // are.
        QTest::newRow("other letters stay") << "EA62010002030110200B8C12E000000000EB" << 0 << 1 << 2 << "B8C12";
    }
    void exchangeRecordFields()
    {
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(int, position);
        QFETCH(int, minutes);
        QFETCH(QString, digits);
        const auto r = decodeExchangeRecord(message, kind ? RecordKind::WithAccount : RecordKind::Plain);
        QVERIFY(r);
        QCOMPARE(r->position, position);
        QCOMPARE(r->minutes, minutes);
        QCOMPARE(r->digits, digits);
        QCOMPARE(r->month + r->day + r->hour + r->minute, QStringLiteral("03011020"));
    }

    void exchangeRecordAcceptance_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("short") << "EA620C000AEB" << false;
        // An E in the first of the last 18 places would leave no digits ahead of it. This row and
        // the next end without EB, because that trailer would itself put an E into the last 18.
        QTest::newRow("E first of the last 18") << "EA620C000A03011020E11111111111111111" << false;
        QTest::newRow("no E in the last 18") << "EA620C000A0301102011111111111111111B" << false;
        QTest::newRow("whole") << "EA620C000A0301102086A55512E0000000EB" << true;
    }
    void exchangeRecordAcceptance()
    {
        QFETCH(QString, message);
        QFETCH(bool, accepted);
        QCOMPARE(recordMessageAccepted(message), accepted);
    }

    void recordEndTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("fields"); // month day hour minute
        QTest::addColumn<QString>("expected");
        const QDateTime march(QDate(2024, 3, 5), QTime(9, 0, 0));
        QTest::newRow("this year") << march << "03011020" << "2024-03-01 10:20:00";
        QTest::newRow("month 13: now") << march << "13011020" << "2024-03-05 09:00:00";
        QTest::newRow("not decimal: now") << march << "0A011020" << "2024-03-05 09:00:00";
        QTest::newRow("hour 24: now") << march << "03012400" << "2024-03-05 09:00:00";
        QTest::newRow("minute 60: now") << march << "03011060" << "2024-03-05 09:00:00";
        // The day field is +1, which a plain QString::toInt would accept as 1, so the fields must
        // be checked for digits before they are converted.
        QTest::newRow("signed field: now") << march << "03+11020" << "2024-03-05 09:00:00";
        // The record carries no year, so this year is tried first. A result 23 hours ahead of now
        // is kept, whereas the December row below would land almost a year ahead and is therefore
        // moved back to 2024.
        QTest::newRow("within a day ahead stays")
            << march << "03060800" << "2024-03-06 08:00:00";
        const QDateTime january(QDate(2025, 1, 2), QTime(0, 5, 0));
        QTest::newRow("December record in January: last year") << january << "12312355" << "2024-12-31 23:55:00";
        QTest::newRow("29 February from a non-leap year: now")
            << QDateTime(QDate(2025, 2, 27), QTime(8, 0)) << "02291200" << "2025-02-27 08:00:00";
    }
    void recordEndTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, fields);
        QFETCH(QString, expected);
        ExchangeRecord r;
        r.month = fields.mid(0, 2);
        r.day = fields.mid(2, 2);
        r.hour = fields.mid(4, 2);
        r.minute = fields.mid(6, 2);
        QCOMPARE(pbx::recordEndTime(r, now), expected);
    }

    void levelCommand_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("command");
        // Zeros are sent as A, in the extension and the level alike: 8001 becomes 8AA1 and level 0
        // becomes A. Those five characters get a 0 behind them to fill whole bytes; 801 with its
        // level makes four, 8A1A, and needs none.
        QTest::newRow("8001 level 0") << "8001" << "0" << "EE230B618AA1A00CEB";
        QTest::newRow("801 level 0") << "801" << "0" << "EE230B618A1A0CEB";
        QTest::newRow("8001 level 3") << "8001" << "3" << "EE230B618AA1300CEB";
    }
    void levelCommand()
    {
        QFETCH(QString, extension);
        QFETCH(QString, level);
        QFETCH(QString, command);
        QCOMPARE(pbx::levelCommand(extension, level.at(0)), command);
    }

    void dropLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("level");
        QTest::addColumn<bool>("wakeUp");
        QTest::newRow("level") << "80013" << true << false;
        QTest::newRow("level with a letter in the extension") << "8A013" << false << false;
        QTest::newRow("level not a digit") << "8001x" << false << false;
        QTest::newRow("level too short") << "801" << false << false;
        // A wake-up line also reads as a level line: which file it is in decides.
        QTest::newRow("wake-up") << "8001 06:30:00" << true << true;
        QTest::newRow("wake-up hour 25") << "8001 25:30:00" << true << false;
        QTest::newRow("wake-up without seconds") << "8001 06:30" << true << false;
    }
    void dropLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, level);
        QFETCH(bool, wakeUp);
        QCOMPARE(bool(parseLevelLine(line)), level);
        QCOMPARE(bool(parseWakeUpLine(line)), wakeUp);
        // The done mark is a trailing ok and is independent of whether the line parses, so refused
        // lines can be marked as well.
        QVERIFY(!dropLineDone(line));
        QVERIFY(dropLineDone(line + "ok"));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBillingRules)
#include "test_billing_rules.moc"
