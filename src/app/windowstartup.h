#pragma once

#include "app/startup.h"

namespace pbx {

// The start-up hooks of the window mode: the splash for its second, the
// connection window (told why the settings gave no connection; a start that
// ends there says why on standard error too) and the login window. The
// caller adds the main window.
Startup::Hooks windowStartupHooks();

} // namespace pbx
