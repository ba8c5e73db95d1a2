/*
 * Reads reports from the exchange and copies their values into the settings file or the dhfj
 * table. The dispatcher calls a handler by message prefix, the handler has a servicereport
 * function parse the text, and a value is stored only if parsing succeeded. The parsers keep no
 * state and touch no storage.
 */
#include "programming/servicereports.h"

#include "core/errorlog.h"
#include "core/settings.h"
#include "db/database.h"
#include "link/dispatcher.h"

namespace pbx {

namespace servicereport {

namespace {
// -1 stands for a character that is not a hex digit, so callers can tell it from a real 0.
int hexDigit(QChar c)
{
    bool ok = false;
    const int value = QString(c).toInt(&ok, 16);
    return ok ? value : -1;
}
} // namespace

std::optional<QString> outgoingCode(const QString& message)
{
    // Both characters must lie before the terminator.
    const int end = message.endsWith(QLatin1String("EB")) ? message.size() - 2 : message.size();
    // Index 7 is the last one read, so eight characters must remain without the terminator.
    // EA430803EB just passes and gives "83"; with C in place of the 3 it gives "812".
    if (end < 8)
        return std::nullopt;
    const int digit = hexDigit(message.at(5));
    const int trunk = hexDigit(message.at(7));
    if (digit < 0 || digit > 9 || trunk < 0)
        return std::nullopt;
    return QString::number(digit) + QString::number(trunk);
}

std::optional<MenuSlots> menuSlots(const QString& message)
{
    if (message.size() <= 6)
        return std::nullopt;
    bool ok = false;
    MenuSlots out;
    out.digit = message.mid(4, 2).toInt(&ok, 16);
    if (!ok || out.digit < 1 || out.digit > 9)
        return std::nullopt;
    // 0-based index i is character i + 1; ports sit at characters 7, 9, .., 21.
    for (int i = 6; i + 1 < message.size(); ++i) {
        // Tested at each position, ahead of the pair test below, so an EB that straddles two pairs
        // ends the list too.
        if (message.at(i) == QLatin1Char('E') && message.at(i + 1) == QLatin1Char('B'))
            break;
        // Pairs start at even offsets from 6, and index 20 is slot 8. EA4C02050CEB gives menu
        // digit 2 with port 5 in slot 1 and port 12 in slot 2.
        if ((i - 6) % 2 || i > 20)
            continue;
        const int port = message.mid(i, 2).toInt(&ok, 16);
        if (ok && port >= 1 && port <= 256)
            out.entries.append({ (i - 6) / 2 + 1, port });
    }
    return out;
}

} // namespace servicereport

ServiceReports::ServiceReports(Database& db, std::function<QString(int)> numberOf)
    : m_db(db)
    , m_numberOf(std::move(numberOf))
{
}

void ServiceReports::registerWith(Dispatcher& dispatcher)
{
    // The handlers capture this, so the object must outlive their last call.
    dispatcher.registerHandler(
        QStringLiteral("EA43"), QStringLiteral("ChuLiErCJ"), [this](const QString& m) { ChuLiErCJ(m); });
    dispatcher.registerHandler(
        QStringLiteral("EA44"), QStringLiteral("chuliSanCj"), [this](const QString& m) { chuliSanCj(m); });
    dispatcher.registerHandler(
        QStringLiteral("EA4C"), QStringLiteral("ChuLiYYDH"), [this](const QString& m) { ChuLiYYDH(m); });
}

void ServiceReports::ChuLiErCJ(const QString& message)
{
    if (const auto value = servicereport::outgoingCode(message))
        Settings().setSecondOutgoingCode(*value);
    else
        WriteErrorLog(QStringLiteral("ChuLiErCJ: unreadable report ") + message);
}

void ServiceReports::chuliSanCj(const QString& message)
{
    if (const auto value = servicereport::outgoingCode(message))
        Settings().setThirdOutgoingCode(*value);
    else
        WriteErrorLog(QStringLiteral("chuliSanCj: unreadable report ") + message);
}

void ServiceReports::ChuLiYYDH(const QString& message)
{
    const auto report = servicereport::menuSlots(message);
    if (!report)
        return;
    for (const auto& [slot, port] : report->entries) {
        // A column name cannot be a bound parameter, so the slot goes into the text; menuSlots
        // keeps it within 1 to 8. With one update per slot, slots not reported keep their numbers.
        const QString sql = QStringLiteral("update dhfj set fj%1=? where shuzi=?").arg(slot);
        const QVariantList params { m_numberOf(port), QString::number(report->digit) };
        if (m_writeRow)
            m_writeRow(sql, params);
        else
            m_db.exec(sql, params);
    }
}

} // namespace pbx
