/*
 * Routes an inbound message to a handler by its first four characters. The position of a code in
 * the catalogue is also the position of its handler in m_handlers, so lookup, registration and
 * dispatch all go through indexOf. The constructor fills the slots of the built-in codes; the
 * others stay empty until registerHandler is called. Replies leave through the sender, which the
 * owner has to set first.
 */
#include "link/dispatcher.h"

#include "link/commands.h"
#include "link/messagefields.h"

#include <exception>

namespace pbx {

namespace {
constexpr char Inline[] = "(inline)";

// The row number is the index into m_handlers, so both arrays must keep the same size. EA10 in row
// 2, for example, is served by m_handlers[2].
const std::array<CatalogueEntry, 41> Catalogue = {{
    {"EA23", Inline},
    {"EA5F", Inline},
    {"EA10", "ChuLiTiJi"},
    {"EA13", "ChuLiGuaJi"},
    {"EA15", "ChuLiZJT"},
    {"EA17", "ChuLiZJG"},
    {"EA1A", "ChuLiZJBJ"},
    {"EA16", "ChuLiZJB"},
    {"EA11", "ChuLiTHN"},
    {"EA56", "ChuLiSet"},
    {"EA45", "ChuLiZhiBan1"},
    {"EA46", "ChuLiZhiBan2"},
    {"EA47", "ChuLiZhiBan3"},
    {"EA48", "ChuLiZhiBan4"},
    {"EA38", "ChuLiZJFZ"},
    {"EA35", "ChuLiXNZJ"},
    {"EA36", "ChuLiZXZJ"},
    {"EA4D", "ChuLiChuanZhen"},
    {"EA21", "ChuLiMS"},
    {"EA18", "ChuLiLD"},
    {"EA12", "TrunkIdle"},
    {"EA62", "ShouHua"},
    {"EA69", "ShouHuaZhang"},
    {"EA60", Inline},
    {"EA61", "ChuLiFanji"},
    {"EA30", "ChuLiTH"},
    {"EA31", "ChuLiDJ"},
    {"EA3F", "ChuLiHC"},
    {"EA49", "ChuLiIP"},
    {"EA43", "ChuLiErCJ"},
    {"EA44", "chuliSanCj"},
    {"EA19", "ChuLiHao"},
    {"EA4F", "ChuLiZH"},
    {"EA4C", "ChuLiYYDH"},
    {"EA33", "ChuLiFJFZ"},
    {"EA32", "ChuLiFJXS"},
    {"EA41", "ChuLiFJZYWX"},
    {"EA6A", "ChuLiZJJFFS"},
    {"EA3B", "ChuLiWXKG"},
    {"EA39", "ChuLiChuJuFangShi"},
    {"EA3C", "ChuLiHurufangshi"},
}};

// Codes whose handling is fixed here; nobody registers over them.
bool isBuiltIn(const QString &code)
{
    // The name check in registerHandler would not protect these: EA21 and EA6A have ordinary
    // names, and "(inline)" would match the other three.
    return code == QLatin1String("EA23") || code == QLatin1String("EA5F") || code == QLatin1String("EA60")
        || code == QLatin1String("EA21") || code == QLatin1String("EA6A");
}

int indexOf(const QString &code)
{
    for (int i = 0; i < int(Catalogue.size()); ++i) {
        if (code == QLatin1String(Catalogue[i].code))
            return i;
    }
    return -1;
}
} // namespace

const std::array<CatalogueEntry, 41> &messageCatalogue()
{
    return Catalogue;
}

Dispatcher::Dispatcher(QObject *parent)
    : QObject(parent)
{
    installBuiltIns();
}

void Dispatcher::installBuiltIns()
{
    // indexOf is used unchecked here, so a built-in code must stay in the catalogue; a missing one
    // would index with -1.
    m_handlers[indexOf(QStringLiteral("EA23"))] = [this](const QString &) { m_acknowledged = true; };
    m_handlers[indexOf(QStringLiteral("EA5F"))] = [this](const QString &) { emit exchangeAlive(); };
    m_handlers[indexOf(QStringLiteral("EA60"))] = [this](const QString &) { send(pollReplyCommand()); };
    // ChuLiMS and ChuLiZJJFFS: accepted, nothing to do.
    m_handlers[indexOf(QStringLiteral("EA21"))] = [](const QString &) {};
    m_handlers[indexOf(QStringLiteral("EA6A"))] = [](const QString &) {};
}

void Dispatcher::Chuli(const QString &message)
{
    // A message shorter than four characters, such as the stray "EB", is compared whole, matches
    // no code and is dropped.
    const int i = indexOf(message.left(4));
    if (i < 0 || !m_handlers[i])
        return;
    // A handler that breaks on one message must not take the link down with
    // it: the message is already out of the buffer, the next one is handled.
    try {
        m_handlers[i](message);
    } catch (const std::exception &e) {
        logBadMessage(message, QStringLiteral("handler failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

bool Dispatcher::registerHandler(const QString &code, const QString &name, Handler handler)
{
    const int i = indexOf(code);
    if (i < 0 || isBuiltIn(code) || name != QLatin1String(Catalogue[i].handler)) {
        qWarning("Dispatcher: refused handler %s for %s", qPrintable(name), qPrintable(code));
        return false;
    }
    // A second registration for the same code replaces the first.
    m_handlers[i] = std::move(handler);
    return true;
}

bool Dispatcher::hasHandler(const QString &code) const
{
    const int i = indexOf(code);
    return i >= 0 && bool(m_handlers[i]);
}

void Dispatcher::send(const QString &hexText)
{
    // Without a sender, before setSender or after the link has taken its own back, the reply is
    // dropped.
    if (m_sender)
        m_sender(hexText);
}

} // namespace pbx
