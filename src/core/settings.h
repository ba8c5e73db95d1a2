#pragma once

#include "core/programfolder.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace pbx {

// The [DB] password start-up writes for the embedded database.
inline constexpr char kEmbeddedPlaceholderPassword[] = "qelto";

// Typed access to CommConfig.ini: one accessor per key, each with its default
// in one place. Every call reads or writes the file (see ini.h). A few keys are
// read with different defaults by different windows; those accessors take the
// default as an argument whose own default is the most common one. Setters
// return false when the file could not be written.
class Settings
{
public:
    explicit Settings(QString file = ProgramFolder::settingsFile());
    QString file() const { return m_file; }

    // [DB]
    QString dbServerName() const;            // ""
    bool setDbServerName(const QString &v);
    QString dbDataBaseName() const;          // ""
    bool setDbDataBaseName(const QString &v);
    QString dbUser() const;                  // "sa"
    bool setDbUser(const QString &v);
    QString dbPassword() const;              // ""
    // A password other than the embedded placeholder leaves the file
    // readable and writable by its owner only.
    bool setDbPassword(const QString &v);

    // [转发话单] 串口: "无" at start-up, "1" in the parameter window
    QString forwardingPort(const QString &def = QStringLiteral("无")) const;
    bool setForwardingPort(const QString &v);

    // [端口] 串口: "COM1" (main window), "1" (serial open); "99" selects the network link
    QString serialPort(const QString &def = QStringLiteral("COM1")) const;
    bool setSerialPort(const QString &v);
    // [端口] 网口: "10.1.1.10" (main window), "10.1.1.0" (parameter window)
    QString networkAddress(const QString &def = QStringLiteral("10.1.1.10")) const;
    bool setNetworkAddress(const QString &v);
    // [端口] 网口端口: TCP port of the exchange's network module, 2000 when missing or invalid
    int networkPort() const;
    bool setNetworkPort(int port);
    // [端口] 静默秒: seconds the exchange may stay silent before the network
    // link counts as lost, 30 when missing or invalid; 0 turns the check off
    int networkSilenceSeconds() const;
    bool setNetworkSilenceSeconds(int seconds);
    // [端口] 网络模块配置程序: the program "配置IP" starts, "NetModuleConfig.exe"
    QString netModuleTool() const;
    bool setNetModuleTool(const QString &v);
    // [串口设备] N: device path for serial port number N; empty when not set
    QString serialDevice(int portNumber) const;
    bool setSerialDevice(int portNumber, const QString &device);

    // [延时时长] 市话 / 郊区 / 国内 / 国际: "10"
    QString delayLocal() const;
    bool setDelayLocal(const QString &v);
    QString delaySuburb() const;
    bool setDelaySuburb(const QString &v);
    QString delayNational() const;
    bool setDelayNational(const QString &v);
    QString delayInternational() const;
    bool setDelayInternational(const QString &v);

    // [计费方式] 计费: "" ("延时" or "反极")
    QString billingMode() const;
    bool setBillingMode(const QString &v);

    // [开关设置] 弹屏: "关"
    QString screenPop() const;
    bool setScreenPop(const QString &v);

    // [厂家] 名称: "Veltrano交换机管理系统"
    QString vendorName() const;

    // [传真识别] 分机号: "0"
    QString faxExtension() const;
    bool setFaxExtension(const QString &v);

    // [定时] 第一段起 / 第一段止 / 第二段起 / 第二段止: "00:00:01";
    // 第一段三 / 第二段三: "电脑值班". key is the Chinese key name.
    QString timedDuty(const QString &key) const;
    bool setTimedDuty(const QString &key, const QString &v);

    // [日转换] 第一段起 / 第二段起: "1"; 第一段止 / 第二段止: "电脑值班"
    QString daySwitch(const QString &key) const;
    bool setDaySwitch(const QString &key, const QString &v);

    // [闪断时间] 时间: "760"
    QString flashTime() const;
    bool setFlashTime(const QString &v);

    // [daohang] moshi: "0"
    QString ivrMode() const;
    bool setIvrMode(const QString &v);

    // [第二出局码] 出局 / [第三出局码] 出局: "00"
    QString secondOutgoingCode() const;
    bool setSecondOutgoingCode(const QString &v);
    QString thirdOutgoingCode() const;
    bool setThirdOutgoingCode(const QString &v);

    // [字头] 字头D for a leading digit D 1..9: "" (shown as 4)
    QString numberLength(int leadingDigit) const;
    bool setNumberLength(int leadingDigit, const QString &v);

    // [响铃分机] 分机1 / 分机2: ""
    QString ringExtension(int which) const;
    bool setRingExtension(int which, const QString &v);

    // [LastLogInfo] LastLogUserNO: ""
    QString lastLogUser() const;
    bool setLastLogUser(const QString &v);

    // [文件对话框] 上次目录: "" (the folder the last file dialog ended in)
    QString lastFolder() const;
    bool setLastFolder(const QString &v);

    // [窗口布局] 主窗口: the main window's place and size as it was closed
    // (base64); empty until then
    QByteArray mainWindowGeometry() const;
    bool setMainWindowGeometry(const QByteArray &v);
    // [窗口布局] splitter name: its part sizes in pixels ("700,324"); empty
    // when not saved or not readable
    QList<int> splitterSizes(const QString &name) const;
    bool setSplitterSizes(const QString &name, const QList<int> &sizes);

    // [网页] 启用: "开" serves the web pages and the JSON API; anything
    // else (default "关") leaves them off
    bool webEnabled() const;
    bool setWebEnabled(bool on);
    // [网页] 地址: the address the web server listens on, "127.0.0.1"
    QString webAddress() const;
    bool setWebAddress(const QString &v);
    // [网页] 端口: 8080 when missing or invalid
    int webPort() const;
    bool setWebPort(int port);
    // [网页] 证书 / 私钥: PEM files of the certificate and its key; with
    // both set the server speaks HTTPS only. Empty when not set.
    QString webCertificate() const;
    bool setWebCertificate(const QString &v);
    QString webPrivateKey() const;
    bool setWebPrivateKey(const QString &v);

private:
    QString read(const QString &section, const QString &key, const QString &def) const;
    bool write(const QString &section, const QString &key, const QString &value) const;
    QString m_file;
};

} // namespace pbx
