/*
 * Checks how Settings maps its getters and setters onto sections and keys of an ini file, and what
 * they give when the file or value is absent or unusable. The tests share one path in a temporary
 * directory, and the file there is removed before each run, so no row sees what an earlier one
 * wrote. Values are planted with WriteIni and read through Settings, or set through Settings and
 * read back with ReadIni or a getter, so the names used on both sides must agree.
 */
#include "core/ini.h"
#include "core/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace pbx;

using Getter = std::function<QString(const Settings &)>;
// QTest keeps table cells in QVariant, so the function type has to be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Getter)

class TestSettings : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so the directory is shared by all test functions and
    // deleted with its contents at the end.
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("CommConfig.ini")); }

private slots:
    // QtTest calls this before each test function and again before each data row. The result of
    // remove is ignored because the file often does not exist yet.
    void init() { QFile::remove(path()); }

    // Every accessor: its default on a missing and on an empty file, and the
    // section and key it reads (a value written under them comes back).
    void defaultsAndNames_data()
    {
        QTest::addColumn<Getter>("get");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("def");
        // The cells must be streamed in the order the columns were added: get, section, key, def.
        // Going through fromUtf8 keeps the Chinese section and key names intact.
        auto row = [](const char *name, Getter g, const char *section, const char *key, const char *def) {
            QTest::newRow(name) << g << QString::fromUtf8(section) << QString::fromUtf8(key) << QString::fromUtf8(def);
        };
        row("ServerName", [](const Settings &s) { return s.dbServerName(); }, "DB", "ServerName", "");
        row("DataBaseName", [](const Settings &s) { return s.dbDataBaseName(); }, "DB", "DataBaseName", "");
        row("DBUser", [](const Settings &s) { return s.dbUser(); }, "DB", "DBUser", "sa");
        row("DBPassword", [](const Settings &s) { return s.dbPassword(); }, "DB", "DBPassword", "");
        // This row and the next read the same key with different fallbacks: without an argument
        // the getter gives "无", with one it gives the caller's own default. The serial and address
        // pairs below work the same way.
        row("forwarding start-up", [](const Settings &s) { return s.forwardingPort(); }, "转发话单", "串口", "无");
        row("forwarding window", [](const Settings &s) { return s.forwardingPort(QStringLiteral("1")); }, "转发话单", "串口", "1");
        row("serial main", [](const Settings &s) { return s.serialPort(); }, "端口", "串口", "COM1");
        row("serial open", [](const Settings &s) { return s.serialPort(QStringLiteral("1")); }, "端口", "串口", "1");
        row("address main", [](const Settings &s) { return s.networkAddress(); }, "端口", "网口", "10.1.1.10");
        row("address window", [](const Settings &s) { return s.networkAddress(QStringLiteral("10.1.1.0")); }, "端口", "网口", "10.1.1.0");
        // Numeric getters are turned into text so that they fit the common Getter signature.
        row("tcp port", [](const Settings &s) { return QString::number(s.networkPort()); }, "端口", "网口端口", "2000");
        row("serial device 1", [](const Settings &s) { return s.serialDevice(1); }, "串口设备", "1", "");
        row("delay local", [](const Settings &s) { return s.delayLocal(); }, "延时时长", "市话", "10");
        row("delay suburb", [](const Settings &s) { return s.delaySuburb(); }, "延时时长", "郊区", "10");
        row("delay national", [](const Settings &s) { return s.delayNational(); }, "延时时长", "国内", "10");
        row("delay international", [](const Settings &s) { return s.delayInternational(); }, "延时时长", "国际", "10");
        row("billing", [](const Settings &s) { return s.billingMode(); }, "计费方式", "计费", "");
        row("screen pop", [](const Settings &s) { return s.screenPop(); }, "开关设置", "弹屏", "关");
        row("vendor", [](const Settings &s) { return s.vendorName(); }, "厂家", "名称", "Veltrano交换机管理系统");
        row("fax", [](const Settings &s) { return s.faxExtension(); }, "传真识别", "分机号", "0");
        row("timed 1 start", [](const Settings &s) { return s.timedDuty(QStringLiteral("第一段起")); }, "定时", "第一段起", "00:00:01");
        row("timed 1 end", [](const Settings &s) { return s.timedDuty(QStringLiteral("第一段止")); }, "定时", "第一段止", "00:00:01");
        row("timed 2 start", [](const Settings &s) { return s.timedDuty(QStringLiteral("第二段起")); }, "定时", "第二段起", "00:00:01");
        row("timed 2 end", [](const Settings &s) { return s.timedDuty(QStringLiteral("第二段止")); }, "定时", "第二段止", "00:00:01");
        row("timed 1 mode", [](const Settings &s) { return s.timedDuty(QStringLiteral("第一段三")); }, "定时", "第一段三", "电脑值班");
        row("timed 2 mode", [](const Settings &s) { return s.timedDuty(QStringLiteral("第二段三")); }, "定时", "第二段三", "电脑值班");
        // The fallback depends on the key name passed in: here the 起 keys give "1" and the 止 keys
        // a duty mode, while for timedDuty both 起 and 止 give a time and only the 三 keys give the
        // mode.
        row("day 1 start", [](const Settings &s) { return s.daySwitch(QStringLiteral("第一段起")); }, "日转换", "第一段起", "1");
        row("day 2 start", [](const Settings &s) { return s.daySwitch(QStringLiteral("第二段起")); }, "日转换", "第二段起", "1");
        row("day 1 end", [](const Settings &s) { return s.daySwitch(QStringLiteral("第一段止")); }, "日转换", "第一段止", "电脑值班");
        row("day 2 end", [](const Settings &s) { return s.daySwitch(QStringLiteral("第二段止")); }, "日转换", "第二段止", "电脑值班");
        row("flash", [](const Settings &s) { return s.flashTime(); }, "闪断时间", "时间", "760");
        row("ivr", [](const Settings &s) { return s.ivrMode(); }, "daohang", "moshi", "0");
        row("second code", [](const Settings &s) { return s.secondOutgoingCode(); }, "第二出局码", "出局", "00");
        row("third code", [](const Settings &s) { return s.thirdOutgoingCode(); }, "第三出局码", "出局", "00");
        row("length 1", [](const Settings &s) { return s.numberLength(1); }, "字头", "字头1", "");
        row("length 9", [](const Settings &s) { return s.numberLength(9); }, "字头", "字头9", "");
        row("ring 1", [](const Settings &s) { return s.ringExtension(1); }, "响铃分机", "分机1", "");
        row("ring 2", [](const Settings &s) { return s.ringExtension(2); }, "响铃分机", "分机2", "");
        row("last user", [](const Settings &s) { return s.lastLogUser(); }, "LastLogInfo", "LastLogUserNO", "");
        row("web address", [](const Settings &s) { return s.webAddress(); }, "网页", "地址", "127.0.0.1");
        row("web port", [](const Settings &s) { return QString::number(s.webPort()); }, "网页", "端口", "8080");
        row("web certificate", [](const Settings &s) { return s.webCertificate(); }, "网页", "证书", "");
        row("web key", [](const Settings &s) { return s.webPrivateKey(); }, "网页", "私钥", "");
    }
    void defaultsAndNames()
    {
        QFETCH(Getter, get);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, def);
        // One object is kept through all three stages, so the last comparison also proves that a
        // value written after construction is noticed.
        const Settings s(path());
        QCOMPARE(get(s), def); // no file
        // Opening for writing creates the file with no content, which separates an existing file
        // without the key from a missing file.
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(get(s), def); // empty file
        // "2345" equals none of the defaults in the table, so getting it back proves the key was
        // really read. It is also a valid port number, which the two port rows need.
        QVERIFY(WriteIni(path(), section, key, QStringLiteral("2345")));
        QCOMPARE(get(s), QStringLiteral("2345"));
    }

    // Reading back with ReadIni pins the exact section and key a setter uses. Where a getter is
    // used instead, the test shows that the pair agrees, and defaultsAndNames fixes the getter's
    // key.
    void settersWriteTheirKeys()
    {
        Settings s(path());
        QVERIFY(s.setSerialPort(QStringLiteral("99")));
        QVERIFY(s.setNetworkPort(2100));
        QVERIFY(s.setSerialDevice(3, QStringLiteral("/dev/pts/7")));
        QVERIFY(s.setNumberLength(8, QStringLiteral("3")));
        QVERIFY(s.setLastLogUser(QStringLiteral("操作员")));
        QCOMPARE(ReadIni(path(), QStringLiteral("端口"), QStringLiteral("串口"), QString()), QStringLiteral("99"));
        QCOMPARE(s.networkPort(), 2100);
        QCOMPARE(ReadIni(path(), QStringLiteral("串口设备"), QStringLiteral("3"), QString()), QStringLiteral("/dev/pts/7"));
        QCOMPARE(ReadIni(path(), QStringLiteral("字头"), QStringLiteral("字头8"), QString()), QStringLiteral("3"));
        QCOMPARE(s.lastLogUser(), QStringLiteral("操作员"));
    }

    // Only the word "开" turns the web server on.
    void webServerIsOffUnlessSwitchedOn_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << "开" << true;
        QTest::newRow("on with blanks") << " 开 " << true;
        QTest::newRow("off") << "关" << false;
        QTest::newRow("yes in English") << "on" << false;
        QTest::newRow("one") << "1" << false;
    }
    void webServerIsOffUnlessSwitchedOn()
    {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        QVERIFY(!Settings(path()).webEnabled()); // no file
        QVERIFY(WriteIni(path(), QStringLiteral("网页"), QStringLiteral("启用"), stored));
        QCOMPARE(Settings(path()).webEnabled(), on);
        // Writes the opposite of what the row stored, so the rows together cover switching off as
        // well as on. A fresh Settings each time means the state has to come from the file.
        QVERIFY(Settings(path()).setWebEnabled(!on));
        QCOMPARE(Settings(path()).webEnabled(), !on);
    }

    // Accepted ports end at 65535: "65535" comes back as it is, while "65536", zero, negatives,
    // text and an empty value all give the default 2000.
    void networkPortFallsBackOnBadValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "2001" << 2001;
        QTest::newRow("text") << "abc" << 2000;
        QTest::newRow("zero") << "0" << 2000;
        QTest::newRow("negative") << "-5" << 2000;
        QTest::newRow("too large") << "65536" << 2000;
        QTest::newRow("largest") << "65535" << 65535;
        QTest::newRow("empty") << "" << 2000;
    }
    void networkPortFallsBackOnBadValues()
    {
        QFETCH(QString, stored);
        QFETCH(int, port);
        QVERIFY(WriteIni(path(), QStringLiteral("端口"), QStringLiteral("网口端口"), stored));
        QCOMPARE(Settings(path()).networkPort(), port);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
