/*
 * Turns the choices of the communication settings tab into stored settings, refusing bad input
 * before it is written. Serial and forwarding choices both go through portNumberFor, which reduces
 * a COM name or a device path to a number 1..9, and each passes the other's current number so that
 * a newly mapped device does not take it. The settings file is the shared state; the screen-pop
 * switch and the IP tails are also handed to the running objects.
 */
#include "programming/commsettings.h"

#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "monitor/board.h"
#include "monitor/incomingcalls.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <sys/stat.h>

namespace pbx::comms {

namespace {
// "COM3" / "Com3": 3; 0 for anything else.
int comNumber(const QString& choice)
{
    // One digit 1..9 is accepted, so "com3" gives 3 while "COM10" and "COM0" give 0, which callers
    // read as "not a COM name".
    static const QRegularExpression com(
        QStringLiteral("^COM([1-9])$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(choice.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Stored values that are not a port number, such as "99" for the network link or "无" for no
// forwarding, become 0; as `avoid` that excludes nothing, since numbers start at 1.
int currentNumber(const QString& stored)
{
    const int n = stored.toInt();
    return n >= 1 && n <= 9 ? n : 0;
}
} // namespace

QStringList portChoices(const QStringList* available)
{
    QStringList out;
    for (int i = 1; i <= 9; ++i)
        out << QStringLiteral("COM%1").arg(i);
    QStringList devices;
    if (available) {
        devices = *available;
    } else {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            devices << info.systemLocation();
    }
    // Sorting keeps the order steady between calls, and the check below keeps a device that is
    // listed twice from appearing twice.
    devices.sort();
    for (const QString& d : devices)
        if (!out.contains(d))
            out << d;
    return out;
}

bool isSerialDevice(const QString& path)
{
    if (path.size() > MaxDevicePathLength || !path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return false;
    // A link (/dev/serial/by-id/...) counts by what it points at.
    struct stat st {};
    // stat follows links, where lstat would report the link itself and refuse it.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::optional<int> portNumberFor(Settings& settings, const QString& choice, int avoid)
{
    if (const int n = comNumber(choice)) {
        if (!settings.serialDevice(n).isEmpty())
            settings.setSerialDevice(n, QString());
        return n;
    }
    const QString device = choice.trimmed();
    if (!isSerialDevice(device))
        return std::nullopt;
    // An existing mapping wins even when its number equals `avoid`; a second number for the same
    // device would split one port in two.
    for (int n = 1; n <= 9; ++n)
        if (settings.serialDevice(n) == device)
            return n;
    // With number 1 as `avoid` and a device already on 2, a new path gets 3.
    for (int n = 1; n <= 9; ++n) {
        if (n == avoid || !settings.serialDevice(n).isEmpty())
            continue;
        if (!settings.setSerialDevice(n, device))
            return std::nullopt;
        return n;
    }
    return std::nullopt;
}

bool setSerialLink(const QString& choice)
{
    Settings settings;
    // The number is stored only after the mapping has succeeded, so a refused choice leaves the
    // current port in place.
    const auto n = portNumberFor(settings, choice, currentNumber(settings.forwardingPort()));
    return n && settings.setSerialPort(QString::number(*n));
}

bool isValidAddress(const QString& text)
{
    const QString address = text.trimmed();
    // Digits and dots are an IPv4 address written out in full, or a typo.
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    if (dotted.match(address).hasMatch()) {
        static const QRegularExpression full(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
        QHostAddress ip;
        return full.match(address).hasMatch() && ip.setAddress(address)
            && ip.protocol() == QAbstractSocket::IPv4Protocol;
    }
    // Labels have 1 to 63 characters and neither begin nor end with a hyphen; the lookahead limits
    // the whole name to 253.
    static const QRegularExpression host(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]"
                       "{0,61}[A-Za-z0-9])?)*$"));
    return host.match(address).hasMatch();
}

bool setNetworkLink(const QString& address)
{
    if (!isValidAddress(address))
        return false;
    Settings settings;
    return settings.setSerialPort(QStringLiteral("99")) && settings.setNetworkAddress(address.trimmed());
}

bool setForwarding(bool on, const QString& choice)
{
    Settings settings;
    if (!on)
        return settings.setForwardingPort(QStringLiteral("无"));
    const auto n = portNumberFor(settings, choice, currentNumber(settings.serialPort()));
    return n && settings.setForwardingPort(QString::number(*n));
}

void setScreenPop(bool on, IncomingCalls& incoming)
{
    const QString value = on ? QStringLiteral("开") : QStringLiteral("关");
    Settings().setScreenPop(value);
    incoming.setScreenPop(value);
}

std::optional<int> ipTail(const QString& answer)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString t = answer.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    // The pattern still lets "0" and "256" through, so the range is checked on the number; "007"
    // is returned as 7.
    const int value = t.toInt();
    if (value < 1 || value > 255)
        return std::nullopt;
    return value;
}

// The database goes first, so the board's list never gets a tail whose statement failed. A null
// board is allowed and skips the second step.
bool storeIpTail(Database& db, Board* board, int port, int tail)
{
    if (!db.exec(
            QStringLiteral("update yonghu set %1=? where part=?").arg(db.name(QStringLiteral("password"))),
            { QString::number(tail), port }))
        return false;
    if (board)
        board->setExtensionPassword(port, QString::number(tail));
    return true;
}

bool startNetModuleTool(QString* programOut)
{
    QString program = Settings().netModuleTool().trimmed();
    // A name without a slash that is not an executable file in the program folder stays bare,
    // which makes QProcess search PATH for it.
    if (!program.contains(QLatin1Char('/'))) {
        const QFileInfo beside(ProgramFolder::file(program));
        if (beside.isFile() && beside.isExecutable())
            program = beside.absoluteFilePath();
    }
    if (programOut)
        *programOut = program;
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

} // namespace pbx::comms
