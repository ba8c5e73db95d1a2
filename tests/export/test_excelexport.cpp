/*
 * Exports table models to .xls and .xlsx and checks the outcome along two paths. Written .xls
 * files are read back as sheets through XlsSheet, while the raw workbook stream is split by
 * records() and its shared strings rebuilt by SstReader, which applies the record layout without
 * using the writer's code. Texts come from textModel and sizes from CountingModel, whose cell
 * values are computed from row and column so that a misplaced cell shows. The .xlsx side is
 * checked more lightly, for success and for the package's outer form.
 */
#include "export/biff8.h"
#include "export/excelexport.h"

#include "countingmodel.h"
#include "xlsreader.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

using namespace pbx;

namespace {

// Builds a model owned by parent, which frees it. A row may have fewer texts than there are
// headers; the cells left over hold no data.
QStandardItemModel *textModel(const QStringList &headers, const QList<QStringList> &rows, QObject *parent)
{
    auto *m = new QStandardItemModel(int(rows.size()), int(headers.size()), parent);
    m->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            m->setData(m->index(r, c), rows[r][c]);
    return m;
}

// One record of the stream with its 4-byte header taken off.
struct Record
{
    quint16 type;
    QByteArray body;
    qsizetype position; // of the record header in the stream
};

// Walks the stream by its headers, each a 16-bit type and a 16-bit body size, both little-endian.
// A body of 10 bytes moves pos on by 14. Fewer than 4 bytes at the end are ignored, and a body
// that claims more than is there is cut short.
QList<Record> records(const QByteArray &stream)
{
    QList<Record> out;
    qsizetype pos = 0;
    while (pos + 4 <= stream.size()) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + pos);
        const quint16 size = qFromLittleEndian<quint16>(stream.constData() + pos + 2);
        out.append({type, stream.mid(pos + 4, size), pos});
        pos += 4 + size;
    }
    return out;
}

// Reassembles the shared strings the way the format defines it, for texts
// that run through more CONTINUE records than libfreexl follows. Also checks
// that every EXTSST bucket points at the start of its string.
struct SstReader
{
    QStringList strings;
    // Empty while no rule has been broken. After a fault strings may be incomplete, so tests check
    // this first.
    QString fault;

    explicit SstReader(const QByteArray &stream)
    {
        const QList<Record> all = records(stream);
        qsizetype first = 0;
        // 0x00FC is the shared string table (SST).
        while (first < all.size() && all[first].type != 0x00FC)
            ++first;
        if (first == all.size()) {
            fault = QStringLiteral("no SST");
            return;
        }
        // The table and the CONTINUE records (0x003C) directly behind it form one logical record.
        // Afterwards next stands on the record that follows, which is checked at the end.
        QList<Record> parts{all[first]};
        qsizetype next = first + 1;
        while (next < all.size() && all[next].type == 0x003C)
            parts.append(all[next++]);

        // Skips the two 32-bit counts at the head of the table. The second, at offset 4, is the
        // number of distinct strings and drives the loop.
        qsizetype part = 0, at = 8;
        // Bytes not yet read in the current record.
        auto left = [&] { return parts[part].body.size() - at; };
        const quint32 unique = qFromLittleEndian<quint32>(parts[0].body.constData() + 4);
        QList<QPair<qsizetype, qsizetype>> starts; // stream position, offset in its record
        for (quint32 i = 0; i < unique && fault.isEmpty(); ++i) {
            // A string that begins exactly at a new record has no extra flag byte in front, unlike
            // one that is continued there, so reading starts at 0 and not 1.
            if (left() == 0 && part + 1 < parts.size()) {
                ++part;
                at = 0;
            }
            // The 16-bit length and the flag byte must lie together in one record.
            if (left() < 3) {
                fault = QStringLiteral("string header split at string %1").arg(i);
                return;
            }
            // Kept for the EXTSST check: the absolute position and the offset within the record,
            // both counting the 4-byte record header. The first string has at = 8, so its offset
            // is 12.
            starts.append({parts[part].position + 4 + at, 4 + at});
            const char *b = parts[part].body.constData();
            int chars = qFromLittleEndian<quint16>(b + at);
            // Bit 0 tells two-byte characters from one-byte ones. The other flags are not looked
            // at, so this reads plain texts without formatting runs.
            bool wide = b[at + 2] & 1;
            at += 3;
            QString s;
            while (chars > 0) {
                if (left() == 0) {
                    if (++part == parts.size()) {
                        fault = QStringLiteral("string %1 runs past the last record").arg(i);
                        return;
                    }
                    // The continued part opens with its own flag byte, so the character width may
                    // change in the middle of a text. Characters resume at offset 1.
                    wide = parts[part].body.at(0) & 1;
                    at = 1;
                }
                const char *p = parts[part].body.constData() + at;
                // Takes as many whole characters as the record still holds. With 5 bytes left and
                // two-byte characters n is 2; if more characters are due, the next turn finds 1
                // byte, n becomes 0 and the split character is reported.
                const int n = std::min<int>(chars, int(left() / (wide ? 2 : 1)));
                if (n == 0) {
                    fault = QStringLiteral("character split at string %1").arg(i);
                    return;
                }
                for (int k = 0; k < n; ++k)
                    s.append(wide ? QChar(qFromLittleEndian<quint16>(p + 2 * k)) : QChar(uchar(p[k])));
                at += n * (wide ? 2 : 1);
                chars -= n;
            }
            strings.append(s);
        }
        // The index (EXTSST, 0x00FF) must follow the table with no other record between.
        if (next == all.size() || all[next].type != 0x00FF) {
            fault = QStringLiteral("no EXTSST after the SST");
            return;
        }
        const QByteArray &ext = all[next].body;
        // The index starts with the number of strings per bucket, followed by 8-byte entries.
        // Entry k describes string k * bucket: with 8 strings to a bucket, entry 2 sits at byte 18
        // and belongs to string 16.
        const int bucket = qFromLittleEndian<quint16>(ext.constData());
        for (int i = 0, k = 0; i < starts.size(); i += bucket, ++k) {
            const quint32 ib = qFromLittleEndian<quint32>(ext.constData() + 2 + 8 * k);
            const quint16 offset = qFromLittleEndian<quint16>(ext.constData() + 6 + 8 * k);
            if (ib != starts[i].first || offset != starts[i].second)
                fault = QStringLiteral("EXTSST bucket %1 is off").arg(k);
        }
    }
};

} // namespace

class TestExcelExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // If this fails, QtTest skips the other tests, which all rely on the folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The field a kind does not use is expected at its default: empty text for numbers, 0 for
    // texts.
    void cellConversion_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("int") << QVariant(42) << int(ExportCell::Number) << QString() << 42.0;
        // 2 to the power of 40 does not fit in 32 bits but is exact as a double.
        QTest::newRow("longlong") << QVariant(qlonglong(1) << 40) << int(ExportCell::Number) << QString()
                                  << double(qlonglong(1) << 40);
        QTest::newRow("double") << QVariant(0.1234) << int(ExportCell::Number) << QString() << 0.1234;
        // Text made of digits must stay text; as a number it would lose the leading zero.
        QTest::newRow("phone text keeps its zero") << QVariant(QStringLiteral("013812345678"))
                                                   << int(ExportCell::Text) << QStringLiteral("013812345678") << 0.0;
        QTest::newRow("nan becomes text") << QVariant(std::nan("")) << int(ExportCell::Text) << QStringLiteral("nan")
                                          << 0.0;
        QTest::newRow("date time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)))
                                   << int(ExportCell::Text) << QStringLiteral("2024-02-29 23:59:59") << 0.0;
        // An empty string and an invalid value count alike as no content.
        QTest::newRow("empty text") << QVariant(QString()) << int(ExportCell::Empty) << QString() << 0.0;
        QTest::newRow("invalid") << QVariant() << int(ExportCell::Empty) << QString() << 0.0;
    }
    void cellConversion()
    {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        const ExportCell cell = ExportSource::toCell(value);
        QCOMPARE(int(cell.kind), kind);
        QTEST(cell.text, "text");
        QTEST(cell.number, "number");
    }

    // Model column 1 is left out by the column list and model row 1 by rowHidden. The rest closes
    // up: sheet column 1 is model column 2, and sheet row 2 is model row 2 because row 0 of the
    // sheet holds the headers.
    void xlsReadsBackWithChineseNumbersAndGaps()
    {
        QStandardItemModel model(3, 5);
        model.setHorizontalHeaderLabels({QStringLiteral("分机号"), QStringLiteral("隐藏"), QStringLiteral("姓名"),
                                         QStringLiteral("话费"), QStringLiteral("备注")});
        const QVariantList rows[] = {
            {QStringLiteral("8001"), QStringLiteral("x"), QStringLiteral("张三"), 12.5, QStringLiteral("Room 101")},
            {QStringLiteral("8002"), QStringLiteral("x"), QStringLiteral("hidden row"), 1, QVariant()},
            {QStringLiteral("08003"), QStringLiteral("x"), QStringLiteral("李四"), 0, QVariant()},
        };
        // Invalid entries are not set at all, so these cells have no data in the model.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c)
                if (rows[r][c].isValid())
                    model.setData(model.index(r, c), rows[r][c]);

        GridExportOptions options;
        options.columns = {0, 2, 3, 4};
        options.rowHidden = [](int row) { return row == 1; };
        const QString file = path(QStringLiteral("gaps.xls"));
        const ExportResult result = ExportModelToXls(model, file, options);
        QVERIFY2(result.ok(), qPrintable(result.error));

        XlsSheet sheet(file);
        QVERIFY(sheet.ok);
        // Code page 1200 is UTF-16, which BIFF8 declares for its texts.
        QCOMPARE(sheet.codePage, 1200u);
        QCOMPARE(sheet.rows, 3u);
        QCOMPARE(sheet.columns, quint16(4));
        QCOMPARE(sheet.cell(0, 0), QVariant(QStringLiteral("分机号")));
        QCOMPARE(sheet.cell(0, 1), QVariant(QStringLiteral("姓名")));
        QCOMPARE(sheet.cell(0, 3), QVariant(QStringLiteral("备注")));
        QCOMPARE(sheet.cell(1, 0), QVariant(QStringLiteral("8001")));
        QCOMPARE(sheet.cell(1, 1), QVariant(QStringLiteral("张三")));
        QCOMPARE(sheet.cell(1, 2), QVariant(12.5));
        QCOMPARE(sheet.cell(1, 3), QVariant(QStringLiteral("Room 101")));
        QCOMPARE(sheet.cell(2, 0), QVariant(QStringLiteral("08003")));
        QCOMPARE(sheet.cell(2, 1), QVariant(QStringLiteral("李四")));
        // A zero is a real value and must be written, whereas the missing remark next to it must
        // read back as no cell.
        QCOMPARE(sheet.cell(2, 2), QVariant(0.0));
        QCOMPARE(sheet.cell(2, 3), QVariant());
    }

    // Texts that overflow one SST record go on in CONTINUE records; a split
    // in the wrong place garbles every later string.
    void sharedStringsAcrossContinueRecords_data()
    {
        // Besides purely two-byte and purely one-byte texts, the mixed row alternates both and
        // varies the length: i = 3 gives 40 two-byte characters, i = 4 gives 55 one-byte ones.
        // Record ends thus fall at many different places within a text.
        QTest::addColumn<QStringList>("texts");
        QStringList wide, narrow, mixed, huge;
        for (int i = 0; i < 400; ++i) {
            wide << QStringLiteral("客户%1号房间长途电话记录备注内容").arg(i).repeated(3);
            narrow << QStringLiteral("record %1 ").arg(i).repeated(9);
            mixed << (i % 2 ? wide.last().left(37 + i % 11) : narrow.last().left(51 + i % 7));
        }
        // The long texts take 12000 and 9000 bytes, more than one record but less than two. The
        // short text at the end shows whether reading is still in step after them.
        huge << QStringLiteral("a") << QString(6000, QChar(0x8BDD)) << QString(9000, QLatin1Char('z'))
             << QStringLiteral("末");
        QTest::newRow("utf-16 texts") << wide;
        QTest::newRow("latin texts") << narrow;
        QTest::newRow("mixed lengths") << mixed;
        QTest::newRow("texts longer than a record") << huge;
    }
    void sharedStringsAcrossContinueRecords()
    {
        QFETCH(QStringList, texts);
        // The second column repeats one text in each row, so a wrong string index would show up
        // beside the distinct texts.
        QList<QStringList> rows;
        for (const QString &t : texts)
            rows << QStringList{t, QStringLiteral("话单")};
        // Declared before the source, so the model it owns is still there when the source is
        // destroyed.
        QObject owner;
        QStandardItemModel *model = textModel({QStringLiteral("内容"), QStringLiteral("类别")}, rows, &owner);

        QString error;
        ExportSource source(*model, {});
        // Works on the bare stream because records() cannot walk the container file around it.
        const QByteArray stream = Biff8::workbookStream(source, &error);
        int continues = 0;
        for (const Record &r : records(stream)) {
            QVERIFY(r.body.size() <= Biff8::kMaxRecordData);
            continues += r.type == 0x003C;
        }
        // Guards the test itself: without a CONTINUE record no text table was split and the checks
        // below would prove nothing.
        QVERIFY(continues > 0);
        SstReader sst(stream);
        QVERIFY2(sst.fault.isEmpty(), qPrintable(sst.fault));

        // The data rows share this name, so a later export has to replace the earlier file
        // completely.
        const QString file = path(QStringLiteral("sst.xls"));
        QVERIFY(ExportModelToXls(*model, file).ok());
        XlsSheet sheet(file);
        QVERIFY(sheet.ok);
        // One more than the texts, for the header row; text r is therefore in sheet row r + 1.
        QCOMPARE(sheet.rows, unsigned(texts.size() + 1));
        for (int r = 0; r < texts.size(); ++r) {
            QCOMPARE(sheet.cell(unsigned(r + 1), 0).toString(), texts[r]);
            QCOMPARE(sheet.cell(unsigned(r + 1), 1).toString(), QStringLiteral("话单"));
        }
    }

    // libfreexl follows a text over one CONTINUE record only; longer texts
    // are checked against the format's own rules.
    void textsOverManyRecords_data()
    {
        QTest::addColumn<QStringList>("texts");
        // A BIFF8 record holds up to 8224 bytes. The first text ends at 8 + 3 + 8211 = 8222,
        // leaving 2 bytes, too few for the next string's 3-byte header, which must then move to
        // the next record.
        QStringList edge;
        // Lengths that end a record exactly on, or one byte short of, a boundary.
        for (int n : {8211, 8212, 8213, 8214})
            edge << QString(n, QLatin1Char('x')) << QStringLiteral("后");
        // Same length in both rows, but two-byte characters need twice the space and so twice the
        // records. The short second text checks that reading is in step afterwards.
        QTest::newRow("latin over four records") << QStringList{QString(kMaxCellChars, QLatin1Char('q')), QStringLiteral("b")};
        QTest::newRow("utf-16 over eight records") << QStringList{QString(kMaxCellChars, QChar(0x8BDD)), QStringLiteral("c")};
        QTest::newRow("record boundaries") << edge;
        // Many small strings give many index buckets and let record ends meet string headers as
        // well as characters.
        QStringList many;
        for (int i = 0; i < 5000; ++i)
            many << QStringLiteral("分机%1").arg(i);
        QTest::newRow("many short texts") << many;
    }
    void textsOverManyRecords()
    {
        QFETCH(QStringList, texts);
        // The zeros read as 25 empty records of 4 bytes, so records() lands exactly on the table
        // at offset 100. Starting away from 0 also exposes index positions that are counted from
        // the table instead of from the stream.
        QByteArray stream(100, '\0'); // the SST never starts a stream
        Biff8::appendSharedStrings(stream, texts, quint32(texts.size()));
        for (const Record &r : records(stream))
            QVERIFY(r.body.size() <= Biff8::kMaxRecordData);
        const SstReader sst(stream);
        QVERIFY2(sst.fault.isEmpty(), qPrintable(sst.fault));
        // Compares the whole list, so order and number of strings count too.
        QCOMPARE(sst.strings, texts);
    }

    void overlongTextIsCutToTheCellLimit()
    {
        QObject owner;
        const QString text = QString(40000, QChar(0x4E2D));
        QStandardItemModel *model = textModel({QStringLiteral("备注")}, {{text}}, &owner);
        const QString file = path(QStringLiteral("long.xls"));
        QVERIFY(ExportModelToXls(*model, file).ok());
        QString error;
        // The content is checked on the stream through SstReader, as the cut text still runs over
        // more records than the file reader follows.
        ExportSource source(*model, {});
        const SstReader sst(Biff8::workbookStream(source, &error));
        QVERIFY2(sst.fault.isEmpty(), qPrintable(sst.fault));
        // The header text comes first in the table, then the cell's text, cut at the limit and
        // otherwise unchanged.
        QCOMPARE(sst.strings, (QStringList{QStringLiteral("备注"), text.left(kMaxCellChars)}));
        QVERIFY(ExportModelToXlsx(*model, path(QStringLiteral("long.xlsx"))).ok());
    }

    // With columns but no data the header row is still written, giving 1 row. Without columns
    // there is no header either, giving 0.
    void emptyGrids_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<unsigned>("rows");
        QTest::newRow("header only") << 3 << 1u;
        QTest::newRow("no columns") << 0 << 0u;
    }
    void emptyGrids()
    {
        QFETCH(int, columns);
        CountingModel model(0, columns);
        const QString file = path(QStringLiteral("empty%1.xls").arg(columns));
        QVERIFY(ExportModelToXls(model, file).ok());
        XlsSheet sheet(file);
        QVERIFY(sheet.ok);
        QTEST(sheet.rows, "rows");
        QCOMPARE(sheet.columns, quint16(columns));
        QVERIFY(ExportModelToXlsx(model, path(QStringLiteral("empty%1.xlsx").arg(columns))).ok());
    }

    // A grid over an SQL query only holds its first rows until asked for more.
    void lazyModelIsExportedToTheEnd()
    {
        // Starts with 256 rows loaded; the export has to fetch 256, 256 and finally 232 more to
        // reach 1000.
        CountingModel model(1000, 2, 256);
        const QString file = path(QStringLiteral("lazy.xls"));
        QVERIFY(ExportModelToXls(model, file).ok());
        XlsSheet sheet(file);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.rows, 1001u);
        // Sheet row 1000 is model row 999, whose second cell holds 999 * 1000 + 1.
        QCOMPARE(sheet.cell(1000, 1), QVariant(999001.0));
    }

    // An .xls sheet has 65536 rows and 256 columns. The header takes one row, so 65535 data rows
    // are the most that fit.
    void xlsLimits_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("fits");
        QTest::newRow("last row that fits") << 65535 << 1 << true;
        QTest::newRow("one row too many") << 65536 << 1 << false;
        QTest::newRow("all columns") << 1 << 256 << true;
        QTest::newRow("one column too many") << 1 << 257 << false;
    }
    void xlsLimits()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, fits);
        CountingModel model(rows, columns);
        const QString file = path(QStringLiteral("limit-%1-%2.xls").arg(rows).arg(columns));
        const ExportResult result = ExportModelToXls(model, file);
        // A grid that is too large is refused as a whole, with a message and without leaving a
        // partial file.
        if (!fits) {
            QCOMPARE(result.status, ExportResult::TooLarge);
            QVERIFY(!result.error.isEmpty());
            QVERIFY(!QFile::exists(file));
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.error));
        XlsSheet sheet(file);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.rows, unsigned(rows + 1));
        QCOMPARE(sheet.columns, quint16(columns));
        // The far corner proves that nothing was cut off or wrapped: 65534000 for 65535 rows by 1
        // column, 255 for 1 row by 256 columns.
        QCOMPARE(sheet.cell(unsigned(rows), quint16(columns - 1)), QVariant(double((rows - 1) * 1000 + columns - 1)));
    }

    void xlsxIsAZipWithTheSheet()
    {
        QObject owner;
        QStandardItemModel *model =
            textModel({QStringLiteral("分机号"), QStringLiteral("姓名")}, {{QStringLiteral("8001"), QStringLiteral("张三")}}, &owner);
        const QString file = path(QStringLiteral("book.xlsx"));
        const ExportResult result = ExportModelToExcel(*model, file);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The signature that opens a zip file's first entry.
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        // Zip stores entry names uncompressed, so a plain byte search finds the sheet without
        // unpacking.
        QVERIFY(bytes.contains("xl/worksheets/sheet1.xml"));
    }

    // Both formats must report the failure in the same way.
    void unwritableFolderFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << QStringLiteral("a.xls");
        QTest::newRow("xlsx") << QStringLiteral("a.xlsx");
    }
    void unwritableFolderFails()
    {
        QFETCH(QString, name);
        CountingModel model(3, 2);
        // The parent folders do not exist, and the export is expected to fail rather than create
        // them.
        const QString file = path(QStringLiteral("no/such/folder/") + name);
        const ExportResult result = ExportModelToExcel(model, file);
        QCOMPARE(result.status, ExportResult::WriteFailed);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!QFile::exists(file));
    }
};

// Models and files need no widgets, so the test runs without a graphical application object.
QTEST_GUILESS_MAIN(TestExcelExport)
#include "test_excelexport.moc"
