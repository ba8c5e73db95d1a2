/*
 * Turns the exchange's hex messages into board captions, busy cells and trunk slot fields. The
 * handlers keep no state of their own: a seizure opens a trunk's slot, and the digit and reversal
 * messages that follow write into that slot. Apart from the cell seizeTrunk marks, a handler
 * changes nothing until the bytes it needs have decoded.
 */
#include "monitor/callprogress.h"

#include "core/clock.h"
#include "core/settings.h"
#include "link/dispatcher.h"
#include "link/messagefields.h"
#include "monitor/board.h"

namespace pbx {

namespace {
// Splits a caption into two lines; ActivityPanel::displayCaption turns it into a line feed for the
// button.
const QChar CR(13);
} // namespace

CallProgress::CallProgress(Board &board)
    : m_board(board)
{
}

// The handlers capture this, so the object must outlive every dispatch to them.
void CallProgress::registerWith(Dispatcher &d)
{
    d.registerHandler("EA10", "ChuLiTiJi", [this](const QString &m) { ChuLiTiJi(m); });
    d.registerHandler("EA13", "ChuLiGuaJi", [this](const QString &m) { ChuLiGuaJi(m); });
    d.registerHandler("EA15", "ChuLiZJT", [this](const QString &m) { ChuLiZJT(m); });
    d.registerHandler("EA16", "ChuLiZJB", [this](const QString &m) { ChuLiZJB(m); });
    d.registerHandler("EA11", "ChuLiTHN", [this](const QString &m) { ChuLiTHN(m); });
    d.registerHandler("EA4F", "ChuLiZH", [this](const QString &m) { ChuLiZH(m); });
    d.registerHandler("EA12", "TrunkIdle", [this](const QString &m) { TrunkIdle(m); });
    d.registerHandler("EA61", "ChuLiFanji", [this](const QString &m) { ChuLiFanji(m); });
    d.registerHandler("EA4D", "ChuLiChuanZhen", [this](const QString &m) { ChuLiChuanZhen(m); });
}

TTRK *CallProgress::seizeTrunk(const QString &message, int trunk)
{
    // The trunk cell is marked before the trunk is checked against the slots.
    m_board.setTrunkInUse(trunk);
    if (!trunkInRange(message, trunk))
        return nullptr;
    TTRK *s = m_board.slot(trunk);
    // A seizure always opens a new call. A reversal reported while the
    // trunk was idle belongs to it; one left by an unreleased call does not.
    const int reversal = s->reversal;
    // When startCall returns false the trunk was idle, so the reversal saved above is put back
    // into the fresh slot.
    if (!m_board.startCall(trunk, Clock::now()))
        s->reversal = reversal;
    return s;
}

void CallProgress::ChuLiTiJi(const QString &message)
{
    const auto n = portIndex(message, 1);
    if (!n)
        return;
    const QString e = m_board.extensionNumber(*n);
    m_board.setExtensionBusy(*n);
    // IncomingCalls::ChuLiHao builds this same text, such as (5)8005-提机, to free the button once
    // the extension answers an outside call; change both together.
    m_board.Xiantu(QLatin1Char('(') + QString::number(*n) + QLatin1Char(')') + e + QStringLiteral("-提机"));
}

void CallProgress::ChuLiGuaJi(const QString &message)
{
    const auto n = portIndex(message, 1);
    if (!n)
        return;
    m_board.clearExtensionCell(*n);
    // The hyphen closes the number: 800- does not occur in 8001-提机.
    m_board.Guatu(m_board.extensionNumber(*n) + QLatin1Char('-'));
}

void CallProgress::ChuLiZJT(const QString &message)
{
    const auto n = portIndex(message, 1);
    if (!n)
        return;
    const auto t = payloadByte(message, 2);
    if (!t)
        return;
    TTRK *s = seizeTrunk(message, *t);
    if (!s)
        return;
    const QString e = m_board.extensionNumber(*n);
    s->calling = e;
    // Drops any reversal seizeTrunk kept; ChuLiZH leaves it in place.
    s->reversal = 0;
    const QString caption = Board::trunkTag(*t) + e + QStringLiteral("-出外线") + CR + QStringLiteral("CALL:");
    // The key 8005- is the text ChuLiTiJi left on the off-hook button, so that button is tried
    // before Xiantu is given the caption.
    if (!m_board.XiantuJ(caption, e + QLatin1Char('-')))
        m_board.Xiantu(caption);
    m_board.setExtensionBusy(*n);
}

void CallProgress::ChuLiZJB(const QString &message)
{
    const auto t = trunkNumber(message, 1);
    if (!t)
        return;
    const auto d = payloadByte(message, 2);
    // Byte 0A is the digit 0 and 03 is 3; a byte of 00 also passes and gives 0, while 0B and above
    // are dropped.
    if (!d || *d > 10)
        return;
    const QString digit = QString::number(*d == 10 ? 0 : *d);
    m_board.appendToActivity(Board::trunkTag(*t), digit);
    TTRK *s = m_board.slot(*t);
    // Past MaxDigits a digit still goes to the button but is no longer stored.
    if (s->digits.size() < Board::MaxDigits)
        s->digits += digit;
}

void CallProgress::ChuLiTHN(const QString &message)
{
    const auto a = portIndex(message, 1);
    if (!a)
        return;
    const auto b = portIndex(message, 2);
    if (!b)
        return;
    m_board.setExtensionBusy(*a);
    // The text goes to the button of b, the second port in the message, and names a.
    m_board.appendToActivity(m_board.extensionNumber(*b) + QLatin1Char('-'),
        QStringLiteral("通话") + CR + m_board.extensionNumber(*a), PictureInternalTalk);
}

void CallProgress::ChuLiZH(const QString &message)
{
    const auto k = payloadByte(message, 1);
    if (!k)
        return;
    const auto t = payloadByte(message, 2);
    if (!t)
        return;
    TTRK *s = seizeTrunk(message, *t);
    if (!s)
        return;
    // EA4F1F05 is account 31 on trunk 5: calling becomes 031, while the caption shows 1F.
    s->calling = QStringLiteral("%1").arg(*k, 3, 10, QLatin1Char('0'));
    s->account = *k;
    // The account stands in the caption as the two hex digits received.
    m_board.Xiantu(Board::trunkTag(*t) + message.mid(4, 2) + QStringLiteral("-出外线"));
}

void CallProgress::TrunkIdle(const QString &message)
{
    const auto t = trunkNumber(message, 1);
    if (!t)
        return;
    // No slot field is written here; leftovers stay until the next call opens the slot.
    m_board.Guatu(Board::trunkTag(*t));
}

void CallProgress::ChuLiFanji(const QString &message)
{
    const auto t = trunkNumber(message, 1);
    if (!t)
        return;
    m_board.slot(*t)->reversal = 999;
}

void CallProgress::ChuLiChuanZhen(const QString &message)
{
    const auto n = portIndex(message, 1);
    if (!n)
        return;
    Settings().setFaxExtension(m_board.extensionNumber(*n));
}

} // namespace pbx
