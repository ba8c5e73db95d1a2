/*
 * Turns the exchange's trunk reports into updates of trk. registerWith() ties each message code to
 * a reader; the reader works out a list of changes from the hex text, and apply() has
 * applyTrunkReport() pass them to the row writer, if one is set, or else run them on the database.
 * After that apply() clears the reported cells from the unconfirmed values, if it was given any.
 * The readers themselves write nothing to the table. The TrunkReports object must outlive the
 * registered handlers, which hold a pointer to it.
 */
#include "programming/trunkreports.h"

#include "programming/unconfirmed.h"

#include "core/textutil.h"
#include "db/database.h"
#include "link/dispatcher.h"
#include "link/messagefields.h"
#include "monitor/board.h"

#include <QRegularExpression>

namespace pbx {

namespace {
constexpr int TrunkCount = 32;

// Payload byte 1 as a trunk of the table, 1..32.
std::optional<int> reportedTrunk(const QString& message)
{
    const std::optional<int> trunk = payloadByte(message, 1);
    if (!trunk)
        return std::nullopt;
    if (*trunk < 1 || *trunk > TrunkCount) {
        logBadMessage(message, QStringLiteral("trunk %1 is not 1..%2").arg(*trunk).arg(TrunkCount));
        return std::nullopt;
    }
    return trunk;
}

// EA35 / EA36: a trunk, then one to four port indexes; the "EB" that ends the
// list says how many.
TrunkReportEffect portSlots(const QString& message, const trunkreport::NumberOf& numberOf, const char* stem)
{
    const std::optional<int> trunk = reportedTrunk(message);
    if (!trunk)
        return {};
    int count = 0;
    // Characters 0 to 3 are the code, 4 and 5 the trunk, 6 and 7 the first port. So an EB at
    // character 8 means one port and an EB at 14 means four; the first one found sets the count.
    for (int k = 1; k <= 4 && !count; ++k)
        if (message.mid(6 + 2 * k, 2) == QLatin1String("EB"))
            count = k;
    if (!count) {
        logBadMessage(message, QStringLiteral("no list of one to four ports"));
        return {};
    }
    TrunkChange change { *trunk, {}, {} };
    for (int i = 1; i <= count; ++i) {
        // One unreadable port drops the whole report, so a trunk is not given part of a list.
        const std::optional<int> port = portIndex(message, 1 + i);
        if (!port)
            return {};
        change.columns << QLatin1String(stem) + QString::number(i);
        change.values << (numberOf ? numberOf(*port) : QString());
    }
    return { change };
}

// EA3B / EA3C: four flag bytes sent pairwise swapped; the low digit of each
// carries four trunks.
TrunkReportEffect trunkFlags(const QString& message, TrunkReportEffect (*applier)(int, int))
{
    const QString data = message.mid(4, 8);
    // Bytes 1 2 3 4 are read in the order 2 1 4 3, so 01020408 becomes 02010804. In that text 02
    // covers trunks 1 to 4, 01 trunks 5 to 8, 08 trunks 9 to 12 and 04 trunks 13 to 16.
    const QString reordered = data.mid(2, 2) + data.mid(0, 2) + data.mid(6, 2) + data.mid(4, 2);
    // Wherever "EB" stands, even across two bytes, the walk ends there; a
    // byte whose low digit is the "E" of it has been read and counts (the
    // same rule as every other report read up to "EB").
    const int end = reordered.indexOf(QLatin1String("EB"));
    const int stop = end < 0 ? int(reordered.size()) : end;
    TrunkReportEffect e;
    // Each byte is two characters and moves first on by four trunks. The size test keeps a half
    // byte at the end of a short message from being read.
    for (int at = 0, first = 1; at < stop && at + 2 <= reordered.size(); at += 2, first += 4) {
        const int low = hexValue(reordered.at(at + 1));
        // Both digits must be hex although only the low one is used. A bad byte also drops the
        // changes already collected from the bytes before it.
        if (low < 0 || hexValue(reordered.at(at)) < 0) {
            logBadMessage(
                message, QStringLiteral("trunk flag byte '%1' is not hex").arg(reordered.mid(at, 2)));
            return {};
        }
        e += applier(low, first);
    }
    return e;
}

// Gives one change per trunk, with the set or the clear text chosen by that trunk's bit. With
// firstTrunk 5, bits 1 to 4 stand for trunks 5 to 8; a trunk outside the table is passed over.
TrunkReportEffect nibbleApplier(
    int nibble, int firstTrunk, const char* column, const QString& set, const QString& clear)
{
    TrunkReportEffect e;
    for (int bit = 1; bit <= 4; ++bit) {
        const int trunk = firstTrunk + bit - 1;
        if (trunk < 1 || trunk > TrunkCount)
            continue;
        e.append({ trunk, { QLatin1String(column) }, { BitIsSet(bit, quint64(nibble)) ? set : clear } });
    }
    return e;
}
} // namespace

namespace trunkreport {

TrunkReportEffect virtualOperators(const QString& message, const NumberOf& numberOf)
{
    return portSlots(message, numberOf, "xunizongji");
}

TrunkReportEffect dedicatedLines(const QString& message, const NumberOf& numberOf)
{
    return portSlots(message, numberOf, "zx");
}

// Reads at most 16 trunks, two characters each from character 4 on: EA380305EB puts trunk 1 into
// group 3 and trunk 2 into group 5. A bad value skips only its own trunk, unlike a bad byte in
// trunkFlags(), which drops the whole report.
TrunkReportEffect groups(const QString& message)
{
    TrunkReportEffect e;
    for (int trunk = 1; trunk <= 16; ++trunk) {
        const QString text = message.mid(4 + 2 * (trunk - 1), 2);
        if (text.size() < 2 || text == QLatin1String("EB"))
            break;
        // Two decimal digits as they stand: "03" is group 3.
        if (!text.at(0).isDigit() || !text.at(1).isDigit() || text.toInt() > 9) {
            logBadMessage(message, QStringLiteral("group '%1' of trunk %2 is not 0..9").arg(text).arg(trunk));
            continue;
        }
        e.append({ trunk, { QStringLiteral("specgroup") }, { text.toInt() } });
    }
    return e;
}

TrunkReportEffect onOffNibble(int nibble, int firstTrunk)
{
    return nibbleApplier(nibble, firstTrunk, "on", QStringLiteral("关"), QStringLiteral("开"));
}

TrunkReportEffect incomingModeNibble(int nibble, int firstTrunk)
{
    return nibbleApplier(
        nibble, firstTrunk, "hurutype", QStringLiteral("电脑值班"), QStringLiteral("人工值班"));
}

TrunkReportEffect onOff(const QString& message)
{
    return trunkFlags(message, onOffNibble);
}

TrunkReportEffect incomingModes(const QString& message)
{
    return trunkFlags(message, incomingModeNibble);
}

TrunkReportEffect ipPrefix(const QString& message, const std::function<QString(int trunk)>& storedOf)
{
    const std::optional<int> trunk = reportedTrunk(message);
    if (!trunk)
        return {};
    const int end = message.indexOf(QLatin1String("EB"), 6);
    QString digits = message.mid(6, (end < 0 ? message.size() : end) - 6);
    // An odd count means the text stopped inside a byte, so the half byte is dropped.
    if (digits.size() % 2)
        digits.chop(1);
    static const QRegularExpression prefix(QStringLiteral("^[0-9]{0,6}$"));
    if (!prefix.match(digits).hasMatch()) {
        logBadMessage(message, QStringLiteral("IP prefix '%1' is not up to six digits").arg(digits));
        return {};
    }
    // A prefix of five digits goes out with a filler "0"; the exchange
    // reports it back with that filler as a sixth digit. The stored prefix
    // it matches stays as typed.
    if (digits.size() == 6 && digits.endsWith(QLatin1Char('0')) && storedOf) {
        const QString stored = storedOf(*trunk);
        // With 17909 stored, a reported 179090 goes back to 17909. With any other stored prefix
        // the six digits are taken as reported.
        if (stored.size() == 5 && digits.startsWith(stored))
            digits = stored;
    }
    // No digits: the trunk has no prefix, which the table writes "0".
    return { { *trunk, { QStringLiteral("fahaotype") },
        { digits.isEmpty() ? QStringLiteral("0") : digits } } };
}

} // namespace trunkreport

bool applyTrunkReport(const TrunkReportEffect& effect, Database& db,
    const std::function<void(const QString&, const QVariantList&)>& write)
{
    bool ok = true;
    for (const TrunkChange& change : effect) {
        QStringList sets;
        for (const QString& column : change.columns)
            sets << db.name(column) + QStringLiteral("=?");
        // The trunk goes last because its placeholder, in the where clause, comes after those of
        // the set list.
        QVariantList params = change.values;
        params << change.trunk;
        const QString sql = QStringLiteral("update trk set %1 where part=?").arg(sets.join(QLatin1Char(',')));
        if (write)
            write(sql, params);
        else
            ok &= db.exec(sql, params);
    }
    return ok;
}

TrunkReports::TrunkReports(Database& db, const Board& board)
    : m_db(db)
    , m_board(board)
{
}

void TrunkReports::registerWith(Dispatcher& dispatcher)
{
    // The board is asked when a report is read, not at registration, so the number written is the
    // one the port has at that moment.
    const trunkreport::NumberOf numberOf = [this](int port) { return m_board.extensionNumber(port); };
    const auto add
        = [&](const char* code, const char* name, std::function<TrunkReportEffect(const QString&)> reader) {
              dispatcher.registerHandler(QLatin1String(code), QLatin1String(name),
                  [this, reader](const QString& m) { apply(reader(m)); });
          };
    add("EA35", "ChuLiXNZJ",
        [numberOf](const QString& m) { return trunkreport::virtualOperators(m, numberOf); });
    add("EA36", "ChuLiZXZJ",
        [numberOf](const QString& m) { return trunkreport::dedicatedLines(m, numberOf); });
    add("EA38", "ChuLiZJFZ", trunkreport::groups);
    add("EA3B", "ChuLiWXKG", trunkreport::onOff);
    add("EA3C", "ChuLiHurufangshi", trunkreport::incomingModes);
    add("EA49", "ChuLiIP", [this](const QString& m) {
        return trunkreport::ipPrefix(m, [this](int trunk) { return storedIpPrefix(trunk); });
    });
}

// A failed query or a missing row gives an empty text. ipPrefix() then finds nothing of five
// digits to compare with and keeps the reported six.
QString TrunkReports::storedIpPrefix(int trunk) const
{
    auto q = m_db.query(QStringLiteral("select fahaotype from trk where part=?"), { trunk });
    return q && q->next() ? q->value(0).toString() : QString();
}

void TrunkReports::apply(const TrunkReportEffect& effect)
{
    applyTrunkReport(effect, m_db, m_writeRow);
    if (!m_unconfirmed)
        return;
    QList<UnconfirmedValues::Key> settled;
    for (const TrunkChange& change : effect)
        for (const QString& column : change.columns)
            settled << UnconfirmedValues::Key { QStringLiteral("trk"), change.trunk, column.toLower() };
    m_unconfirmed->clear(settled);
}

} // namespace pbx
