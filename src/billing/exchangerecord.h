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
};

enum class RecordKind { Plain /* EA62 */, WithAccount /* EA69 */ };

// The record's digit field, 16 nibbles: fillers "0" dropped, "A" read as the
// digit 0, cut at the end mark "E"; other characters stay.
QString decodeRecordDigits(const QString &field);

// Whether the exchange's message is whole enough to read: at least 18
// characters, and the first "E" of the last 18 is not the first of them.
bool recordMessageAccepted(const QString &message);

// Reads the fields; logs and returns nothing when the message is not
// accepted or the position or duration byte does not convert.
std::optional<ExchangeRecord> decodeExchangeRecord(const QString &message, RecordKind kind);

// The record's end time text "yyyy-MM-dd HH:mm:00" in the year of now. A
// record dated more than a day ahead of now belongs to the year before (a
// December record that arrives in January); fields that do not make a date
// give now instead.
QString recordEndTime(const ExchangeRecord &record, const QDateTime &now);

} // namespace pbx
