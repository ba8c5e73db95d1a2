#pragma once

#include "billing/tariff.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace pbx {

class Database;
struct WorkControl;

// Tariff tables as CSV files, the form in which carriers hand them out as
// spreadsheets: one header line, then one prefix a line with the columns
// code, addr, type, firsttime, firstrate, everytime, everyrate, handlefeefixed
// (durations in seconds, rates and fee in fen).
using TariffRow = Tariff;

struct TariffCsvRefusal
{
    int line = 0; // 1-based line of the file
    QString reason;
};

struct TariffCsvContent
{
    QList<TariffRow> rows;
    QList<TariffCsvRefusal> refused;
};

struct TariffImportSummary
{
    int added = 0;
    int changed = 0;
    int unchanged = 0;
    int refused = 0;
    // False when the database refused the import; then nothing was stored.
    bool ok = true;
    QString error;
    // Stopped on request (ok false): nothing was stored.
    bool cancelled = false;
};

namespace TariffCsv {

QString headerLine();

// Splits CSV text into records: comma separated, fields in double quotes may
// hold commas, line breaks and doubled quotes.
QList<QStringList> split(const QString &text);

// The rows of a file; rows that do not fit (wrong field count, a prefix that
// is not one to six digits, a type outside 1..9, a duration or rate that is
// not a whole number from 0) are refused with their line. A first line that
// starts with "code" or "区号" is the header and skipped.
TariffCsvContent parse(const QByteArray &bytes);

// The file for rows: header and rows in UTF-8 with a byte-order mark, which
// spreadsheet programs open as Unicode.
QByteArray write(const QList<TariffRow> &rows);

// Every row of telecode, ordered by prefix.
QList<TariffRow> readTable(bool *ok = nullptr);

// Stores the rows in one transaction: a prefix not yet in telecode is added,
// a known prefix gets the file's values on all its rows. progress is told
// (done, total) after each row.
using Progress = std::function<void(int done, int total)>;
TariffImportSummary import(const TariffCsvContent &content, const Progress &progress = {});
// The same on db (a connection of its own, on a worker thread), telling
// control the rows done and stopping when its cancel flag turns true: the
// transaction is rolled back whole.
TariffImportSummary import(Database& db, const TariffCsvContent& content, const WorkControl& control);

} // namespace TariffCsv
} // namespace pbx
