/*
 * Turns the entries of one INI file into named getters and setters, with a default for each value
 * that is not there. Getters go through read() to ReadIni() and setters through write() to
 * WriteIni(), so no value is held here: a getter sees what the file, or an open batch, holds at
 * that moment. Values are stored as text; the numeric, list and binary ones are converted on the
 * way in and out, and a number that is malformed or out of range is replaced when it is read. A
 * getter and its setter must name the same section and key, or a saved value is never found again.
 */
#include "settings.h"

#include "core/ini.h"

#include <QFile>
#include <QStringList>

namespace pbx {

namespace {
// Section names of CommConfig.ini.
const QString kDb = QStringLiteral("DB");
// These texts are the names as they stand in the file, so changing one orphans the entries already
// saved: reads fall back to defaults and the next write starts a new section. They must also be
// characters GBK can hold, since WriteIni() refuses others.
const QString kForwarding = QStringLiteral("转发话单");
const QString kPort = QStringLiteral("端口");
const QString kSerialDevices = QStringLiteral("串口设备");
const QString kDelay = QStringLiteral("延时时长");
const QString kBilling = QStringLiteral("计费方式");
const QString kSwitches = QStringLiteral("开关设置");
const QString kVendor = QStringLiteral("厂家");
const QString kFax = QStringLiteral("传真识别");
const QString kTimed = QStringLiteral("定时");
const QString kDaySwitch = QStringLiteral("日转换");
const QString kFlash = QStringLiteral("闪断时间");
const QString kIvr = QStringLiteral("daohang");
const QString kSecondCode = QStringLiteral("第二出局码");
const QString kThirdCode = QStringLiteral("第三出局码");
const QString kNumberLength = QStringLiteral("字头");
const QString kRing = QStringLiteral("响铃分机");
const QString kLastLog = QStringLiteral("LastLogInfo");
const QString kLayout = QStringLiteral("窗口布局");
const QString kWeb = QStringLiteral("网页");

// Used as a key in both 转发话单 and 端口; only the section keeps the two ports apart.
const QString kSerialKey = QStringLiteral("串口");
const QString kOutgoingKey = QStringLiteral("出局");
const QString kDefaultDelay = QStringLiteral("10");
const QString kComputerDuty = QStringLiteral("电脑值班");
// These numbers stand in both for a missing entry and for one that fails its range check.
constexpr int kDefaultNetworkPort = 2000;
constexpr int kDefaultSilenceSeconds = 30;
constexpr int kDefaultWebPort = 8080;
} // namespace

Settings::Settings(QString file)
    : m_file(std::move(file))
{
}

// The default is for an entry that is missing or unreadable, or a file that is missing or over
// MaxIniBytes. A key that is present with nothing after '=' gives an empty string, not def.
QString Settings::read(const QString &section, const QString &key, const QString &def) const
{
    return ReadIni(m_file, section, key, def);
}

// False means the entry was refused or the file could not be written. Inside a batch true only
// means the change is held; a failed write then shows in the result of EndIniBatch().
bool Settings::write(const QString &section, const QString &key, const QString &value) const
{
    return WriteIni(m_file, section, key, value);
}

// [DB]
QString Settings::dbServerName() const { return read(kDb, QStringLiteral("ServerName"), QString()); }
bool Settings::setDbServerName(const QString &v) { return write(kDb, QStringLiteral("ServerName"), v); }
QString Settings::dbDataBaseName() const { return read(kDb, QStringLiteral("DataBaseName"), QString()); }
bool Settings::setDbDataBaseName(const QString &v) { return write(kDb, QStringLiteral("DataBaseName"), v); }
QString Settings::dbUser() const { return read(kDb, QStringLiteral("DBUser"), QStringLiteral("sa")); }
bool Settings::setDbUser(const QString &v) { return write(kDb, QStringLiteral("DBUser"), v); }
QString Settings::dbPassword() const { return read(kDb, QStringLiteral("DBPassword"), QString()); }
bool Settings::setDbPassword(const QString &v)
{
    // A database server's password is for the owner of the settings file
    // only: the file is closed to others before the password goes in, and
    // again after the write (a new file takes the default mode). The
    // embedded file's placeholder is no secret.
    const bool secret = !v.isEmpty() && v != QLatin1String(kEmbeddedPlaceholderPassword);
    // setPermissions() replaces the whole mode, so this pair of flags leaves 0600 and drops any
    // group or other access.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // With no file yet there is no mode to change; the write creates it and the call after the
    // write sets the mode.
    if (secret && QFile::exists(m_file))
        QFile::setPermissions(m_file, ownerOnly);
    const bool ok = write(kDb, QStringLiteral("DBPassword"), v);
    if (ok && secret)
        QFile::setPermissions(m_file, ownerOnly);
    return ok;
}

// [转发话单]
QString Settings::forwardingPort(const QString &def) const { return read(kForwarding, kSerialKey, def); }
bool Settings::setForwardingPort(const QString &v) { return write(kForwarding, kSerialKey, v); }

// [端口]
QString Settings::serialPort(const QString &def) const { return read(kPort, kSerialKey, def); }
bool Settings::setSerialPort(const QString &v) { return write(kPort, kSerialKey, v); }
QString Settings::networkAddress(const QString &def) const { return read(kPort, QStringLiteral("网口"), def); }
bool Settings::setNetworkAddress(const QString &v) { return write(kPort, QStringLiteral("网口"), v); }

int Settings::networkPort() const
{
    bool ok = false;
    const int port = read(kPort, QStringLiteral("网口端口"), QString()).toInt(&ok);
    // The empty default makes toInt() fail, so a missing key ends here just like bad text: "abc",
    // "0" and "70000" all give 2000, while "65535" is taken.
    return ok && port > 0 && port <= 65535 ? port : kDefaultNetworkPort;
}

bool Settings::setNetworkPort(int port)
{
    // The range is checked on reading, not here: 70000 would be stored as it is, and networkPort()
    // would then answer 2000.
    return write(kPort, QStringLiteral("网口端口"), QString::number(port));
}

int Settings::networkSilenceSeconds() const
{
    bool ok = false;
    const int seconds = read(kPort, QStringLiteral("静默秒"), QString()).trimmed().toInt(&ok);
    // Unlike a port, 0 is a valid value here and is returned as 0. The upper bound is one day in
    // seconds: "86400" is kept, "86401" and "-5" give 30.
    return ok && seconds >= 0 && seconds <= 86400 ? seconds : kDefaultSilenceSeconds;
}

bool Settings::setNetworkSilenceSeconds(int seconds)
{
    return write(kPort, QStringLiteral("静默秒"), QString::number(seconds));
}

// [串口设备]
QString Settings::netModuleTool() const
{
    // Stored in 端口 beside the network keys, not in a section of its own.
    return read(kPort, QStringLiteral("网络模块配置程序"), QStringLiteral("NetModuleConfig.exe"));
}

bool Settings::setNetModuleTool(const QString &v)
{
    return write(kPort, QStringLiteral("网络模块配置程序"), v);
}

QString Settings::serialDevice(int portNumber) const
{
    // The port number in decimal is the key, so port 3 reads the entry "3"; a port with no entry
    // gives an empty string.
    return read(kSerialDevices, QString::number(portNumber), QString());
}

bool Settings::setSerialDevice(int portNumber, const QString &device)
{
    return write(kSerialDevices, QString::number(portNumber), device);
}

// [延时时长]
QString Settings::delayLocal() const { return read(kDelay, QStringLiteral("市话"), kDefaultDelay); }
bool Settings::setDelayLocal(const QString &v) { return write(kDelay, QStringLiteral("市话"), v); }
QString Settings::delaySuburb() const { return read(kDelay, QStringLiteral("郊区"), kDefaultDelay); }
bool Settings::setDelaySuburb(const QString &v) { return write(kDelay, QStringLiteral("郊区"), v); }
QString Settings::delayNational() const { return read(kDelay, QStringLiteral("国内"), kDefaultDelay); }
bool Settings::setDelayNational(const QString &v) { return write(kDelay, QStringLiteral("国内"), v); }
QString Settings::delayInternational() const { return read(kDelay, QStringLiteral("国际"), kDefaultDelay); }
bool Settings::setDelayInternational(const QString &v) { return write(kDelay, QStringLiteral("国际"), v); }

// [计费方式]
QString Settings::billingMode() const { return read(kBilling, QStringLiteral("计费"), QString()); }
bool Settings::setBillingMode(const QString &v) { return write(kBilling, QStringLiteral("计费"), v); }

// [开关设置]
QString Settings::screenPop() const { return read(kSwitches, QStringLiteral("弹屏"), QStringLiteral("关")); }
bool Settings::setScreenPop(const QString &v) { return write(kSwitches, QStringLiteral("弹屏"), v); }

// [厂家]
QString Settings::vendorName() const
{
    return read(kVendor, QStringLiteral("名称"), QStringLiteral("Veltrano交换机管理系统"));
}

// [传真识别]
QString Settings::faxExtension() const { return read(kFax, QStringLiteral("分机号"), QStringLiteral("0")); }
bool Settings::setFaxExtension(const QString &v) { return write(kFax, QStringLiteral("分机号"), v); }

// [定时]: the two duty-mode keys end in 三, the four time keys hold times.
QString Settings::timedDuty(const QString &key) const
{
    // The default depends on the key because both kinds share one section: a missing 第一段三 gives
    // 电脑值班, a missing key of any other name gives 00:00:01.
    const bool mode = key == QStringLiteral("第一段三") || key == QStringLiteral("第二段三");
    return read(kTimed, key, mode ? kComputerDuty : QStringLiteral("00:00:01"));
}

bool Settings::setTimedDuty(const QString &key, const QString &v) { return write(kTimed, key, v); }

// [日转换]: the 起 keys hold "1", the 止 keys a duty mode.
QString Settings::daySwitch(const QString &key) const
{
    // Same scheme as timedDuty(), but here the mode keys are the two that end in 止.
    const bool mode = key == QStringLiteral("第一段止") || key == QStringLiteral("第二段止");
    return read(kDaySwitch, key, mode ? kComputerDuty : QStringLiteral("1"));
}

bool Settings::setDaySwitch(const QString &key, const QString &v) { return write(kDaySwitch, key, v); }

// [闪断时间]
QString Settings::flashTime() const { return read(kFlash, QStringLiteral("时间"), QStringLiteral("760")); }
bool Settings::setFlashTime(const QString &v) { return write(kFlash, QStringLiteral("时间"), v); }

// [daohang]
QString Settings::ivrMode() const { return read(kIvr, QStringLiteral("moshi"), QStringLiteral("0")); }
bool Settings::setIvrMode(const QString &v) { return write(kIvr, QStringLiteral("moshi"), v); }

// [第二出局码] / [第三出局码]
QString Settings::secondOutgoingCode() const { return read(kSecondCode, kOutgoingKey, QStringLiteral("00")); }
// Codes stay text because leading zeros count: "00" as a number would become 0.
bool Settings::setSecondOutgoingCode(const QString &v) { return write(kSecondCode, kOutgoingKey, v); }
QString Settings::thirdOutgoingCode() const { return read(kThirdCode, kOutgoingKey, QStringLiteral("00")); }
bool Settings::setThirdOutgoingCode(const QString &v) { return write(kThirdCode, kOutgoingKey, v); }

// [字头] 字头D
QString Settings::numberLength(int leadingDigit) const
{
    // The section name is also the start of the key: digit 5 reads 字头5 in section 字头. Changing the
    // constant therefore moves both.
    return read(kNumberLength, kNumberLength + QString::number(leadingDigit), QString());
}

bool Settings::setNumberLength(int leadingDigit, const QString &v)
{
    return write(kNumberLength, kNumberLength + QString::number(leadingDigit), v);
}

// [响铃分机] 分机1 / 分机2
QString Settings::ringExtension(int which) const
{
    // The number is appended unchecked, so a caller passing 3 would read 分机3.
    return read(kRing, QStringLiteral("分机") + QString::number(which), QString());
}

bool Settings::setRingExtension(int which, const QString &v)
{
    return write(kRing, QStringLiteral("分机") + QString::number(which), v);
}

// [LastLogInfo]
QString Settings::lastLogUser() const { return read(kLastLog, QStringLiteral("LastLogUserNO"), QString()); }
bool Settings::setLastLogUser(const QString &v) { return write(kLastLog, QStringLiteral("LastLogUserNO"), v); }

// [文件对话框]
QString Settings::lastFolder() const { return read(QStringLiteral("文件对话框"), QStringLiteral("上次目录"), QString()); }
bool Settings::setLastFolder(const QString &v) { return write(QStringLiteral("文件对话框"), QStringLiteral("上次目录"), v); }

// [窗口布局]
QByteArray Settings::mainWindowGeometry() const
{
    // A missing entry decodes to an empty array, so callers must expect one.
    return QByteArray::fromBase64(read(kLayout, QStringLiteral("主窗口"), QString()).toLatin1());
}

bool Settings::setMainWindowGeometry(const QByteArray &v)
{
    // Raw geometry bytes could contain line breaks, which WriteIni() refuses, or blanks at the
    // ends, which a read trims. Base64 has neither, and its '=' padding survives because a line is
    // split at its first '='.
    return write(kLayout, QStringLiteral("主窗口"), QString::fromLatin1(v.toBase64()));
}

QList<int> Settings::splitterSizes(const QString &name) const
{
    QList<int> sizes;
    const QString text = read(kLayout, name, QString());
    // Empty parts are skipped, so "300,,500" gives 300 and 500.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        // One bad part discards the whole list: "300,x" gives an empty list rather than 300 alone,
        // since sizes only make sense as a full set.
        if (!ok || n < 0)
            return {};
        sizes << n;
    }
    return sizes;
}

bool Settings::setSplitterSizes(const QString &name, const QList<int> &sizes)
{
    QStringList parts;
    for (int n : sizes)
        parts << QString::number(n);
    // 300 and 500 are stored as "300,500"; an empty list is stored as an empty value and reads
    // back empty. The name is a key in the same section as 主窗口, so a splitter of that name would
    // overwrite the window geometry.
    return write(kLayout, name, parts.join(QLatin1Char(',')));
}

// [网页]
bool Settings::webEnabled() const { return read(kWeb, QStringLiteral("启用"), QStringLiteral("关")).trimmed() == QStringLiteral("开"); }
bool Settings::setWebEnabled(bool on)
{
    // webEnabled() compares with 开 alone, so any other text, like a missing entry, counts as off.
    return write(kWeb, QStringLiteral("启用"), on ? QStringLiteral("开") : QStringLiteral("关"));
}
// The default is the loopback address. Values from the file come trimmed already, but one held in
// a batch comes back as it was set, so trimming here makes both read alike.
QString Settings::webAddress() const { return read(kWeb, QStringLiteral("地址"), QStringLiteral("127.0.0.1")).trimmed(); }
bool Settings::setWebAddress(const QString &v) { return write(kWeb, QStringLiteral("地址"), v); }

int Settings::webPort() const
{
    bool ok = false;
    // 端口 is a key inside 网页 here, unrelated to the section of the same name that holds the network
    // port.
    const int port = read(kWeb, QStringLiteral("端口"), QString()).trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : kDefaultWebPort;
}

bool Settings::setWebPort(int port) { return write(kWeb, QStringLiteral("端口"), QString::number(port)); }
QString Settings::webCertificate() const { return read(kWeb, QStringLiteral("证书"), QString()).trimmed(); }
bool Settings::setWebCertificate(const QString &v) { return write(kWeb, QStringLiteral("证书"), v); }
QString Settings::webPrivateKey() const { return read(kWeb, QStringLiteral("私钥"), QString()).trimmed(); }
bool Settings::setWebPrivateKey(const QString &v) { return write(kWeb, QStringLiteral("私钥"), v); }

} // namespace pbx
