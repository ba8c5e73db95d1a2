#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

namespace pbx::sim {

constexpr int kPorts = 256;
constexpr int kTrunks = 32;
// How many call records the exchange keeps in its memory.
constexpr int kKeptRecords = 10000;

struct Extension
{
    QString number;
    int classA = 0;          // 0..12
    int classB = 0;
    int talkLimit = 0;       // minutes, 0 = none
    int group = 0;           // 0..9
    int dedicatedTrunk = 0;  // 0 = none
    bool direct = false;     // outgoing mode: true 直拨, false 拨0
    bool dedicatedPhone = false; // rights: 专用话机权, 缩位权, 监听权
    bool abbreviatedDial = false;
    bool monitoring = false;
};

struct Trunk
{
    bool on = true;
    bool computerDuty = true; // incoming mode
    int group = 0;
    QList<int> virtualOperators; // ports, at most four
    QList<int> dedicatedLines;   // ports, at most four
    QString ipPrefix;            // digits, empty = none
    QList<int> acd;              // ACD ringing extensions (ports), at most eight
};

struct DutySegment
{
    QTime start{0, 0};
    QTime end{0, 0};
    bool computer = true;
};

struct DaySwitch
{
    int weekday = 1;
    bool computer = true;
};

struct OutgoingCode
{
    int digit = 0; // 0 = none
    int trunk = 0;
};

// The parameters the exchange holds and reports after a parameter fetch.
// Index 0 of the port and trunk arrays is unused so that port n is ext[n].
class ExchangeState
{
public:
    ExchangeState();

    std::array<Extension, kPorts + 1> ext;
    std::array<Trunk, kTrunks + 1> trunks;
    std::array<int, 10> prefixLength; // by first digit 1..9
    bool nineToOperator = false;
    std::array<DutySegment, 2> segments;
    std::array<DaySwitch, 2> daySwitches;
    OutgoingCode secondCode;
    OutgoingCode thirdCode;
    std::array<QList<int>, 10> digitMap; // menu digit 1..9 -> ports
    // The two extensions that ring in computer-duty mode (selectors 15, 16);
    // empty when cleared.
    std::array<QString, 2> ringExtensions;
    std::array<QStringList, 10> restrictedPrefixes; // level 1..9 -> prefixes as dialled
    int navigationMode = 0;                         // 0 off, 1 ring in turn, 2 ring all at once
    int recordingPrompt = 0;                        // prompt 1..3 last recorded, 8 restored
    int flashTime = 760;
    bool secondTransferCancelled = false;
    std::array<bool, 100> roaming{}; // account 1..99, off by default
    QString faxExtension;            // number, empty = none
    // The call records the exchange has sent and still keeps (EA62 / EA69
    // messages); 86 AA clears them. Not a parameter: 9A AA leaves them.
    QStringList records;

    // Port of an extension number, 0 when no port has it.
    int portOf(const QString &number) const;

    // Applies a set-parameter command (EE230B + selector + data + 0CEB) where
    // its layout is known. Returns the messages the exchange sends back besides
    // the acknowledgement (the assignment report of a number change); *decoded
    // tells whether the command changed anything.
    QStringList apply(const QString &commandHex, bool *decoded = nullptr);

    // The factory numbering: 8001..8256 on ports 1..256.
    void restoreNumbers();
    // Keeps a call record the exchange sends (EA62 / EA69; others are ignored).
    void keepRecord(const QString &message);

    // True for the parameter fetch command.
    static bool isParameterFetch(const QString &commandHex);
};

} // namespace pbx::sim
