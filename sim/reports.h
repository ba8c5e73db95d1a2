#pragma once

#include "exchangestate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

namespace pbx::sim {

// Builders of the parameter reports the exchange sends after a parameter
// fetch, one function per message code, each returning one whole message.
namespace report {

QString number(int port, const QString &number);          // EA30
QString classes(int port, int classA, int classB);        // EA31
QString talkLimit(int port, int minutes);                 // EA32
QString group(int port, int group);                       // EA33
QString dedicatedTrunk(int port, int trunk);              // EA41, trunk 1..16
QString prefixLengths(const std::array<int, 10> &lengths, bool nineToOperator); // EA3F
QString trunkGroups(const std::array<int, 16> &groups);   // EA38, trunks 1..16
QString trunkOnOff(const std::array<bool, 16> &on);       // EA3B, trunks 1..16
QString incomingModes(const std::array<bool, 16> &computerDuty); // EA3C, trunks 1..16
QString virtualOperators(int trunk, const QList<int> &ports); // EA35
QString dedicatedLines(int trunk, const QList<int> &ports);   // EA36
QString ipPrefix(int trunk, const QString &digits);       // EA49
QString outgoingModes(const QList<bool> &direct);         // EA39, ports from 1
QString secondCode(int digit, int trunk);                 // EA43
QString thirdCode(int digit, int trunk);                  // EA44
QString dutySegment(int segment, const DutySegment &s);   // EA45 / EA46
QString daySwitch(int group, const DaySwitch &d);         // EA47 / EA48
QString digitMap(int digit, const QList<int> &ports);     // EA4C

// Every report of the state, in the order the exchange sends them.
QStringList all(const ExchangeState &state);

} // namespace report
} // namespace pbx::sim
