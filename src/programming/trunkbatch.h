#pragma once

#include "programming/batchsettings.h"

#include <QString>

#include <functional>

namespace pbx {

class Database;

// The fields of the trunk batch window as the operator left them; an empty
// choice leaves that parameter alone.
struct TrunkBatchFields {
    bool cancelLines = false; // RzCheckBox1 "取消专线分机"
    QString ipPrefix; // RzComboBox2: digits, or "清除"
    QString allTrunks; // cbb2: "开" / "关"
    QString incomingMode; // RzComboBox1: "电脑值班" / "人工值班"
    QString group; // cbb1: 0..9
    QString ringExtension1; // RzEdit10: empty sends the clear form
    QString ringExtension2; // RzEdit11
    // What the two ring fields showed when the window opened (the settings
    // file's values). A field that opened empty and is still empty says
    // nothing is known of that extension: nothing is sent for it.
    QString openedRingExtension1;
    QString openedRingExtension2;
};

// Everything the trunk batch does, in the order the exchange is told, worked
// out before anything is sent: one field that cannot be told refuses the
// whole batch. knownExtension tells whether a number stands in the extension
// number list.
BatchPlan planTrunkBatch(const TrunkBatchFields& fields, Database& db,
    const std::function<bool(const QString& number)>& knownExtension);

} // namespace pbx
