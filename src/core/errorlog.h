#pragma once

#include <QString>

namespace pbx {

// Appends "yyyy-MM-dd HH:mm:ss <message>" (local time from Clock) to the daily
// file ErrorLog/yyyy-MM-dd.txt in the program folder, in GBK, creating the
// folder and file when missing. Returns false when the file cannot be written.
bool WriteErrorLog(const QString &message);

} // namespace pbx
