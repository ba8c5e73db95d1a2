/*
 * Builds the hex frames that go to the exchange. The date and time frames are computed, the others
 * are fixed text, and startupCommands lists four of them in sending order. Nothing is sent or kept
 * here.
 */
#include "link/commands.h"

namespace pbx {

// The digits must come to an even number, since SendHex pairs them: 9 + 6 + 1 + 4 make 20, ten
// bytes.
QString dateCommand(const QDate &date)
{
    // dayOfWeek() is already 1 for Monday through 7 for Sunday.
    return QLatin1String("EE230B851") + date.toString(QStringLiteral("yyMMdd"))
        + QString::number(date.dayOfWeek()) + QLatin1String("0CEB");
}

QString timeCommand(const QTime &time)
{
    return QLatin1String("EE230B852") + time.toString(QStringLiteral("HHmm")) + QLatin1String("00CEB");
}

QString queryBurstCommand()
{
    return QStringLiteral("EE63EBEE6AEBEE21EBEE66EBEE21EBEE66EB");
}

QString billingModeCommand()
{
    return QStringLiteral("EE230B75100CEB");
}

QString exitCommand()
{
    return QStringLiteral("EE64EB");
}

QString closeCommand()
{
    return QStringLiteral("EE230B75A1000CEB");
}

QString parameterFetchCommand()
{
    return QStringLiteral("EE230BA234560CEB");
}

QString pollReplyCommand()
{
    return QStringLiteral("EE67EB");
}

QStringList startupCommands(const QDateTime &now)
{
    return {dateCommand(now.date()), timeCommand(now.time()), queryBurstCommand(), billingModeCommand()};
}

} // namespace pbx
