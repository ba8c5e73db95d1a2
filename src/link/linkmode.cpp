/*
 * Chooses the link type from the serial-port setting and words the status text. The port value
 * doubles as the switch, so the mode and the text test it against the same marker and cannot
 * disagree.
 */
#include "link/linkmode.h"

#include "core/settings.h"

namespace pbx {

namespace {
const QString &networkMarker()
{
    static const QString marker = QStringLiteral("99");
    return marker;
}
} // namespace

LinkMode linkModeFromSettings(const Settings &settings)
{
    return settings.serialPort(QStringLiteral("COM1")) == networkMarker() ? LinkMode::Network : LinkMode::Serial;
}

QString linkStatusText(const Settings &settings)
{
    const QString port = settings.serialPort(QStringLiteral("COM1"));
    if (port == networkMarker())
        return QStringLiteral("通讯模式［网络联接］") + settings.networkAddress();
    return QStringLiteral("通讯模式［串口］") + port;
}

QString linkStatusText(const QString &modeText, LinkState state)
{
    switch (state) {
    case LinkState::Connected:
        return modeText;
    case LinkState::Connecting:
        return modeText + QStringLiteral("（正在联接）");
    case LinkState::Closed:
        // Leaves the switch for the return below, which also serves any value without a case.
        break;
    }
    return modeText + QStringLiteral("（已断开）");
}

} // namespace pbx
