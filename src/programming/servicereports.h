#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace pbx {

class Database;
class Dispatcher;

// The exchange's reports of the dialling plan and the IVR menu, read from the
// message alone (upper-case hex text), and one apply step each.
namespace servicereport {

// EA43 / EA44: the value for [第二出局码] / [第三出局码] 出局, written as the
// set button writes it: the access digit followed by the trunk as a decimal
// number ("83", "812"). Character 6 is the access digit, character 8 the trunk
// (one hex digit, so trunk 10 arrives as A and is stored as 10). Nothing for
// a message too short or an access digit that is not 0-9.
std::optional<QString> outgoingCode(const QString& message);

// EA4C: the menu digit (characters 5-6, hex) and the port index of each slot
// present, from character 7 on until "EB" is met at any position; at most
// eight slots. A port outside 1..256 leaves its slot as it is.
struct MenuSlots {
    int digit = 0;
    QList<QPair<int, int>> entries; // (slot 1..8, port)
};
std::optional<MenuSlots> menuSlots(const QString& message);

} // namespace servicereport

// The handlers ChuLiErCJ (EA43), chuliSanCj (EA44) and ChuLiYYDH (EA4C).
// numberOf gives the extension number list's entry of a port.
class ServiceReports {
public:
    ServiceReports(Database& db, std::function<QString(int port)> numberOf);
    void registerWith(Dispatcher& dispatcher);

    void ChuLiErCJ(const QString& message);
    void chuliSanCj(const QString& message);
    void ChuLiYYDH(const QString& message);
    // Where the report's row changes go: the console's record store, so that
    // a block of reports is one transaction with the block's records.
    // Without one each change is run on the database at once.
    using RowWriter = std::function<void(const QString& sql, const QVariantList& params)>;
    void setRowWriter(RowWriter writer) { m_writeRow = std::move(writer); }

private:
    Database& m_db;
    std::function<QString(int)> m_numberOf;
    RowWriter m_writeRow;
};

} // namespace pbx
