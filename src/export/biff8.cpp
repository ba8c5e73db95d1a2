#include "export/biff8.h"

#include "export/exportsource.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace pbx::Biff8 {

namespace {

enum RecordType : quint16 {
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kContinue = 0x003C,
    kColInfo = 0x007D,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kNumber = 0x0203,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kStyle = 0x0293,
    kBof = 0x0809,
};

// Index of the one cell format; 0 to 14 are the style formats Excel expects.
constexpr quint16 kCellXf = 15;

void put8(QByteArray &b, quint8 v) { b.append(char(v)); }
void put16(QByteArray &b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
void putDouble(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char raw[8];
    qToLittleEndian(bits, raw);
    b.append(raw, 8);
}

void record(QByteArray &out, quint16 type, const QByteArray &body)
{
    Q_ASSERT(body.size() <= kMaxRecordData);
    put16(out, type);
    put16(out, quint16(body.size()));
    out.append(body);
}

bool fitsLatin1(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// Characters of a string in the form its option byte announces: one byte
// each when they all fit Latin-1, else UTF-16LE.
void putChars(QByteArray &b, const QString &s, int from, int count, bool wide)
{
    for (int i = from; i < from + count; ++i) {
        if (wide)
            put16(b, s.at(i).unicode());
        else
            put8(b, quint8(s.at(i).unicode()));
    }
}

// ShortXLUnicodeString: 8-bit length, option byte, characters.
void putShortString(QByteArray &b, const QString &s)
{
    const bool wide = !fitsLatin1(s);
    put8(b, quint8(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s, 0, int(s.size()), wide);
}

QByteArray bof(quint16 kind)
{
    QByteArray b;
    put16(b, 0x0600); // BIFF8
    put16(b, kind);
    put16(b, 0x0DBB); // build
    put16(b, 0x07CC); // year
    put32(b, 0);      // file history
    put32(b, 0x06);   // lowest version that can read it
    return b;
}

QByteArray window1()
{
    QByteArray b;
    for (quint16 v : {0x0000, 0x0000, 0x4000, 0x2000, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258})
        put16(b, v);
    return b;
}

QByteArray font()
{
    QByteArray b;
    put16(b, 240);    // 12 pt in twips
    put16(b, 0);      // plain
    put16(b, 0x7FFF); // automatic colour
    put16(b, 400);    // normal weight
    put16(b, 0);      // no super/subscript
    put8(b, 0);       // no underline
    put8(b, 2);       // roman family
    put8(b, 134);     // GB2312 character set
    put8(b, 0);
    putShortString(b, QStringLiteral("宋体"));
    return b;
}

QByteArray xf(bool styleXf)
{
    QByteArray b;
    put16(b, 0);                          // font 0
    put16(b, 0);                          // "General" number format
    put16(b, styleXf ? 0xFFF5 : 0x0001);  // locked; style XFs have no parent
    put8(b, 0x20);                        // bottom aligned
    put8(b, 0);                           // no rotation
    put8(b, 0);                           // no indent
    put8(b, 0);                           // every attribute from the parent style
    put32(b, 0);                          // no borders
    put32(b, 0);
    put16(b, 0x20C0);                     // automatic pattern colours
    return b;
}

QByteArray styleNormal()
{
    QByteArray b;
    put16(b, 0x8000); // built-in style on XF 0
    put8(b, 0);       // "Normal"
    put8(b, 0xFF);
    return b;
}

QString safeSheetName(const QString &name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.isEmpty() || name.size() > 31
        || std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
        return QStringLiteral("Sheet1");
    return name;
}

QByteArray cellHeader(quint16 row, quint16 col)
{
    QByteArray b;
    put16(b, row);
    put16(b, col);
    put16(b, kCellXf);
    return b;
}

} // namespace

void appendSharedStrings(QByteArray &stream, const QStringList &strings, quint32 totalReferences)
{
    const int unique = int(strings.size());
    const int bucketSize = std::max(8, (unique + 127) / 128);
    QByteArray buckets;

    quint16 type = kSst;
    qsizetype recordStart = stream.size();
    QByteArray body;
    put32(body, totalReferences);
    put32(body, quint32(unique));

    auto flush = [&](quint16 next) {
        record(stream, type, body);
        type = next;
        recordStart = stream.size();
        body.clear();
    };

    for (int i = 0; i < unique; ++i) {
        const QString &s = strings.at(i);
        const bool wide = !fitsLatin1(s);
        const int charSize = wide ? 2 : 1;
        // The length and option byte may not be split from the first character.
        if (body.size() + 3 + charSize > kMaxRecordData)
            flush(kContinue);
        if (i % bucketSize == 0) {
            put32(buckets, quint32(recordStart + 4 + body.size()));
            put16(buckets, quint16(4 + body.size()));
            put16(buckets, 0);
        }
        put16(body, quint16(s.size()));
        put8(body, wide ? 1 : 0);
        int done = 0;
        while (done < s.size()) {
            const int room = int((kMaxRecordData - body.size()) / charSize);
            const int n = std::min(room, int(s.size()) - done);
            putChars(body, s, done, n, wide);
            done += n;
            if (done < s.size()) {
                // A string that goes on in a CONTINUE record repeats its option byte there.
                flush(kContinue);
                put8(body, wide ? 1 : 0);
            }
        }
    }
    flush(kContinue);

    QByteArray ext;
    put16(ext, quint16(bucketSize));
    ext.append(buckets);
    record(stream, kExtSst, ext);
}

QByteArray workbookStream(ExportRows &source, QString *error)
{
    const int columns = source.columnCount();
    const int rows = columns > 0 ? source.rowCount() + 1 : 0; // header row first
    if (columns > kMaxColumns) {
        if (error)
            *error = QStringLiteral("共%1列，超过Excel 97-2003文件的上限%2列").arg(columns).arg(kMaxColumns);
        return {};
    }
    if (rows > kMaxRows) {
        if (error)
            *error = QStringLiteral("共%1行数据，超过Excel 97-2003文件的上限%2行，请保存为Excel 2007文件(*.xlsx)")
                         .arg(source.rowCount())
                         .arg(kMaxRows - 1);
        return {};
    }

    QVector<QVector<ExportCell>> body;
    body.reserve(source.rowCount());
    ColumnWidths columnWidths(source);
    QVector<ExportCell> cells;
    while (body.size() < source.rowCount() && source.next(cells)) {
        cells.resize(columns);
        columnWidths.add(cells);
        body.append(cells);
    }
    if (source.stopped()) {
        if (error)
            *error = QStringLiteral("导出已取消");
        return {};
    }
    // A source that ended early leaves the rest of its rows empty.
    body.resize(source.rowCount());
    for (auto &row : body)
        row.resize(columns);

    // First pass: the shared strings, each text once in order of first use.
    QStringList strings;
    QHash<QString, quint32> stringIndex;
    quint32 references = 0;
    auto addText = [&](const QString &text) {
        ++references;
        if (!stringIndex.contains(text)) {
            stringIndex.insert(text, quint32(strings.size()));
            strings.append(text);
        }
    };
    for (int c = 0; c < columns; ++c) {
        const QString h = source.header(c);
        if (!h.isEmpty())
            addText(h);
    }
    for (const auto &row : body) {
        for (const ExportCell &cell : row) {
            if (cell.kind == ExportCell::Text)
                addText(cell.text);
        }
    }
    const QList<int> widths = columnWidths.widths();

    QByteArray out;
    record(out, kBof, bof(0x0005));
    QByteArray codePage;
    put16(codePage, 1200); // texts are UTF-16
    record(out, kCodePage, codePage);
    record(out, kWindow1, window1());
    // Font index 4 does not exist in BIFF; five records give indexes 0-3 and 5.
    for (int i = 0; i < 5; ++i)
        record(out, kFont, font());
    for (int i = 0; i < 15; ++i)
        record(out, kXf, xf(true));
    record(out, kXf, xf(false));
    record(out, kStyle, styleNormal());

    QByteArray sheet;
    const qsizetype sheetPosField = out.size() + 4;
    put32(sheet, 0); // patched below with the stream position of the sheet
    put8(sheet, 0);  // visible
    put8(sheet, 0);  // worksheet
    putShortString(sheet, safeSheetName(source.sheetName()));
    record(out, kBoundSheet, sheet);

    appendSharedStrings(out, strings, references);
    record(out, kEof, {});

    const quint32 sheetPos = quint32(out.size());
    qToLittleEndian(sheetPos, out.data() + sheetPosField);

    record(out, kBof, bof(0x0010));
    for (int c = 0; c < columns; ++c) {
        QByteArray info;
        put16(info, quint16(c));
        put16(info, quint16(c));
        put16(info, quint16(widths[c] * 256));
        put16(info, kCellXf);
        put16(info, 0);
        put16(info, 0);
        record(out, kColInfo, info);
    }
    QByteArray dims;
    put32(dims, 0);
    put32(dims, quint32(rows));
    put16(dims, 0);
    put16(dims, quint16(columns));
    put16(dims, 0);
    record(out, kDimensions, dims);

    auto writeText = [&](int row, int col, const QString &text) {
        QByteArray b = cellHeader(quint16(row), quint16(col));
        put32(b, stringIndex.value(text));
        record(out, kLabelSst, b);
    };
    for (int c = 0; c < columns; ++c) {
        const QString h = source.header(c);
        if (!h.isEmpty())
            writeText(0, c, h);
    }
    for (int r = 0; r < int(body.size()); ++r) {
        for (int c = 0; c < columns; ++c) {
            const ExportCell &cell = body.at(r).at(c);
            if (cell.kind == ExportCell::Text) {
                writeText(r + 1, c, cell.text);
            } else if (cell.kind == ExportCell::Number) {
                QByteArray b = cellHeader(quint16(r + 1), quint16(c));
                putDouble(b, cell.number);
                record(out, kNumber, b);
            }
        }
    }

    QByteArray w2;
    put16(w2, 0x06B6); // grid lines, headers, zeros, outline; the selected sheet
    put16(w2, 0);      // top row
    put16(w2, 0);      // left column
    put16(w2, 0x40);   // automatic grid line colour
    put16(w2, 0);
    put16(w2, 0);      // default zoom
    put16(w2, 0);
    put32(w2, 0);
    record(out, kWindow2, w2);
    record(out, kEof, {});
    return out;
}

} // namespace pbx::Biff8
