#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pbx {

class ExportRows;

namespace Biff8 {

// Sheet limits of the Excel 97-2003 format.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
// Largest record body; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;

// The "Workbook" stream of a one-sheet BIFF8 workbook: the header row, then
// one row per exported row (the format's limits keep them few enough to be
// held until the stream is built). Returns an empty array and sets *error
// when the sheet does not fit the format's limits, or when the rows stopped
// before the end (rows.stopped()).
QByteArray workbookStream(ExportRows &rows, QString *error);

// The SST record with the CONTINUE records it needs, appended to `stream`
// (whose size is the stream position the record starts at), followed by its
// EXTSST index. Exposed so the record splitting can be checked on its own.
void appendSharedStrings(QByteArray &stream, const QStringList &strings, quint32 totalReferences);

} // namespace Biff8
} // namespace pbx
