#pragma once

#include "core/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

namespace pbx {

// Commands the console sends to the exchange on its own, as complete frames
// of hex text ("EE" .. "EB") for SendHex.

// Sets the exchange's date: "EE230B851" + YYMMDD + weekday (1 Monday .. 7 Sunday) + "0CEB".
QString dateCommand(const QDate &date);
// Sets the exchange's clock: "EE230B852" + HHMM + "00CEB".
QString timeCommand(const QTime &time);
// Asks for the exchange's state: six queries in one write.
QString queryBurstCommand();
// Sent last at start-up.
QString billingModeCommand();
// Sent when the operator leaves through the exit button.
QString exitCommand();
// Sent whenever the main window closes, before the link is closed.
QString closeCommand();
// Asks the exchange to report all its parameters.
QString parameterFetchCommand();
// Answer to the exchange's poll EA60.
QString pollReplyCommand();

// What the main window sends once the link is open and the lists are loaded:
// date, time, query burst, billing mode, in this order.
QStringList startupCommands(const QDateTime &now = Clock::now());

} // namespace pbx
