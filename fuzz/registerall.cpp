#include "registerall.h"

#include "db/database.h"

void registerAllHandlers(FuzzWorld &world)
{
    // In memory: the handlers' inserts cost no synchronous disk writes. The
    // schema is the one a new switch.mdb gets.
    pbx::Database::shared().open(QStringLiteral(":memory:"));
    world.console = std::make_unique<pbx::Console>(pbx::Database::shared());
    world.console->loadExtensionLists();
    // The link's own handlers (acknowledgement, alive, poll reply, the two
    // ignored codes) are built into the dispatcher; replies land in world.sent.
    world.dispatcher().setSender([&world](const QString &text) {
        if (world.sent.size() > 64)
            world.sent.clear();
        world.sent.append(text);
    });
}
