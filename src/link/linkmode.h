#pragma once

#include "link/transport.h"

#include <QString>

namespace pbx {

class Settings;

enum class LinkMode { Serial, Network };

// Network exactly when [端口] 串口 (read with "COM1" as its default) holds
// "99"; anything else, a missing key too, is the serial line.
LinkMode linkModeFromSettings(const Settings &settings);

// The status-bar text of the link: "通讯模式［串口］" + the [端口] 串口 value,
// or "通讯模式［网络联接］" + the exchange's address. Shown whether or not the
// link opens.
QString linkStatusText(const Settings &settings);

// The same text as it follows the link: as it is while the link is up,
// followed by "（正在联接）" while it is being opened and "（已断开）" while it
// is down, so the status bar never says more than the lamp.
QString linkStatusText(const QString &modeText, LinkState state);

} // namespace pbx
