#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pbx {

// The fields of a call record the exchange sends itself: EA62, or EA69 with
// two account bytes ahead of the duration.
struct ExchangeRecord {
    int position = 0; // extension position 1..256
    int minutes = 0;
    QString month, day, hour, minute; // two characters each, as received
    QString digits;
    QString field; // the digit field's nibbles as received
};

enum class RecordKind { Plain /* EA62 */, WithAccount /* EA69 */ };

// The record's digit field, 16 nibbles: fillers "0" dropped, "A" read as the
// digit 0, cut at the end mark "E"; other characters stay.
QString decodeRecordDigits(const QString &field);

// Why a record's digit field holds no call (the text the operator sees), or
// an empty text when it does: a
// nibble before the end mark "E" that is neither a digit ("0" the filler) nor
// "A", or no digit at all. Line noise shows so; a call never does.
QString recordDigitsFault(const QString &field);

// Whether dialled digits as the console collects them (EA16) are a number:
// one or more of 0-9.
bool isDialledNumber(const QString &digits);

// Whether the exchange's message is whole enough to read: at least 18
// characters, and the first "E" of the last 18 is not the first of them.
bool recordMessageAccepted(const QString &message);

// Reads the fields; logs and returns nothing when the message is not
// accepted or the position or duration byte does not convert.
std::optional<ExchangeRecord> decodeExchangeRecord(const QString &message, RecordKind kind);

// The record's end time text "yyyy-MM-dd HH:mm:00" in the year of now. A
// record dated more than a day ahead of now belongs to the year before (a
// December record that arrives in January); fields that do not make a date
// give now instead, and *isDate (when given) is set false.
QString recordEndTime(const ExchangeRecord &record, const QDateTime &now, bool *isDate = nullptr);

} // namespace pbx
