/*
 * Checks how tariff CSV text is read, imported into telecode and written back. The parsing tests
 * work on bytes alone, while the import and export tests each open a temporary database and empty
 * telecode first, so their row counts start from known contents. An import takes the parsed
 * content, writes the accepted rows and returns a summary; two tests stop it partway, by a trigger
 * and by cancelling, and expect the table as it stood before.
 */
#include "billing/windows/tariffcsv.h"
#include "core/backgroundwork.h"
#include "core/gbk.h"
#include "db/longwrite.h"
#include "db/tempdb.h"

#include <QtTest>

using namespace pbx;

class TestTariffCsv : public QObject
{
    Q_OBJECT
private slots:
    void refusesRowsThatDoNotFit_data();
    void refusesRowsThatDoNotFit();
    void readsGbkAndUtf8();
    void quotedFieldsAndHeader();
    void importCountsAddedChangedUnchangedRefused();
    void failedImportStoresNothing();
    void cancelledImportStoresNothing();
    void exportReadsBackTheSameRows();
};

// The accepted lines share one prefix and the same figures, because the test compares them with a
// single set of values. The place name may differ, even be empty, and is not compared.
void TestTariffCsv::refusesRowsThatDoNotFit_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("good") << QByteArray("0311,石家庄,3,180,22,60,7,5") << true;
    QTest::newRow("spaces around numbers") << QByteArray("0311, 石家庄 , 3 , 180,22,60,7,5") << true;
    // Empty columns past the eighth are ignored; the row with an x in the ninth is refused.
    QTest::newRow("trailing empty columns") << QByteArray("0311,石家庄,3,180,22,60,7,5,,") << true;
    QTest::newRow("empty place name") << QByteArray("0311,,3,180,22,60,7,5") << true;
    QTest::newRow("too few fields") << QByteArray("0311,石家庄,3,180,22,60,7") << false;
    QTest::newRow("extra filled column") << QByteArray("0311,石家庄,3,180,22,60,7,5,x") << false;
    QTest::newRow("prefix of seven digits") << QByteArray("0311123,石家庄,3,180,22,60,7,5") << false;
    QTest::newRow("prefix with letters") << QByteArray("03a1,石家庄,3,180,22,60,7,5") << false;
    QTest::newRow("empty prefix") << QByteArray(",石家庄,3,180,22,60,7,5") << false;
    QTest::newRow("type 0") << QByteArray("0311,石家庄,0,180,22,60,7,5") << false;
    QTest::newRow("type 10") << QByteArray("0311,石家庄,10,180,22,60,7,5") << false;
    // Rates are whole fen: 22 is accepted, while the same rate written as 0.22 yuan is refused
    // rather than cut to 0.
    QTest::newRow("rate in yuan") << QByteArray("0311,石家庄,3,180,0.22,60,7,5") << false;
    QTest::newRow("negative duration") << QByteArray("0311,石家庄,3,-1,22,60,7,5") << false;
    QTest::newRow("empty rate") << QByteArray("0311,石家庄,3,180,,60,7,5") << false;
}

void TestTariffCsv::refusesRowsThatDoNotFit()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    const TariffCsvContent c = TariffCsv::parse(TariffCsv::headerLine().toUtf8() + "\n" + line + "\n");
    QCOMPARE(c.rows.size(), accepted ? 1 : 0);
    QCOMPARE(c.refused.size(), accepted ? 0 : 1);
    if (accepted) {
        const TariffRow &r = c.rows.first();
        QCOMPARE(r.code, QStringLiteral("0311"));
        QCOMPARE(r.type, 3);
        QCOMPARE(r.firsttime, 180);
        QCOMPARE(r.firstrate, 22);
        QCOMPARE(r.everytime, 60);
        QCOMPARE(r.everyrate, 7);
        QCOMPARE(r.handlefeefixed, 5);
    } else {
        QCOMPARE(c.refused.first().line, 2);
        QVERIFY(!c.refused.first().reason.isEmpty());
    }
}

void TestTariffCsv::readsGbkAndUtf8()
{
    const QString line = QStringLiteral("0311,石家庄,3,180,22,60,7,0\r\n");
    // parse() is given no encoding and has to tell GBK, plain UTF-8 and UTF-8 with a byte-order
    // mark apart from the bytes. A mark left in place would stick to the prefix 0311. There is no
    // header here, so the first line must be read as data.
    for (const QByteArray &bytes : { Gbk::encode(line), line.toUtf8(), QByteArray("\xEF\xBB\xBF") + line.toUtf8() }) {
        const TariffCsvContent c = TariffCsv::parse(bytes);
        QCOMPARE(c.rows.size(), 1);
        QCOMPARE(c.rows.first().addr, QStringLiteral("石家庄"));
    }
}

void TestTariffCsv::quotedFieldsAndHeader()
{
    // Spreadsheet programs quote fields with commas and double inner quotes;
    // a Chinese header is skipped like the English one.
    const QByteArray file = QStringLiteral("区号,地名,类型,首次时长,首次费率,间隔时长,间隔费率,附加费\n"
                                           "010,\"北京, \"\"东城\"\"\",3,180,22,60,7,0\n"
                                           "\n"
                                           "020,广州,3,180,22,60,7,0\n")
                                .toUtf8();
    const TariffCsvContent c = TariffCsv::parse(file);
    // Neither the header nor the blank line may count as a refused row.
    QCOMPARE(c.refused.size(), 0);
    QCOMPARE(c.rows.size(), 2);
    QCOMPARE(c.rows.at(0).addr, QStringLiteral("北京, \"东城\""));
    QCOMPARE(c.rows.at(1).code, QStringLiteral("020"));
}

void TestTariffCsv::importCountsAddedChangedUnchangedRefused()
{
    TempDb tmp;
    QVERIFY(tmp.opened);
    QVERIFY(tmp.db().exec("DELETE FROM telecode"));
    // The prefix 020 is stored twice on purpose, to show how the import treats a repeated prefix.
    QVERIFY(tmp.db().exec("INSERT INTO telecode (code, addr, \"type\", firsttime, firstrate, everytime, everyrate, "
                          "handlefeefixed) VALUES ('010','北京',3,180,22,60,7,0), ('020','广州',3,180,22,60,7,0), "
                          "('020','广州',3,180,22,60,7,0)"));
    // One line for each outcome: 010 equals its stored row, 020 differs, 0311 has x for a type,
    // and 0755 is new.
    const QByteArray file = QStringLiteral("code,addr,type,firsttime,firstrate,everytime,everyrate,handlefeefixed\n"
                                           "010,北京,3,180,22,60,7,0\n"
                                           "020,广州市,3,60,30,60,10,2\n"
                                           "0311,石家庄,x,180,22,60,7,0\n"
                                           "0755,深圳,3,180,22,60,7,0\n")
                                .toUtf8();
    QList<int> steps;
    const TariffImportSummary s
        = TariffCsv::import(TariffCsv::parse(file), [&steps](int done, int total) { steps << done * 100 + total; });
    QVERIFY(s.ok);
    QCOMPARE(s.added, 1);
    // Counted by line of the file, not by stored row: 020 changes two rows but adds one here.
    QCOMPARE(s.changed, 1);
    QCOMPARE(s.unchanged, 1);
    QCOMPARE(s.refused, 1);
    // A step is done * 100 + total, so 203 means 2 of 3. The total is 3 for four data lines
    // because the refused one is left out.
    QCOMPARE(steps, (QList<int> { 103, 203, 303 }));

    // Both rows of the repeated prefix take the file's values.
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode WHERE code='020' AND addr='广州市' AND firstrate=30 "
                      "AND everyrate=10 AND handlefeefixed=2 AND firsttime=60").toInt(),
             2);
    QCOMPARE(scalarOf("SELECT addr FROM telecode WHERE code='0755'").toString(), QStringLiteral("深圳"));
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode WHERE code='0311'").toInt(), 0);
    // Three rows to begin with, plus 0755.
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode").toInt(), 4);
}

void TestTariffCsv::failedImportStoresNothing()
{
    TempDb tmp;
    QVERIFY(tmp.opened);
    QVERIFY(tmp.db().exec("DELETE FROM telecode"));
    // RAISE(ABORT) undoes just the statement it stops, so a row for 010 stored before it has to be
    // taken back by the import itself. The count of 0 below checks that.
    QVERIFY(tmp.db().exec("CREATE TRIGGER no_shenzhen BEFORE INSERT ON telecode WHEN NEW.code = '0755' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QByteArray file = QByteArray("010,Beijing,3,180,22,60,7,0\n0755,Shenzhen,3,180,22,60,7,0\n");
    const TariffImportSummary s = TariffCsv::import(TariffCsv::parse(file));
    QVERIFY(!s.ok);
    // The trigger's own message has to reach the summary.
    QVERIFY(s.error.contains(QLatin1String("refused")));
    QCOMPARE(s.added, 0);
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode").toInt(), 0);
}

void TestTariffCsv::cancelledImportStoresNothing()
{
    TempDb tmp;
    QVERIFY(tmp.opened);
    QVERIFY(tmp.db().exec("DELETE FROM telecode"));
    QVERIFY(tmp.db().exec(
        "INSERT INTO telecode (code, addr, \"type\", firsttime, firstrate, everytime, everyrate, "
        "handlefeefixed) VALUES ('010','北京',3,180,22,60,7,0)"));
    const QByteArray file = QByteArray("010,Beijing,3,180,30,60,7,0\n020,Guangzhou,3,180,22,60,7,0\n"
                                       "0755,Shenzhen,3,180,22,60,7,0\n");
    std::atomic_bool cancel { false };
    // The progress callback doubles as the cancel button: it sets the flag once two of the three
    // rows are reported done, so the import is stopped with work already behind it.
    const WorkControl control { &cancel, [&cancel](qint64 done, qint64) { cancel = done >= 2; } };
    TariffImportSummary s;
    // The call succeeds although the import was cancelled; the cancellation is reported in s
    // alone.
    QVERIFY(withOwnConnection(
        tmp.db(), [&](Database& own) { s = TariffCsv::import(own, TariffCsv::parse(file), control); }));
    QVERIFY(!s.ok);
    QVERIFY(s.cancelled);
    QCOMPARE(scalarOf("SELECT count(*) FROM telecode").toInt(), 1);
    // The file would raise this rate to 30. Finding 22 shows that the change to 010 was undone, as
    // the count of 1 shows for the added 020.
    QCOMPARE(scalarOf("SELECT firstrate FROM telecode WHERE code='010'").toInt(), 22);
}

void TestTariffCsv::exportReadsBackTheSameRows()
{
    TempDb tmp;
    QVERIFY(tmp.opened);
    QVERIFY(tmp.db().exec("DELETE FROM telecode"));
    // The comma and the quotes in the first place name force the writer to quote the field and
    // double the inner quotes, or it would not read back as one column.
    QVERIFY(tmp.db().exec("INSERT INTO telecode (code, addr, \"type\", firsttime, firstrate, everytime, everyrate, "
                          "handlefeefixed) VALUES ('010','北京,\"东城\"',3,180,22,60,7,1), ('13','移动',4,60,40,60,40,0)"));
    bool ok = false;
    const QList<TariffRow> rows = TariffCsv::readTable(&ok);
    QVERIFY(ok);
    const QByteArray bytes = TariffCsv::write(rows);
    // The byte-order mark lets spreadsheet programs recognise the file as UTF-8.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const TariffCsvContent back = TariffCsv::parse(bytes);
    QCOMPARE(back.refused.size(), 0);
    QCOMPARE(back.rows.size(), 2);
    QCOMPARE(back.rows.at(0).addr, QStringLiteral("北京,\"东城\""));
    QCOMPARE(back.rows.at(0).handlefeefixed, 1);
    QCOMPARE(back.rows.at(1).code, QStringLiteral("13"));
    QCOMPARE(back.rows.at(1).everyrate, 40);
}

// No widget is created, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestTariffCsv)
#include "test_tariffcsv.moc"
