#pragma once

#include <QChar>
#include <QString>

namespace pbx {

// The set-parameter command that gives one extension a class-of-service
// level: "EE230B61", the extension's digits and the level digit with every
// 0 written "A", a filler "0" when their count is odd, then "0CEB".
// Extension 8001 at level 0: EE230B618AA1A00CEB.
QString levelCommand(const QString &extension, QChar level);

} // namespace pbx
