/*
 * Turns the exchange's reports about extensions into changes of the extension table, the
 * number-length settings, the board's number list and a text file. Each reader in extensionreport
 * only parses and returns a ReportEffect, and applyReport carries it out. ExtensionReports ties
 * the two together for the dispatcher and then settles the values that were waiting for
 * confirmation. A refused message yields an empty effect, which changes nothing.
 */
#include "programming/extensionreports.h"

#include "programming/unconfirmed.h"

#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "link/dispatcher.h"
#include "link/messagefields.h"
#include "monitor/board.h"

#include <QFile>
#include <QRegularExpression>

namespace pbx {

namespace {
constexpr int PortCount = 256;

// Two decimal digits of payload byte n read as they stand ("05" is 5).
std::optional<int> decimalByte(const QString& message, int n, int low, int high, const char* field)
{
    const std::optional<QString> text = payloadText(message, n, 1);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    // toInt also accepts a sign, so "+5" would pass as 5; the digit checks refuse it.
    if (!ok || !text->at(0).isDigit() || !text->at(1).isDigit() || value < low || value > high) {
        logBadMessage(message,
            QStringLiteral("%1 '%2' is not a number %3..%4")
                .arg(QLatin1String(field), *text)
                .arg(low)
                .arg(high));
        return std::nullopt;
    }
    return value;
}

ReportEffect oneColumn(int port, const char* column, const QVariant& value)
{
    ReportEffect e;
    e.rows.append({ port, QLatin1String(column), value });
    return e;
}

// The number field of EA56 / EA30: characters 7-10.
std::optional<QString> numberField(const QString& message)
{
    const std::optional<QString> field = payloadText(message, 2, 2);
    if (!field)
        return std::nullopt;
    const std::optional<QString> number = reportedNumber(*field);
    if (!number)
        logBadMessage(message, QStringLiteral("number '%1' is not digit-coded").arg(*field));
    return number;
}

// The one column names the reports write; fixed here, never from a message.
const QStringList& reportColumns()
{
    static const QStringList columns { QStringLiteral("usernumber"), QStringLiteral("level"),
        QStringLiteral("levelb"), QStringLiteral("huchushixian"), QStringLiteral("wxfz"),
        QStringLiteral("yue"), QStringLiteral("iszhibo") };
    return columns;
}

// The tail that storeIpTail puts on the board has this form. Letters, dots and slashes are
// refused, so the password cannot lead the file name out of the program folder.
bool passwordNamesAFile(const QString& password)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    return digits.match(password).hasMatch();
}
} // namespace

// "8A12" is 8012 and "8120" is 812, because a "0" is a filler and is skipped. A field of fillers
// alone, as for a cleared number, gives "0" instead of an empty text.
std::optional<QString> reportedNumber(const QString& field)
{
    QString digits;
    for (QChar c : field) {
        if (c == QLatin1Char('A'))
            digits += QLatin1Char('0');
        else if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            digits += c;
        else if (c != QLatin1Char('0'))
            return std::nullopt;
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

namespace extensionreport {

ReportEffect numberAssigned(const QString& message)
{
    // The port byte counts from 0 here.
    const std::optional<int> port = payloadByte(message, 1);
    const std::optional<QString> number = port ? numberField(message) : std::nullopt;
    if (!number)
        return {};
    // Byte 0 is port 1. The number list is left empty, so unlike EA30 this report does not change
    // the board's numbers.
    return oneColumn(*port + 1, "usernumber", number->toInt());
}

ReportEffect number(const QString& message)
{
    const std::optional<int> port = portIndex(message, 1);
    const std::optional<QString> number = port ? numberField(message) : std::nullopt;
    if (!number)
        return {};
    ReportEffect e = oneColumn(*port, "usernumber", number->toInt());
    // The board gets the digits as text while the column gets an integer: "A120" is "012" here and
    // 12 in the table.
    e.numberList.append({ *port, *number });
    return e;
}

// The first hex digit is class B and the second class A. "A3" sets class B to 0 and class A to 3;
// "05" sets class A to 5 and leaves class B alone.
ReportEffect classes(const QString& message)
{
    const std::optional<int> port = portIndex(message, 1);
    const std::optional<QString> field = port ? payloadText(message, 2, 1) : std::nullopt;
    if (!field)
        return {};
    const int b = hexValue(field->at(0));
    const int a = hexValue(field->at(1));
    if (a < 0 || b < 0) {
        logBadMessage(message, QStringLiteral("class nibbles '%1' are not hex").arg(*field));
        return {};
    }
    // 0 leaves the class as it is; A stands for class 0.
    ReportEffect e;
    if (a)
        e.rows.append({ *port, QStringLiteral("level"), a == 0xA ? 0 : a });
    if (b)
        e.rows.append({ *port, QStringLiteral("levelb"), b == 0xA ? 0 : b });
    return e;
}

// The byte is read as two decimal digits, so "30" means 30 minutes and not 48.
ReportEffect talkLimit(const QString& message)
{
    const std::optional<int> port = portIndex(message, 1);
    const std::optional<int> minutes
        = port ? decimalByte(message, 2, 0, 99, "talk time limit") : std::nullopt;
    if (!minutes)
        return {};
    return oneColumn(*port, "huchushixian", *minutes);
}

ReportEffect group(const QString& message)
{
    const std::optional<int> port = portIndex(message, 1);
    const std::optional<int> group = port ? decimalByte(message, 2, 0, 9, "group") : std::nullopt;
    if (!group)
        return {};
    return oneColumn(*port, "wxfz", *group);
}

ReportEffect dedicatedTrunk(const QString& message)
{
    const std::optional<int> port = portIndex(message, 1);
    const std::optional<int> field = port ? payloadByte(message, 2) : std::nullopt;
    if (!field)
        return {};
    // The low digit counts trunks from 0.
    return oneColumn(*port, "yue", (*field & 0xF) + 1);
}

// Bit 0 belongs to the first port. Nibble 5 from port 9 on makes ports 9 and 11 direct and ports
// 10 and 12 dial 0.
QList<ReportEffect::RowChange> outgoingModeNibble(int nibble, int firstPort)
{
    QList<ReportEffect::RowChange> rows;
    for (int bit = 0; bit < 4; ++bit) {
        const int port = firstPort + bit;
        if (port < 1 || port > PortCount)
            continue;
        rows.append({ port, QStringLiteral("iszhibo"),
            (nibble >> bit) & 1 ? QStringLiteral("直拨") : QStringLiteral("拨0") });
    }
    return rows;
}

ReportEffect outgoingModes(const QString& message)
{
    // The flag bytes run from character 5 to the first "EB", wherever it
    // stands; a byte whose low digit is the "E" of it has been read and
    // counts (the same rule as every other report read up to "EB").
    const int end = message.indexOf(QLatin1String("EB"), 4);
    const int stop = end < 0 ? int(message.size()) : end;
    ReportEffect e;
    int firstPort = 1;
    // Each byte covers four ports with its low digit, so at most 64 bytes are read for the 256
    // ports. The test on `at + 2` keeps a lone last character from being read past the end.
    for (int at = 4; at < stop && at + 2 <= message.size() && firstPort <= PortCount;
         at += 2, firstPort += 4) {
        const int low = hexValue(message.at(at + 1));
        if (low < 0 || hexValue(message.at(at)) < 0) {
            logBadMessage(message, QStringLiteral("outgoing-mode byte at %1 is not hex").arg(at + 1));
            // One bad byte drops the rows already collected too, so the table never gets part of
            // such a report.
            return {};
        }
        e.rows += outgoingModeNibble(low, firstPort);
    }
    return e;
}

ReportEffect prefixLengths(const QString& message)
{
    // The short form has no lead byte before the eight lengths.
    const int first = message.size() == 22 ? 5 : 7;
    // The eight lengths stand on every second character, so the last one is at first + 14 and the
    // message needs first + 15 characters.
    if (message.size() < first + 15) {
        logBadMessage(message, QStringLiteral("prefix lengths are missing"));
        return {};
    }
    ReportEffect e;
    for (int digit = 1; digit <= 8; ++digit) {
        const QChar c = message.at(first + 2 * (digit - 1));
        if (c < QLatin1Char('1') || c > QLatin1Char('9')) {
            logBadMessage(
                message, QStringLiteral("prefix length '%1' of digit %2 is not 1..9").arg(c).arg(digit));
            // Unlike the outgoing modes, a bad length costs only its own digit; the others are
            // still stored and this one keeps its old setting.
            continue;
        }
        e.prefixLengths.append({ digit, QString(c) });
    }
    // In the long form this is the byte right after the eight lengths. A 22-character message ends
    // before it, so mid returns an empty text and the entry for 9 is not added.
    if (message.mid(22, 2) == QLatin1String("01"))
        e.prefixLengths.append({ 9, QStringLiteral("呼总台") });
    return e;
}

// From "EA1A05F38A12EB" the digits between the marker and the last two characters are "8A12",
// written as "8012" to the file named by the password of port 5. passwordOf is passed in so that
// the reader needs no board.
ReportEffect dialledDigits(const QString& message, const std::function<QString(int port)>& passwordOf)
{
    if (message.contains(QLatin1String("F4")))
        return {};
    const std::optional<int> port = portIndex(message, 1);
    if (!port)
        return {};
    const QString password = passwordOf ? passwordOf(*port) : QString();
    // The password names a file: only a short run of digits may.
    if (!passwordNamesAFile(password)) {
        logBadMessage(message, QStringLiteral("port %1 has no password that can name a file").arg(*port));
        return {};
    }
    // After the port byte, so that a port such as 0F does not pass for the marker.
    const int marker = message.indexOf(QLatin1String("F3"), 6);
    if (marker < 0 || message.size() < marker + 4) {
        logBadMessage(message, QStringLiteral("dialled digits are missing"));
        return {};
    }
    QString digits = message.mid(marker + 2, message.size() - marker - 4);
    // The order matters: fillers become spaces first, then A becomes 0. The other way round, the
    // real zeros would be blanked as well.
    digits.replace(QLatin1Char('0'), QLatin1Char(' ')).replace(QLatin1Char('A'), QLatin1Char('0'));
    ReportEffect e;
    e.file = ReportEffect::TextFile { QStringLiteral("Nu") + password + QStringLiteral(".txt"), digits };
    return e;
}

} // namespace extensionreport

// Carries out the parts of an effect one after the other; a failed step makes the result false but
// does not stop the rest. When `write` is given, it receives the row statements instead of the
// database, and their outcome is then not part of the result.
bool applyReport(const ReportEffect& effect, Database& db, Board& board,
    const std::function<void(const QString&, const QVariantList&)>& write)
{
    bool ok = true;
    for (const ReportEffect::RowChange& change : effect.rows) {
        // A column name cannot be bound as a parameter and goes into the SQL text, so a name
        // outside the fixed list is skipped.
        if (!reportColumns().contains(change.column))
            continue;
        const QString sql = QStringLiteral("update yonghu set %1=? where part=?").arg(db.name(change.column));
        if (write)
            write(sql, { change.value, change.port });
        else
            ok &= db.exec(sql, { change.value, change.port });
    }
    if (!effect.prefixLengths.isEmpty()) {
        Settings settings;
        for (const ReportEffect::PrefixLength& p : effect.prefixLengths)
            ok &= settings.setNumberLength(p.digit, p.value);
    }
    for (const ReportEffect::NumberListEntry& entry : effect.numberList)
        board.setExtensionNumber(entry.port, entry.number);
    if (effect.file) {
        QFile file(ProgramFolder::file(effect.file->name));
        // Truncating means that the file holds just the line of the latest report.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ok &= file.write(effect.file->line.toLatin1() + "\r\n") >= 0;
        else
            ok = false;
    }
    return ok;
}

ExtensionReports::ExtensionReports(Database& db, Board& board)
    : m_db(db)
    , m_board(board)
{
}

// The handlers capture `this`, so this object must stay alive as long as the dispatcher can call
// them. The readers in the table need only the message; EA1A is registered separately because its
// reader also asks the board for a password.
void ExtensionReports::registerWith(Dispatcher& dispatcher)
{
    using Reader = ReportEffect (*)(const QString&);
    const auto add = [&](const char* code, const char* name, Reader reader) {
        dispatcher.registerHandler(QLatin1String(code), QLatin1String(name),
            [this, reader](const QString& m) { apply(reader(m)); });
    };
    add("EA56", "ChuLiSet", extensionreport::numberAssigned);
    add("EA30", "ChuLiTH", extensionreport::number);
    add("EA31", "ChuLiDJ", extensionreport::classes);
    add("EA32", "ChuLiFJXS", extensionreport::talkLimit);
    add("EA33", "ChuLiFJFZ", extensionreport::group);
    add("EA41", "ChuLiFJZYWX", extensionreport::dedicatedTrunk);
    add("EA39", "ChuLiChuJuFangShi", extensionreport::outgoingModes);
    add("EA3F", "ChuLiHC", extensionreport::prefixLengths);
    dispatcher.registerHandler(QStringLiteral("EA1A"), QStringLiteral("ChuLiZJBJ"), [this](const QString& m) {
        apply(extensionreport::dialledDigits(m, [this](int port) { return m_board.extensionPassword(port); }));
    });
}

void ExtensionReports::apply(const ReportEffect& effect)
{
    applyReport(effect, m_db, m_board, m_writeRow);
    // What the exchange reports is what it has: a value that waited for its
    // confirmation is settled by it.
    if (!m_unconfirmed)
        return;
    QList<UnconfirmedValues::Key> settled;
    // Only columns the report carried are settled, so a refused report leaves waiting values
    // alone. The column name is put in lower case to form the key, and other users of these keys
    // must spell it the same way.
    for (const ReportEffect::RowChange& change : effect.rows)
        settled << UnconfirmedValues::Key { QStringLiteral("yonghu"), change.port, change.column.toLower() };
    m_unconfirmed->clear(settled);
}

} // namespace pbx
