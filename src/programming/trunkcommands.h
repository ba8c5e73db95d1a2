#pragma once

#include <QString>
#include <QStringList>

namespace pbx {

// Set-parameter commands for the trunks (see commands.h for the frame and the
// digit coding). Each returns the whole frame as hex text, or an empty text
// when its input cannot be coded.
//
// Trunk field: the trunk number 1..32 as two digits, digit-coded (1 is A1,
// 10 is 1A). Digit field: an extension number digit-coded; its filler comes
// from the frame.

QString trunkField(int trunk);
// True for an IP prefix the exchange can dial: 1 to 6 decimal digits.
bool isIpPrefix(const QString& digits);

// 41 / 42 / 48 / 49: the trunks switched on in the group of eight that holds
// `group` (0: trunks 1-8 ... 3: trunks 25-32); onList names them by their
// place 1..8 in the group, in order ("1230" style without the filler).
QString trunkOnListCommand(int group, const QString& onList);
// 75: billing by polarity reversal (true) or by delay.
QString billingTypeCommand(bool reversal);
// 1A (computer duty) / 11 (manual duty) for one trunk.
QString trunkIncomingModeCommand(int trunk, bool computerDuty);
// 38: trunk into group 0..9 (0 goes as A).
QString trunkGroupCommand(int trunk, int group);
// 44: the IP prefix dialled ahead of the trunk's outgoing calls, digits as
// typed (not digit-coded); an empty prefix cancels it.
QString trunkIpPrefixCommand(int trunk, const QString& digits);
// 22 / 21: adds an extension to the trunk's virtual operator; cancels it.
QString virtualOperatorCommand(int trunk, const QString& number);
QString cancelVirtualOperatorCommand(int trunk);
// 32 / 34: adds a dedicated-line extension to the trunk; cancels them all.
QString dedicatedLineCommand(int trunk, const QString& number);
QString cancelDedicatedLinesCommand(int trunk);

// Every trunk at once: the same selectors without a trunk field.

// 34: no trunk keeps a dedicated-line extension.
QString cancelAllDedicatedLinesCommand();
// 45: one IP prefix for every trunk; empty clears it everywhere.
QString allIpPrefixCommand(const QString& digits);
// 41, 42, 48, 49 with all eight on, one frame each, in this order.
QStringList allTrunksOnCommands();
// 40: every trunk off.
QString allTrunksOffCommand();
// 1A / 11.
QString allIncomingModeCommand(bool computerDuty);
// 38: every trunk into group 0..9; the digit goes as such, 0 included.
QString allTrunkGroupCommand(int group);
// 15 / 16: ring extension 1 or 2 of computer-duty mode; an empty number
// sends the selector alone.
QString ringExtensionCommand(int which, const QString& number);

} // namespace pbx
