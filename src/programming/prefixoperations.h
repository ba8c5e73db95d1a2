#pragma once

#include <QString>

#include <functional>

namespace pbx {

class AckWait;
class Database;

// The operations of the 字头管理 tab: restricted prefixes (xianyong), the
// numbering plan, the access digits and the second and third outgoing codes.
// Each one refuses what no command can carry (with a message, sending
// nothing), sends its command, writes the table or the settings file and
// starts the acknowledgement wait.
class PrefixOperations {
public:
    using Sender = std::function<void(const QString& hex)>;
    static const QString PrefixNotDigitsText;
    static const QString PrefixTooLongText;
    // The longest prefix taken: a whole number, a four-digit area code and an
    // eight-digit local number.
    static constexpr int MaxPrefixLength = 12;
    static const QString CodeMissingText;
    static const QString TrunkNotNumberText;

    // reloadPrefixes re-opens the restricted-prefix grid; reloadLengths
    // refills the prefix-length list.
    PrefixOperations(Database& db, AckWait& ack, Sender send, std::function<void()> reloadPrefixes,
        std::function<void()> reloadLengths);

    // "添加": the prefix (digits only) at the level caption "一级".."九级".
    // A caption that is none of the nine sends nothing; the row is stored all
    // the same. False when refused.
    bool addRestrictedPrefix(const QString& prefix, const QString& levelCaption);
    // "清除": every prefix of the level.
    void clearLevel(const QString& levelCaption);
    // "更改": extension numbers that start with firstDigit have length digits.
    bool changeNumberingPlan(const QString& firstDigit, const QString& length);
    // The two radio buttons: 0 for outside lines and 9 for the operator, or
    // the other way round.
    void setAccessDigits(bool zeroOutside);
    // "清除9字头".
    void clearNinePrefix();
    // "设定": which 2 or 3, digit and trunk as the lists show them.
    bool setOutgoingCode(int which, const QString& digit, const QString& trunk);
    // "清除第二出局码" / "清除第三出局码": the clear command, then the set
    // command with digit and trunk 0, which stores "00".
    void clearOutgoingCode(int which);

private:
    bool send(const QString& command);

    Database& m_db;
    AckWait& m_ack;
    Sender m_send;
    std::function<void()> m_reloadPrefixes;
    std::function<void()> m_reloadLengths;
};

} // namespace pbx
