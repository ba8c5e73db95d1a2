#pragma once

#include <QDateTime>
#include <QString>

namespace pbx::sim {

// Builders of the exchange's own messages (lead "EA" ... terminator "EB") as
// hex text. Ports, trunks and digits are one byte each; a port above 255 wraps
// into its low byte as the exchange's one-byte field does.
namespace msg {

QString ack();          // EA23: a set-parameter command was taken
QString alive();        // EA5F: the exchange is alive
QString poll();         // EA60: the console answers EE67

QString offHook(int port);                       // EA10
QString internalAnswer(int answering, int calling); // EA11
QString trunkIdle(int trunk);                    // EA12
QString onHook(int port);                        // EA13
QString trunkSeized(int port, int trunk);        // EA15
QString digit(int trunk, QChar digit);           // EA16, the digit 0 goes as 10
QString trunkReleased(int trunk);                // EA17
QString incomingCall(int trunk, const QString &caller); // EA18, one byte per caller digit
QString incomingAnswered(int trunk, int port);   // EA19
QString accountSeized(int account, int trunk);   // EA4F
QString reversal(int trunk);                     // EA61
QString numberAssigned(int port, const QString &number); // EA56, port counted from 0

// A call record kept by the exchange: EA62, or EA69 with the account.
struct ExchangeRecord
{
    int port = 1;
    int trunk = 1;
    int account = 0;
    int minutes = 1;
    QDateTime end;
    QString digits;
};
QString recordEa62(const ExchangeRecord &record);
QString recordEa69(const ExchangeRecord &record);

// Sixteen nibbles: the digits digit-coded, an "E" end mark when room is left,
// then "0" fillers. Longer numbers are cut to sixteen digits.
QString recordDigits(const QString &digits);

// A number in a four-character report field: digit-coded and followed by
// "0" fillers, which are no digits (a real 0 is "A").
QString numberField(const QString &number);

} // namespace msg
} // namespace pbx::sim
