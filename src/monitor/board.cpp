/*
 * Keeps call and display state in fixed arrays and signals changes to cells, buttons and the lamp.
 * Ports, trunks and buttons are numbered from 1, and the range is checked before 1 is subtracted
 * to index an array. Activity buttons have no key: they are found by text in their caption, lowest
 * number first, and an empty caption marks a free one. startCall() and linkLost() reset call slots
 * together with the buttons that describe those calls; slots and number lists change without a
 * signal.
 */
#include "monitor/board.h"

#include "core/errorlog.h"

#include <algorithm>

namespace pbx {

// startTime and reversal are left out: a slot fresh from clear() has a start time and still counts
// as idle.
bool TTRK::busy() const
{
    return !calling.isEmpty() || !digits.isEmpty() || !callerNumber.isEmpty() || !incomingMarker.isEmpty()
        || billableSeconds != 0 || account != 0;
}

void TTRK::clear(const QDateTime &now)
{
    *this = TTRK();
    startTime = now;
}

namespace {
// True when no character can differ from c only by case: ASCII other than
// letters, CJK symbols, kana and ideographs, full-width punctuation and
// digits. Nothing folds to these.
bool caseless(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return !((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
    return (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF20);
}

bool contains(const QString &caption, const QString &match)
{
    // Matches are mostly trunk tags, numbers and Chinese texts, for which a
    // case-blind search finds what a plain one does; the plain one is many
    // times faster, and every dialled digit searches every button.
    const bool plain = std::all_of(match.cbegin(), match.cend(), caseless);
    return caption.contains(match, plain ? Qt::CaseSensitive : Qt::CaseInsensitive);
}
} // namespace

Board::Board(QObject *parent)
    : QObject(parent)
{
    // The int array starts with no defined values, and 0 would be a real picture,
    // PictureOutgoingTaken.
    m_pictures.fill(PictureNone);
}

void Board::setExtensionLists(const QStringList &numbers, const QStringList &passwords)
{
    // Positions past the end of a shorter list are emptied, so nothing of an earlier list stays.
    // Cells already marked busy keep the number they were given.
    for (int i = 0; i < PortCount; ++i) {
        m_numbers[i] = i < numbers.size() ? numbers.at(i) : QString();
        m_passwords[i] = i < passwords.size() ? passwords.at(i) : QString();
    }
}

void Board::setExtensionNumber(int port, const QString &number)
{
    if (port >= 1 && port <= PortCount)
        m_numbers[port - 1] = number;
}

void Board::setExtensionPassword(int port, const QString &password)
{
    if (port >= 1 && port <= PortCount)
        m_passwords[port - 1] = password;
}

QString Board::extensionNumber(int port) const
{
    return port >= 1 && port <= PortCount ? m_numbers[port - 1] : QString();
}

QString Board::extensionPassword(int port) const
{
    return port >= 1 && port <= PortCount ? m_passwords[port - 1] : QString();
}

bool Board::portCell(int port, int *column, int *row)
{
    // Port 18 gives column 1 and row 1, both counted from 0; on false the outputs are left
    // untouched.
    if (port < 1 || port > PortCount)
        return false;
    *column = (port - 1) % ExtensionColumns;
    *row = (port - 1) / ExtensionColumns;
    return true;
}

QString Board::extensionCell(int port) const
{
    return port >= 1 && port <= PortCount ? m_extensionCells[port - 1] : QString();
}

void Board::setExtensionBusy(int port)
{
    if (port < 1 || port > PortCount)
        return;
    // The leading space keeps the cell non-empty even for a port without a number, so linkLost()
    // still finds it to clear.
    m_extensionCells[port - 1] = QLatin1Char(' ') + m_numbers[port - 1];
    emit extensionCellChanged(port);
}

void Board::clearExtensionCell(int port)
{
    if (port < 1 || port > PortCount)
        return;
    m_extensionCells[port - 1].clear();
    emit extensionCellChanged(port);
}

bool Board::trunkCellPosition(int trunk, int *column, int *row)
{
    if (trunk < 1 || trunk > TrunkCells)
        return false;
    *column = (trunk - 1) % TrunkColumns;
    *row = (trunk - 1) / TrunkColumns;
    return true;
}

QString Board::trunkCell(int trunk) const
{
    return trunk >= 1 && trunk <= TrunkCells ? m_trunkCells[trunk - 1] : QString();
}

void Board::setTrunkInUse(int trunk)
{
    if (trunk < 1 || trunk > TrunkCells)
        return;
    m_trunkCells[trunk - 1] = QStringLiteral(" 外线") + QString::number(trunk);
    emit trunkCellChanged(trunk);
}

void Board::clearTrunkCell(int trunk)
{
    if (trunk < 1 || trunk > TrunkCells)
        return;
    m_trunkCells[trunk - 1].clear();
    emit trunkCellChanged(trunk);
}

QString Board::trunkTag(int trunk)
{
    // The opening bracket and the dot keep tags apart in a substring search: "(1.)" is not found
    // in "(11.)" or "(12.)".
    return QLatin1Char('(') + QString::number(trunk) + QStringLiteral(".)");
}

QString Board::buttonCaption(int k) const
{
    return k >= 1 && k <= ButtonCount ? m_captions[k - 1] : QString();
}

int Board::buttonPicture(int k) const
{
    return k >= 1 && k <= ButtonCount ? m_pictures[k - 1] : PictureNone;
}

// k is not checked here, so callers must pass 1 to 30. The signal comes last, so a slot that reads
// the button back gets the new caption and picture together.
void Board::setButton(int k, const QString &caption, int picture)
{
    m_captions[k - 1] = caption;
    m_pictures[k - 1] = picture;
    emit buttonChanged(k);
}

int Board::Xiantu(const QString &caption)
{
    for (int k = 1; k <= ButtonCount; ++k) {
        if (m_captions[k - 1].isEmpty()) {
            setButton(k, caption,
                contains(caption, QStringLiteral("外线呼入")) ? PictureIncomingTrunk : PictureNewActivity);
            return k;
        }
    }
    return 0;
}

int Board::XiantuJ(const QString &caption, const QString &match)
{
    for (int k = 1; k <= ButtonCount; ++k) {
        const QString &c = m_captions[k - 1];
        // Every string contains an empty match, even an empty caption; without the first test such
        // a match would take a free button.
        if (!c.isEmpty() && contains(c, match)) {
            setButton(k, caption,
                contains(caption, QStringLiteral("正在接听外线")) ? PictureAnswering : PictureOutgoingTaken);
            return k;
        }
    }
    return 0;
}

int Board::Guatu(const QString &match)
{
    for (int k = 1; k <= ButtonCount; ++k) {
        if (contains(m_captions[k - 1], match)) {
            setButton(k, QString(), PictureNone);
            return k;
        }
    }
    return 0;
}

int Board::appendToActivity(const QString &match, const QString &text, int picture)
{
    for (int k = 1; k <= ButtonCount; ++k) {
        const QString &c = m_captions[k - 1];
        if (!c.isEmpty() && contains(c, match)) {
            setButton(k, c + text, picture == KeepPicture ? m_pictures[k - 1] : picture);
            return k;
        }
    }
    return 0;
}

void Board::freeTrunkButtons(int trunk)
{
    // Goes through all buttons, where Guatu() stops at the first match, as several captions may
    // name one trunk.
    const QString tag = trunkTag(trunk);
    for (int k = 1; k <= ButtonCount; ++k)
        if (contains(m_captions[k - 1], tag))
            setButton(k, QString(), PictureNone);
}

void Board::setButtonCaption(int k, const QString &caption)
{
    if (k >= 1 && k <= ButtonCount)
        setButton(k, caption, m_pictures[k - 1]);
}

void Board::setLamp(LampColor color)
{
    if (color == m_lamp)
        return;
    m_lamp = color;
    emit lampChanged(color);
}

TTRK *Board::slot(int trunk)
{
    // Trunks 31 and 32 have a cell but no slot, so callers must expect null. The pointer stays
    // valid, but startCall() and linkLost() reset what it points to.
    return trunk >= 1 && trunk <= SlotCount ? &m_slots[trunk - 1] : nullptr;
}

const TTRK *Board::slot(int trunk) const
{
    return trunk >= 1 && trunk <= SlotCount ? &m_slots[trunk - 1] : nullptr;
}

void Board::resetSlots(const QDateTime &now)
{
    for (TTRK &s : m_slots)
        s.clear(now);
}

bool Board::startCall(int trunk, const QDateTime &now)
{
    TTRK *s = slot(trunk);
    if (!s)
        return false;
    // Read before clear() wipes the slot.
    const bool busy = s->busy();
    // Only a call with dialled digits and charged time, and without the marks of an incoming call,
    // is logged: digits with 12 s are, the same digits with 0 s are not, though both make the
    // method return true.
    if (busy && s->billableSeconds > 0 && !s->digits.isEmpty() && s->incomingMarker.isEmpty()
        && s->account != TTRK::AnsweredMarker)
        WriteErrorLog(QStringLiteral("trunk %1 taken by a new call before its release was heard: the call of %2 to "
                                     "%3 (%4 s) was not stored")
                          .arg(trunk)
                          .arg(s->calling, s->digits)
                          .arg(s->billableSeconds));
    s->clear(now);
    freeTrunkButtons(trunk);
    return busy;
}

void Board::linkLost(const QDateTime &now)
{
    // setButtonCaption() can leave a picture beside an empty caption, so both are tested. Testing
    // first also limits the signals to what really changes.
    for (int k = 1; k <= ButtonCount; ++k)
        if (!m_captions[k - 1].isEmpty() || m_pictures[k - 1] != PictureNone)
            setButton(k, QString(), PictureNone);
    for (int p = 1; p <= PortCount; ++p)
        if (!m_extensionCells[p - 1].isEmpty())
            clearExtensionCell(p);
    for (int t = 1; t <= TrunkCells; ++t)
        if (!m_trunkCells[t - 1].isEmpty())
            clearTrunkCell(t);
    resetSlots(now);
}

} // namespace pbx
