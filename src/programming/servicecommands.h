#pragma once

#include <QString>

namespace pbx {

// Set-parameter commands of the dialling plan (restricted prefixes, numbering
// plan, access digits, outgoing codes) and of the IVR menu and voice prompts.
// Like the extension builders they return the whole frame as hex text, or an
// empty text for an input no frame can hold; the callers refuse such input
// before they build.

// The level digit 1..9 of a class caption "一级".."九级"; 0 for any other text.
int levelOfCaption(const QString& caption);
// "一级".."九级" for 1..9; empty otherwise.
QString captionOfLevel(int level);

// 67: add a restricted prefix (digits only) to level 1..9.
QString restrictedPrefixCommand(int level, const QString& prefix);
// 67: clear every restricted prefix of level 1..9.
QString clearRestrictedPrefixesCommand(int level);
// 52: extension numbers that start with digit 1..9 have 2..4 digits.
QString numberingPlanCommand(int firstDigit, int length);
// A3: dial 0 (zeroOutside) or 9 for an outside line, the other for the operator.
QString accessDigitsCommand(bool zeroOutside);
// A3: the 9 prefix cleared.
QString clearNinePrefixCommand();
// 87: the second (which 2) or third (which 3) outgoing code: access digit
// 0..9 seizes trunk 0..32 (digit 0 on trunk 0 is what the clear button sends
// after the clear command).
QString outgoingCodeCommand(int which, int digit, int trunk);
// 87: the second or third outgoing code cleared.
QString clearOutgoingCodeCommand(int which);

// A two-digit field 0..99, digit-coded (trunk 3 is A3, 0 is AA): the outgoing
// codes' trunk and the digit map's menu digit. Unlike trunkField it takes 0.
QString twoDigitField(int value);

// 25: extension (2 to 4 digits) rung for menu digit 1..9.
QString menuExtensionCommand(int menuDigit, const QString& number);
// 24: every extension of menu digit 1..9 cleared.
QString clearMenuDigitCommand(int menuDigit);
// 1A then 19 (ring all at once "同时响铃", ring in turn "排队响铃") or 19 A
// (off) for any other text: the navigation mode command(s) in one text.
QString navigationModeCommand(const QString& modeText);
// 12: record prompt 1..3 from the voice port.
QString recordPromptCommand(int prompt);
// 12 8: the exchange's own prompts back.
QString restorePromptsCommand();

} // namespace pbx
