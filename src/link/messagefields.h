#pragma once

#include <QString>

#include <optional>

namespace pbx {

// Checked readers for the fields of an inbound PBX message, for every handler.
// A message is hex text "EA" + code + payload + "EB"; payload byte 1 is
// characters 5-6, byte 2 characters 7-8 and so on. A reader that cannot
// deliver (byte missing, not hex, out of range) writes one line to the error
// log and returns nothing; the handler then ends without further change, and
// the next message is handled normally.

// Number of whole payload bytes of the message (0 when there is none).
int payloadLength(const QString &message);

// Payload byte n (from 1) read as a two-digit hex number, 0..255.
std::optional<int> payloadByte(const QString &message, int n);

// Payload byte n as a port index, 1..256.
std::optional<int> portIndex(const QString &message, int n);

// Payload byte n as a trunk number, 1..30.
std::optional<int> trunkNumber(const QString &message, int n);

// For a trunk byte already read (some handlers mark the trunk's cell first):
// true when it names one of the 30 call slots, else one log line and false.
bool trunkInRange(const QString &message, int trunk);

// The raw hex characters of payload bytes first..first+count-1, for fields
// that are written one digit per hex character.
std::optional<QString> payloadText(const QString &message, int first, int count);

// The value of one upper-case hex character, -1 for any other character.
int hexValue(QChar c);

// Writes the one error-log line of a handler that gives up on a message.
void logBadMessage(const QString &message, const QString &what);

} // namespace pbx
