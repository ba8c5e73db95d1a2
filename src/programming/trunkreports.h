#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace pbx {

class Board;
class Database;
class Dispatcher;
class UnconfirmedValues;

// What one trunk report of the exchange changes in trk, worked out from the
// message alone: one statement per entry.
struct TrunkChange {
    int trunk;
    QStringList columns; // fixed names, never from a message
    QVariantList values;
    bool operator==(const TrunkChange& o) const
    {
        return trunk == o.trunk && columns == o.columns && values == o.values;
    }
};
using TrunkReportEffect = QList<TrunkChange>;

// One pure reader per report: the message as upper-case hex text in, the
// changes out. A field that is missing or cannot be read gives no change for
// it (and one error-log line).
namespace trunkreport {
// The extension number at a port of the extension number list.
using NumberOf = std::function<QString(int port)>;

TrunkReportEffect virtualOperators(const QString& message, const NumberOf& numberOf); // EA35
TrunkReportEffect dedicatedLines(const QString& message, const NumberOf& numberOf); // EA36
TrunkReportEffect groups(const QString& message); // EA38
TrunkReportEffect onOff(const QString& message); // EA3B
TrunkReportEffect incomingModes(const QString& message); // EA3C
// EA49. storedOf gives the prefix the table holds for a trunk: a reported
// sixth digit "0" that is only the filler after it is not taken for a digit.
TrunkReportEffect ipPrefix(const QString& message, const std::function<QString(int trunk)>& storedOf = {});

// The two report appliers: bits 1..4 of nibble give trunks firstTrunk..+3.
// On/off: a set bit is "关", a clear one "开". Incoming mode: a set bit is
// "电脑值班", a clear one "人工值班".
TrunkReportEffect onOffNibble(int nibble, int firstTrunk);
TrunkReportEffect incomingModeNibble(int nibble, int firstTrunk);
} // namespace trunkreport

// One bound update of trk per change; false when any failed (failures are
// logged and the rest still run).
// With write, each change goes there instead (its failures are the writer's).
bool applyTrunkReport(const TrunkReportEffect& effect, Database& db,
    const std::function<void(const QString&, const QVariantList&)>& write = {});

// The handlers of the trunk reports, registered with the dispatcher under
// their names: ChuLiXNZJ (EA35), ChuLiZXZJ (EA36), ChuLiZJFZ (EA38),
// ChuLiWXKG (EA3B), ChuLiHurufangshi (EA3C), ChuLiIP (EA49). EA39, the
// extensions' outgoing modes, is one of the extension reports.
class TrunkReports {
public:
    TrunkReports(Database& db, const Board& board);
    void registerWith(Dispatcher& dispatcher);
    // Values reported are no longer unconfirmed there.
    void setUnconfirmed(UnconfirmedValues* values) { m_unconfirmed = values; }
    // Where the report's row changes go: the console's record store, so that
    // a block of reports is one transaction with the block's records.
    // Without one each change is run on the database at once.
    using RowWriter = std::function<void(const QString& sql, const QVariantList& params)>;
    void setRowWriter(RowWriter writer) { m_writeRow = std::move(writer); }

private:
    void apply(const TrunkReportEffect& effect);
    QString storedIpPrefix(int trunk) const;

    Database& m_db;
    const Board& m_board;
    UnconfirmedValues* m_unconfirmed = nullptr;
    RowWriter m_writeRow;
};

} // namespace pbx
