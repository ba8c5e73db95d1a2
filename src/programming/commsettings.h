#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pbx {

class Board;
class Database;
class IncomingCalls;
class Settings;

// The settings of the 通讯 tab. They change the settings file (the link and
// the forwarding port take effect at the next start); the screen-pop switch
// and the IP tails take effect at once.
namespace comms {

// What the serial lists offer: COM1..COM9, then the serial devices of this
// machine (/dev/ttyUSB0...). available: the devices, null for QSerialPortInfo.
QStringList portChoices(const QStringList* available = nullptr);

// A serial device the lists can take: an absolute path of at most
// MaxDevicePathLength characters, without control characters, that is (or
// links to) a character device.
constexpr int MaxDevicePathLength = 200;
bool isSerialDevice(const QString& path);

// The port number 1..9 a choice stands for. "COM3" is 3 (and forgets a device
// named for 3); a device path keeps the number already mapped to it, or takes
// the first number 1..9 without a device other than `avoid` (the other port's
// number), and is written into [串口设备]. Nothing when no number is free or
// the choice is neither (a path that is not a serial device included).
std::optional<int> portNumberFor(Settings& settings, const QString& choice, int avoid = 0);

// Serial "设定": [端口] 串口 = the number. False when refused.
bool setSerialLink(const QString& choice);
// Network "设定": [端口] 串口 = "99", [端口] 网口 = the address, which must be an
// IPv4 address or a host name. False when refused.
bool setNetworkLink(const QString& address);
bool isValidAddress(const QString& address);
// Forwarding "设定": the number, or "无" when off. False when refused.
bool setForwarding(bool on, const QString& choice);
// "来电弹屏": [开关设置] 弹屏 and the console's switch.
void setScreenPop(bool on, IncomingCalls& incoming);

// An IP tail answer as stored: the integer 1..255; nothing otherwise.
std::optional<int> ipTail(const QString& answer);
// Stores a tail for the extension on a port (yonghu.password and the board's
// password list). False when the statement failed.
bool storeIpTail(Database& db, Board* board, int port, int tail);

// "配置IP": starts the network-module tool ([端口] 网络模块配置程序,
// "NetModuleConfig.exe" when not set; a bare name is looked for in the program
// folder, then on PATH), without a shell and without waiting. False when it
// could not be started.
bool startNetModuleTool(QString* program = nullptr);

} // namespace comms

} // namespace pbx
