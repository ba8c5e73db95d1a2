#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

namespace pbx {

class Board;
class Database;
class Dispatcher;
class UnconfirmedValues;

// What one parameter report of the exchange changes, worked out from the
// message alone, before anything is written.
struct ReportEffect {
    // One column of one yonghu row; column is a plain column name.
    struct RowChange {
        int port;
        QString column;
        QVariant value;
        bool operator==(const RowChange& o) const
        {
            return port == o.port && column == o.column && value == o.value;
        }
    };
    // [字头] 字头<digit> of the settings file.
    struct PrefixLength {
        int digit;
        QString value;
        bool operator==(const PrefixLength& o) const { return digit == o.digit && value == o.value; }
    };
    // A position of the extension number list.
    struct NumberListEntry {
        int port;
        QString number;
        bool operator==(const NumberListEntry& o) const { return port == o.port && number == o.number; }
    };
    // A one-line text file in the program folder, replaced.
    struct TextFile {
        QString name;
        QString line;
    };

    QList<RowChange> rows;
    QList<PrefixLength> prefixLengths;
    QList<NumberListEntry> numberList;
    std::optional<TextFile> file;

    bool isEmpty() const
    {
        return rows.isEmpty() && prefixLengths.isEmpty() && numberList.isEmpty() && !file;
    }
};

// The extension number in a four-character report field: every "0" is a
// filler, "A" is the digit 0, so 8A10 and 08A1 both read 801. All fillers
// read 0 (a cleared number). Nothing when a character is not 0-9 or A.
std::optional<QString> reportedNumber(const QString& field);

// One pure reader per report: the message as upper-case hex text in, the
// changes out. A field that is missing or out of range gives an empty effect
// (and one error-log line).
namespace extensionreport {
ReportEffect numberAssigned(const QString& message); // EA56
ReportEffect number(const QString& message); // EA30
ReportEffect classes(const QString& message); // EA31
ReportEffect talkLimit(const QString& message); // EA32
ReportEffect group(const QString& message); // EA33
ReportEffect dedicatedTrunk(const QString& message); // EA41
ReportEffect outgoingModes(const QString& message); // EA39
ReportEffect prefixLengths(const QString& message); // EA3F
// EA1A; passwordOf gives the extension password list's entry of a port.
ReportEffect dialledDigits(const QString& message, const std::function<QString(int port)>& passwordOf);

// The outgoing-mode report applier: bits 0..3 of nibble give ports
// firstPort..firstPort+3 "直拨" (1) or "拨0" (0); ports past 256 are left out.
QList<ReportEffect::RowChange> outgoingModeNibble(int nibble, int firstPort);
} // namespace extensionreport

// Writes a report's changes: one bound update per row change, the settings
// file, the board's number list, the text file. False when anything failed
// (failures are logged).
// With write, each row change goes there instead (its failures are the writer's).
bool applyReport(const ReportEffect& effect, Database& db, Board& board,
    const std::function<void(const QString&, const QVariantList&)>& write = {});

// The handlers of the extension reports, registered with the dispatcher under
// their names (ChuLiSet, ChuLiTH, ChuLiDJ, ChuLiFJXS, ChuLiFJFZ, ChuLiFJZYWX,
// ChuLiChuJuFangShi, ChuLiHC, ChuLiZJBJ); EA6A is the dispatcher's own.
class ExtensionReports {
public:
    ExtensionReports(Database& db, Board& board);
    void registerWith(Dispatcher& dispatcher);
    // Values reported are no longer unconfirmed there.
    void setUnconfirmed(UnconfirmedValues* values) { m_unconfirmed = values; }
    // Where the report's row changes go: the console's record store, so that
    // a block of reports is one transaction with the block's records.
    // Without one each change is run on the database at once.
    using RowWriter = std::function<void(const QString& sql, const QVariantList& params)>;
    void setRowWriter(RowWriter writer) { m_writeRow = std::move(writer); }

private:
    void apply(const ReportEffect& effect);

    Database& m_db;
    Board& m_board;
    UnconfirmedValues* m_unconfirmed = nullptr;
    RowWriter m_writeRow;
};

} // namespace pbx
