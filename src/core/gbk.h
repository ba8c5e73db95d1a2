#pragma once

#include <QByteArray>
#include <QString>

namespace pbx {

// The exchange's texts, the settings file, the error log and the forwarded
// record lines are all GBK. Everything inside the program is QString.
namespace Gbk {

// Characters that GBK cannot hold become '?'; *ok is false when any was met.
QByteArray encode(const QString &text, bool *ok = nullptr);

// Invalid byte sequences become U+FFFD; *ok is false when any was met.
QString decode(const QByteArray &bytes, bool *ok = nullptr);

} // namespace Gbk
} // namespace pbx
