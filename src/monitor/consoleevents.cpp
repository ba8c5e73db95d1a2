/*
 * Builds status-bar texts from the arguments alone, keeping no state.
 */
#include "monitor/consoleevents.h"

namespace pbx {

QString ConsoleEvents::databaseText(bool connected, const QString &reason)
{
    if (connected)
        return QStringLiteral("数据库连接已恢复");
    // Without a reason the colon goes too, so nothing dangles.
    return reason.isEmpty() ? QStringLiteral("数据库连接中断") : QStringLiteral("数据库连接中断：") + reason;
}

QString ConsoleEvents::waitingText(int records)
{
    // Negative counts also give the empty text.
    return records > 0 ? QStringLiteral("%1 条话单等待存入数据库").arg(records) : QString();
}

} // namespace pbx
