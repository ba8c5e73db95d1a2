#include "registerall.h"

void registerAllHandlers(pbx::Dispatcher &dispatcher, FuzzWorld &world)
{
    // The link's own handlers (acknowledgement, alive, poll reply, the two
    // ignored codes) are built into the dispatcher; replies land in world.sent.
    dispatcher.setSender([&world](const QString &text) {
        if (world.sent.size() > 64)
            world.sent.clear();
        world.sent.append(text);
    });
}
