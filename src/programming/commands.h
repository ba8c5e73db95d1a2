#pragma once

#include <QString>
#include <QTime>

namespace pbx {

// Set-parameter commands: "EE230B" + a one-byte selector + data + a filler "0"
// when the data has an odd number of hex characters + "0CEB". Every builder
// returns the whole frame as hex text for SendHex, or an empty text when its
// input cannot be coded (the caller has refused such values already).
//
// Digit coding: every decimal digit is one hex character, 0 written "A"
// (8012 is 8A12), so a real digit is never "0" and a trailing "0" is a filler.

// The digits of text digit-coded; empty when text holds anything but 0-9.
QString digitCoded(const QString& digits);
// "EE230B" + selector + data (+ filler) + "0CEB".
QString setParameterCommand(const QString& selector, const QString& data);
// True for an extension number the exchange can be told: 2 to 4 decimal digits.
bool isExtensionNumber(const QString& number);

// One extension. `number` is the extension's current number (2 to 4 digits).

// 5x: assigns a new number to a port; the port's hundreds digit shares the
// selector byte, its tens and units digit lead the data.
QString numberCommand(int port, const QString& newNumber);
// 61 / 62 / 63: class of service 0..12 of class A (classB false) or B. Class 10
// has its own selector 63 for both; 11 and 12 go as 9 + 1 or 2 after the filler.
QString classCommand(bool classB, const QString& number, int level);
// 81 / 82: talk time limit 1..99 minutes, two plain decimal digits; 0 cancels (82).
QString talkLimitCommand(const QString& number, int minutes);
// 72: outgoing mode, direct ("直拨", digit 1) or dial 0 ("拨0", digit A).
QString outgoingModeCommand(const QString& number, bool direct);
// 37: group 0..9.
QString groupCommand(const QString& number, int group);
// 74 / 3A / 39: the three rights, on (1) or off (A).
QString dedicatedPhoneCommand(const QString& number, bool on);
QString abbreviatedDialCommand(const QString& number, bool on);
QString monitoringCommand(const QString& number, bool on);
// 31: dedicated trunk 1..32 as two digits before the number; 0 sends the
// number alone (cancel).
QString dedicatedTrunkCommand(const QString& number, int trunk);

// Every extension at once: the same selectors without extension digits.

// 33: no extension keeps a dedicated trunk.
QString cancelAllDedicatedTrunksCommand();
// 37: group 0..9.
QString allGroupCommand(int group);
// 83: talk time limit 1..99 minutes; 0 cancels every limit.
QString allTalkLimitCommand(int minutes);
// 71 (direct) / 7A (dial 0).
QString allOutgoingModeCommand(bool direct);
// 64 (class A) / 65 (class B); class 10 is 63 without data for both.
QString allClassCommand(bool classB, int level);
// 39 / 3A: monitoring and abbreviated dialling rights on or off.
QString allMonitoringCommand(bool on);
QString allAbbreviatedDialCommand(bool on);
// 74: nobody keeps the dedicated phone right.
QString cancelAllDedicatedPhoneCommand();
// 88: second transfer cancelled everywhere.
QString cancelSecondTransferCommand();
// 51 AA: every extension number cleared.
QString clearNumbersCommand();
// 52 AA then 5A AA, in one write: the factory numbering 8001..8256.
QString restoreNumbersCommand();

// Time and duty schedule. Times are plain decimal digits (a 0 stays 0). The
// date and time commands are dateCommand / timeCommand of link/commands.h.

// 75 A + two digits: billing by delay, 0..99 seconds.
QString billingDelayCommand(int seconds);
// 73: flash time 700..2000, digit-coded.
QString flashTimeCommand(int flashTime);
// 77 (segment 1) / 78 (segment 2): start HHMM, end HHMM, duty digit
// (1 computer, A manual); without times the segment is cancelled.
QString dutySegmentCommand(int segment, const QTime& start, const QTime& end, bool computerDuty);
QString cancelDutySegmentCommand(int segment);
// 79 + group 1/2 + weekday 1..7 + duty digit; 79 + group cancels the group,
// 79 3 every automatic duty switch.
QString daySwitchCommand(int group, int weekday, bool computerDuty);
QString cancelDaySwitchCommand(int group);
QString cancelAllDutyCommand();

// General exchange operations. Trunks and accounts are two digits,
// digit-coded (trunk 5 is A5).

// 21: the trunk's ringing list (1..32) cleared; 23: one ringing extension
// added (3 or 4 digits: the exchange takes no two-digit ringing extension).
QString clearAcdCommand(int trunk);
QString acdExtensionCommand(int trunk, const QString& number);
// 76: roaming of every account, or of account 1..99, on (1) or off (A).
QString roamingAllCommand(bool on);
QString roamingAccountCommand(int account, bool on);
// 17: the fax extension; without a number it is cancelled.
QString faxExtensionCommand(const QString& number);
QString cancelFaxExtensionCommand();
// 86 AA: the exchange clears its call records.
QString clearExchangeRecordsCommand();
// 9A AA: the exchange returns every parameter to its defaults.
QString initialiseExchangeCommand();

} // namespace pbx
