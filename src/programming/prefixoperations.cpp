/*
 * Turns what is entered for the dialling plan into checked commands, local records and refreshed
 * lists. Input passes the local checks, then a builder from servicecommands.h, then the private
 * send(), which asks AckWait first; a refusal there ends the operation before the database or the
 * settings file is touched. The reload callbacks run last, so they can read the values just
 * stored. The access digits alone leave no local record.
 */
#include "programming/prefixoperations.h"

#include "core/messages.h"
#include "core/settings.h"
#include "db/database.h"
#include "programming/ackwait.h"
#include "programming/commands.h"
#include "programming/servicecommands.h"

namespace pbx {

const QString PrefixOperations::PrefixNotDigitsText = QStringLiteral("对不起,限制特许号只能是数字");
const QString PrefixOperations::PrefixTooLongText = QStringLiteral("对不起,限制特许号最多12位");
const QString PrefixOperations::CodeMissingText = QStringLiteral("对不起,请选择出局码和外线");
const QString PrefixOperations::TrunkNotNumberText = QStringLiteral("对不起,外线号码只能是0到32之间的数字");

// send is called without a test, so it must hold a callable; the two reload callbacks may be
// empty.
PrefixOperations::PrefixOperations(Database& db, AckWait& ack, Sender send,
    std::function<void()> reloadPrefixes, std::function<void()> reloadLengths)
    : m_db(db)
    , m_ack(ack)
    , m_send(std::move(send))
    , m_reloadPrefixes(std::move(reloadPrefixes))
    , m_reloadLengths(std::move(reloadLengths))
{
}

// Registers the command with AckWait before it goes out. False means nothing was sent, and the
// callers then store nothing.
bool PrefixOperations::send(const QString& command)
{
    if (!m_ack.expect(command))
        return false;
    m_send(command);
    return true;
}

bool PrefixOperations::addRestrictedPrefix(const QString& prefix, const QString& levelCaption)
{
    if (digitCoded(prefix).isEmpty()) {
        MsgWarning(PrefixNotDigitsText);
        return false;
    }
    if (prefix.size() > MaxPrefixLength) {
        MsgWarning(PrefixTooLongText);
        return false;
    }
    // An unknown caption gives level 0, and the && below then skips send(), which would otherwise
    // be handed the builder's empty text.
    const int level = levelOfCaption(levelCaption);
    if (level && !send(restrictedPrefixCommand(level, prefix)))
        return false;
    // Deleting first leaves one row when the same prefix is added twice at a level; the same
    // prefix at another level stays.
    m_db.exec(QStringLiteral("delete from xianyong where bz=? and xianbohaoma=?"), { levelCaption, prefix });
    m_db.exec(QStringLiteral("insert into xianyong(xianbohaoma,bz) values(?,?)"), { prefix, levelCaption });
    if (m_reloadPrefixes)
        m_reloadPrefixes();
    return true;
}

void PrefixOperations::clearLevel(const QString& levelCaption)
{
    const int level = levelOfCaption(levelCaption);
    if (level && !send(clearRestrictedPrefixesCommand(level)))
        return;
    m_db.exec(QStringLiteral("delete from xianyong where bz=?"), { levelCaption });
    if (m_reloadPrefixes)
        m_reloadPrefixes();
}

bool PrefixOperations::changeNumberingPlan(const QString& firstDigit, const QString& length)
{
    bool okDigit = false, okLength = false;
    const int p = firstDigit.trimmed().toInt(&okDigit);
    const int l = length.trimmed().toInt(&okLength);
    if (!okDigit || !okLength) {
        MsgError(QStringLiteral("对不起,字头和位数只能是数字"));
        return false;
    }
    if (p < 1 || p > 9) {
        MsgWarning(QStringLiteral("对不起,只能在1到9之间"));
        return false;
    }
    // These bounds match numberingPlanCommand, so the builder cannot return an empty text here;
    // change both together. Digit 8 with length 4 goes out as payload 84.
    if (l < 2 || l > 4) {
        MsgWarning(QStringLiteral("对不起,字头长度只能在2到4之间"));
        return false;
    }
    if (!send(numberingPlanCommand(p, l)))
        return false;
    Settings().setNumberLength(p, QString::number(l));
    if (m_reloadLengths)
        m_reloadLengths();
    return true;
}

void PrefixOperations::setAccessDigits(bool zeroOutside)
{
    send(accessDigitsCommand(zeroOutside));
}

void PrefixOperations::clearNinePrefix()
{
    if (!send(clearNinePrefixCommand()))
        return;
    Settings().setNumberLength(9, QStringLiteral("4"));
    if (m_reloadLengths)
        m_reloadLengths();
}

bool PrefixOperations::setOutgoingCode(int which, const QString& digitText, const QString& trunkText)
{
    const QString digit = digitText.trimmed();
    const QString trunkTrimmed = trunkText.trimmed();
    if (digit.isEmpty() || trunkTrimmed.isEmpty()) {
        MsgWarning(CodeMissingText);
        return false;
    }
    bool okTrunk = false, okDigit = false;
    const int trunk = trunkTrimmed.toInt(&okTrunk);
    const int d = digit.toInt(&okDigit);
    // The digit must be one character because its text is stored as typed: "08" would parse as 8
    // but store an extra 0. A trunk such as 33 makes the builder return an empty text, so the test
    // below catches both cases.
    const QString command
        = okTrunk && okDigit && digit.size() == 1 ? outgoingCodeCommand(which, d, trunk) : QString();
    if (command.isEmpty()) {
        MsgError(TrunkNotNumberText);
        return false;
    }
    if (!send(command))
        return false;
    // One stored form for both codes: the digit, then the trunk number.
    const QString stored = digit + QString::number(trunk);
    Settings settings;
    // A non-empty command proves that which is 2 or 3, so the else branch means 3.
    if (which == 2)
        settings.setSecondOutgoingCode(stored);
    else
        settings.setThirdOutgoingCode(stored);
    return true;
}

void PrefixOperations::clearOutgoingCode(int which)
{
    if (!send(clearOutgoingCodeCommand(which)))
        return;
    // Takes the whole set path, AckWait included, a second time: for which 2 the payload 1 is
    // followed by 10AA.
    setOutgoingCode(which, QStringLiteral("0"), QStringLiteral("0"));
}

} // namespace pbx
