#pragma once

// Helpers for the end-to-end tests: pbxsim and pbxconsole --headless run as
// real processes on loopback, and the tests read what they print and log.

#include "core/gbk.h"
#include "ptypair.h"
#include "testtime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

inline QString binDir()
{
    return qEnvironmentVariable("PBX_BIN_DIR");
}

// Collects a process's standard output line by line.
class RunningProcess
{
public:
    explicit RunningProcess(const QString &program) { m_process.setProgram(binDir() + "/" + program); }
    ~RunningProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool start(const QStringList &args)
    {
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(waitMs(5000));
    }
    // Waits until a line of output contains text; returns that line. The
    // bounds of this and waitForExit stretch in slow builds (testtime.h).
    QString waitForLine(const QString &text, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (int i = m_seen; i < m_lines.size(); ++i) {
                if (m_lines.at(i).contains(text)) {
                    m_seen = i + 1;
                    return m_lines.at(i);
                }
            }
            if (t.elapsed() > waitMs(timeoutMs)
                || (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable()))
                return QString();
            m_process.waitForReadyRead(100);
            readLines();
        }
    }
    // Whether any line so far contains text, wherever it stands.
    bool printed(const QString &text) { return !lines().filter(text).isEmpty(); }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    int waitForExit(int timeoutMs = 10000)
    {
        if (!m_process.waitForFinished(waitMs(timeoutMs)))
            return -1;
        readLines();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    QStringList lines()
    {
        readLines();
        return m_lines;
    }

private:
    void readLines()
    {
        m_buffer += m_process.readAllStandardOutput();
        int nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
        }
    }
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    int m_seen = 0;
};

// The commands pbxsim received, as hex texts in order.
inline QStringList simLog(const QString &file)
{
    QFile f(file);
    QStringList commands;
    if (!f.open(QIODevice::ReadOnly))
        return commands;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3)
            commands << QString::fromLatin1(parts.at(2));
    }
    return commands;
}

inline void writeSettings(const QString &folder, const QString &text)
{
    QFile f(folder + "/CommConfig.ini");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pbx::Gbk::encode(text));
}

// The link of this run: TCP on loopback, or a serial line when the run asks
// for it (PBX_TEST_LINK=serial, the "_serial" registrations).
inline bool serialRun()
{
    return qEnvironmentVariable("PBX_TEST_LINK") == QLatin1String("serial");
}

// A wait bound for what goes over the link: at 1200 baud with 200 ms between
// commands the serial line takes several times longer than TCP. (Stretch it
// with waitMs where the wait does not do so itself.)
inline int linkMs(int ms)
{
    return serialRun() ? ms * 4 : ms;
}

// pbxsim on the link of this run: a free loopback port, or one end of a
// socat pty pair whose other end the console opens as its serial port 1.
class SimOnLink
{
public:
    explicit SimOnLink(const QString &folder)
        : m_folder(folder)
    {
    }
    // Starts pbxsim with these arguments (no --port or --serial); false when
    // it does not come up.
    bool start(RunningProcess &sim, QStringList args)
    {
        if (serialRun()) {
            m_pty = std::make_unique<PtyPair>(m_folder + "/exchange-tty", m_folder + "/console-tty");
            if (!m_pty->ready())
                return false;
            args << "--serial" << m_pty->first;
            return sim.start(args);
        }
        args << "--port"
             << "0";
        if (!sim.start(args))
            return false;
        m_port = sim.waitForLine("listening on").section(' ', 2, 2).toInt();
        return m_port > 0;
    }
    // The console's settings that point its link at pbxsim.
    QString settings() const
    {
        if (m_pty)
            return QString("[端口]\n串口=1\n[串口设备]\n1=%1\n").arg(m_pty->second);
        return QString("[端口]\n串口=99\n网口=127.0.0.1\n网口端口=%1\n").arg(m_port);
    }
    // The link's status line as the headless console prints it.
    QString statusLine() const { return m_pty ? QString("link 通讯模式［串口］1") : QString("link 通讯模式［网络联接］127.0.0.1"); }

private:
    QString m_folder;
    std::unique_ptr<PtyPair> m_pty;
    int m_port = 0;
};
