#pragma once

#include "link/dispatcher.h"
#include "app/console.h"

#include <QStringList>

#include <memory>

// Everything the handlers of a fuzz run act on: the console core with every
// handler the console registers, over an in-memory database (the program
// folder, for the error log and the settings file, is a temporary one), and
// a dispatcher whose replies are kept instead of sent.
struct FuzzWorld
{
    std::unique_ptr<pbx::Console> console;
    QStringList sent; // what the handlers sent to the exchange

    pbx::Dispatcher &dispatcher() { return console->dispatcher(); }
};

// Builds the console core (which installs every handler into its dispatcher)
// and routes the dispatcher's replies into world.sent.
void registerAllHandlers(FuzzWorld &world);
