#pragma once

#include <functional>

namespace pbx {

class Board;
class ConsoleEvents;
class Database;
class IncomingCalls;

// What the main window uses of the console core, handed to it by the
// composition root: the pieces it shows and the few actions its toolbar and
// closing take. Every reference outlives the window.
struct MainWindowLinks
{
    ConsoleEvents &events;
    Board &board;
    Database &database;
    IncomingCalls &incoming;
    // The core's start-up when the window shows (false: the extension lists
    // could not be loaded).
    std::function<bool()> start;
    std::function<void()> fetchParameters;
    std::function<void()> sendExitCommand;
    // The close command and the link closed; sent whenever the window closes.
    std::function<void()> shutdown;
    // Records held in memory because storing them failed.
    std::function<int()> waitingRecords;
};

} // namespace pbx
