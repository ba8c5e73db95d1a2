#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pbx {

// Inside the console every PBX message is upper-case hex text, two digits per
// byte, no separators.
namespace HexCodec {

// The longest command SendHex accepts, in bytes.
constexpr int MaxCommandBytes = 50001;

// Each byte becomes two upper-case hex digits ("0A" for 10).
QString toText(const QByteArray &bytes);

// The SendHex filter: keeps only 0-9, a-f, A-F in order (blanks, line ends and
// other letters are dropped), takes them two by two, ignores a last single
// digit. More than MaxCommandBytes bytes is a failure: nothing is to be sent.
std::optional<QByteArray> commandBytes(const QString &text);

} // namespace HexCodec
} // namespace pbx
