#pragma once

#include "link/dispatcher.h"

#include <QStringList>

// Everything the handlers of a fuzz run act on. Subsystems add what their
// handlers need (board, database, ...) as members here.
struct FuzzWorld
{
    pbx::Dispatcher dispatcher;
    QStringList sent; // what the handlers sent to the exchange
};

// Installs every handler the console has into world.dispatcher: one line per
// subsystem's registration function.
void registerAllHandlers(pbx::Dispatcher &dispatcher, FuzzWorld &world);
