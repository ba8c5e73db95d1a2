#pragma once

#include <QByteArray>
#include <QString>

namespace pbx {

// Text of a file that may come from a spreadsheet program or an editor:
// UTF-8 (with or without a byte-order mark) when the bytes are valid UTF-8,
// GBK otherwise.
QString decodeUtf8OrGbk(const QByteArray &bytes);

} // namespace pbx
