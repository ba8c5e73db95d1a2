#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace pbx {

// The text between the first occurrence of startMarker and the first
// occurrence of endMarker: "(12.)-出外线" with "(" and ".)" gives "12". Empty
// when either marker is missing or the end marker comes before the text
// after the start marker.
QString TextBetween(const QString &text, const QString &startMarker, const QString &endMarker);

// True when bit n of value is 1, n counted from 1 for the lowest bit; false
// for n outside 1..64.
bool BitIsSet(int n, quint64 value);

// a when flag is set, else b.
QVariant ChooseValue(bool flag, const QVariant &a, const QVariant &b);

// The first n bytes of a GBK text, or n - 1 bytes when byte n would be the
// first byte of a double-byte character, so no character is cut in half.
QByteArray CutToBytes(const QByteArray &gbk, int n);
// The same for a text, encoded to GBK first.
QByteArray CutToBytes(const QString &text, int n);
// CutToBytes decoded back to text, for labels sized in bytes.
QString CutToBytesText(const QString &text, int n);

// The footer of every record grid: "记录数：" + the row count.
QString recordCountText(qint64 rows);

// Blocks the calling thread for ms milliseconds; no events are processed.
void Delay(int ms);

} // namespace pbx
