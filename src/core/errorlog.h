#pragma once

#include <QString>

namespace pbx {

// The most a day's error log grows to (about; the line that reaches it and a
// closing note may pass it). Past it the day's further failures are dropped,
// so a faulty line or module cannot fill the disk the call records need.
constexpr qint64 kErrorLogDailyCap = 10 * 1024 * 1024;

// Appends "yyyy-MM-dd HH:mm:ss <message>" (local time from Clock) to the daily
// file ErrorLog/yyyy-MM-dd.txt in the program folder, in GBK, creating the
// folder and file when missing.
//
// Repeated failures are written once a minute: the first failure of a kind
// (its text with numbers and hex frames masked) in a minute of the clock is
// written, later ones of that kind in the same minute are counted, and the
// count goes out as one more line, "<latest text> (重复 N 次)", stamped with
// the latest one's time, when the minute is over (at the next failure or at
// FlushErrorLog). Returns false when the line could not be written or was
// dropped by the daily cap; a counted repeat returns true.
bool WriteErrorLog(const QString &message);

// Appends the line as it stands, never counted as a repeat (the daily cap
// still holds): for data the log keeps whole, such as a call record that
// could not be stored and is to be entered again.
bool WriteErrorLogWhole(const QString &message);
// Writes the counts still held; runs by itself when the application object
// goes away.
void FlushErrorLog();

} // namespace pbx
