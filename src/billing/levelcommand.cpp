/*
 * Builds the level command by plain text substitution and takes its arguments unchecked.
 */
#include "billing/levelcommand.h"

namespace pbx {

QString levelCommand(const QString &extension, QChar level)
{
    QString digits = extension;
    digits.replace(QLatin1Char('0'), QLatin1Char('A'));
    const QChar l = level == QLatin1Char('0') ? QLatin1Char('A') : level;
    // Extension 801 at level 3 gives 8A13, already an even count, so no filler.
    return QStringLiteral("EE230B61") + digits + l
        + (extension.size() % 2 ? QStringLiteral("0CEB") : QStringLiteral("00CEB"));
}

} // namespace pbx
