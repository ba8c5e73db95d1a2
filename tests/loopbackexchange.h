#pragma once

#include "core/settings.h"

// Settings of the current program folder that point the console's network
// link at an exchange (a test server or pbxsim) on 127.0.0.1:port.
inline void pointLinkAtLoopback(quint16 port)
{
    pbx::Settings settings;
    settings.setSerialPort(QStringLiteral("99"));
    settings.setNetworkAddress(QStringLiteral("127.0.0.1"));
    settings.setNetworkPort(port);
}
