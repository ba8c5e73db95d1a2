#pragma once

#include <QByteArray>
#include <QString>

namespace pbx::sim {

// The exchange's messages travel as bytes but are written, logged and built
// as upper-case hex text, two characters per byte.

QString toHex(const QByteArray &bytes);

// Keeps only hex digits and pairs them; a last single digit is dropped.
QByteArray fromHex(const QString &text);

// Two upper-case hex digits of the low byte of value.
QString byteHex(int value);

// Digit coding: one hex character per decimal digit, the digit 0 written "A".
QString digitCode(const QString &digits);
QString digitDecode(const QString &coded);

// A "0" filler when the text has an odd number of characters.
QString withFiller(const QString &hex);

// True when the first "EB" of the text, searched character by character as the
// console's network framing does, is the terminator at the end. A message that
// fails this check is cut early by the console.
bool framesCleanly(const QString &hex);

} // namespace pbx::sim
