#pragma once

#include <functional>

namespace pbx {

class Board;
class Database;
class Dispatcher;
class IncomingCalls;
class PbxLink;
class UnconfirmedValues;

// What the parameter window uses of the running console, handed to it by the
// composition root: the link its setters send on, the dispatcher their
// acknowledgements arrive through, the board and database they update, and
// the billing values and link mode held for the run. Every reference
// outlives the window.
struct ParameterWindowLinks
{
    Database &database;
    PbxLink &link;
    Dispatcher &dispatcher;
    Board &board;
    IncomingCalls &incoming;
    UnconfirmedValues &unconfirmed;
    // The time tab's 计费方式 and 计费延时 take effect at once.
    std::function<void(bool reversal)> setReversalMode;
    std::function<void(int seconds)> setBillingDelay;
    // The communications settings may name another link mode.
    std::function<void()> applyLinkModeFromSettings;
};

} // namespace pbx
