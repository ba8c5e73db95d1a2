#pragma once

#include "core/programfolder.h"

#include <QString>

namespace pbx {

// Typed access to CommConfig.ini: one accessor per key, each with its default
// in one place. Every call reads or writes the file (see ini.h). A few keys are
// read with different defaults by different windows; those accessors take the
// default as an argument whose own default is the most common one.
class Settings
{
public:
    explicit Settings(QString file = ProgramFolder::settingsFile());
    QString file() const { return m_file; }

    // [DB]
    QString dbServerName() const;            // ""
    void setDbServerName(const QString &v);
    QString dbDataBaseName() const;          // ""
    void setDbDataBaseName(const QString &v);
    QString dbUser() const;                  // "sa"
    void setDbUser(const QString &v);
    QString dbPassword() const;              // ""
    void setDbPassword(const QString &v);

    // [转发话单] 串口: "无" at start-up, "1" in the parameter window
    QString forwardingPort(const QString &def = QStringLiteral("无")) const;
    void setForwardingPort(const QString &v);

    // [端口] 串口: "COM1" (main window), "1" (serial open); "99" selects the network link
    QString serialPort(const QString &def = QStringLiteral("COM1")) const;
    void setSerialPort(const QString &v);
    // [端口] 网口: "10.1.1.10" (main window), "10.1.1.0" (parameter window)
    QString networkAddress(const QString &def = QStringLiteral("10.1.1.10")) const;
    void setNetworkAddress(const QString &v);
    // [端口] 网口端口: TCP port of the exchange's network module, 2000 when missing or invalid
    int networkPort() const;
    void setNetworkPort(int port);
    // [串口设备] N: device path for serial port number N; empty when not set
    QString serialDevice(int portNumber) const;
    void setSerialDevice(int portNumber, const QString &device);

    // [延时时长] 市话 / 郊区 / 国内 / 国际: "10"
    QString delayLocal() const;
    void setDelayLocal(const QString &v);
    QString delaySuburb() const;
    void setDelaySuburb(const QString &v);
    QString delayNational() const;
    void setDelayNational(const QString &v);
    QString delayInternational() const;
    void setDelayInternational(const QString &v);

    // [计费方式] 计费: "" ("延时" or "反极")
    QString billingMode() const;
    void setBillingMode(const QString &v);

    // [开关设置] 弹屏: "关"
    QString screenPop() const;
    void setScreenPop(const QString &v);

    // [厂家] 名称: "Veltrano交换机管理系统"
    QString vendorName() const;

    // [传真识别] 分机号: "0"
    QString faxExtension() const;
    void setFaxExtension(const QString &v);

    // [定时] 第一段起 / 第一段止 / 第二段起 / 第二段止: "00:00:01";
    // 第一段三 / 第二段三: "电脑值班". key is the Chinese key name.
    QString timedDuty(const QString &key) const;
    void setTimedDuty(const QString &key, const QString &v);

    // [日转换] 第一段起 / 第二段起: "1"; 第一段止 / 第二段止: "电脑值班"
    QString daySwitch(const QString &key) const;
    void setDaySwitch(const QString &key, const QString &v);

    // [闪断时间] 时间: "760"
    QString flashTime() const;
    void setFlashTime(const QString &v);

    // [daohang] moshi: "0"
    QString ivrMode() const;
    void setIvrMode(const QString &v);

    // [第二出局码] 出局 / [第三出局码] 出局: "00"
    QString secondOutgoingCode() const;
    void setSecondOutgoingCode(const QString &v);
    QString thirdOutgoingCode() const;
    void setThirdOutgoingCode(const QString &v);

    // [字头] 字头D for a leading digit D 1..9: "" (shown as 4)
    QString numberLength(int leadingDigit) const;
    void setNumberLength(int leadingDigit, const QString &v);

    // [响铃分机] 分机1 / 分机2: ""
    QString ringExtension(int which) const;
    void setRingExtension(int which, const QString &v);

    // [LastLogInfo] LastLogUserNO: ""
    QString lastLogUser() const;
    void setLastLogUser(const QString &v);

private:
    QString read(const QString &section, const QString &key, const QString &def) const;
    void write(const QString &section, const QString &key, const QString &value) const;
    QString m_file;
};

} // namespace pbx
