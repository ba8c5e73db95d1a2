/*
 * Links the simulated exchange to a console over TCP, a serial line or both. Incoming bytes are
 * gathered per link, cut into commands and passed to handleCommand, which logs them, informs the
 * scenario and answers from m_state. Outgoing messages from the timer, the players and the replies
 * go through send(), which numbers them and remembers call records until a poll is answered. On a
 * new connection the unconfirmed records are written again under new numbers, before the scenario
 * or the traffic is started.
 */
#include "simserver.h"

#include <algorithm>

#include "hex.h"
#include "messages.h"
#include "players.h"
#include "reports.h"

#include <QDateTime>
#include <QHostAddress>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace pbx::sim {

SimServer::SimServer(SimOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Only connected here; start() sets the timer going if the interval is above 0. The poll goes
    // through send(), which notes it as awaiting a reply.
    connect(&m_alive, &QTimer::timeout, this, [this] {
        send(msg::alive());
        send(msg::poll());
    });
}

SimServer::~SimServer() = default;

// The links and both players have to exist before linkUp() at the end. On failure *error is
// written without a null check, so the caller must pass a valid pointer.
bool SimServer::start(QString *error)
{
    if (!m_options.logPath.isEmpty()) {
        m_log.setFileName(m_options.logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            *error = QStringLiteral("cannot write log %1: %2").arg(m_options.logPath, m_log.errorString());
            return false;
        }
    }
    if (m_options.tcp) {
        m_server = new QTcpServer(this);
        // One console at a time; a new connection replaces the old one, so a
        // console that reconnects after a drop is served at once.
        connect(m_server, &QTcpServer::newConnection, this, &SimServer::acceptClient);
        if (!m_server->listen(QHostAddress::LocalHost, m_options.port)) {
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(m_options.port).arg(m_server->errorString());
            return false;
        }
    }
    if (!m_options.serialPath.isEmpty()) {
        m_serial = new QSerialPort(m_options.serialPath, this);
        // Set before open(), which applies the settings, also when the port is reopened later.
        m_serial->setBaudRate(QSerialPort::Baud1200);
        m_serial->setDataBits(QSerialPort::Data8);
        m_serial->setParity(QSerialPort::NoParity);
        m_serial->setStopBits(QSerialPort::OneStop);
        m_serial->setFlowControl(QSerialPort::NoFlowControl);
        if (!m_serial->open(QIODevice::ReadWrite)) {
            *error = QStringLiteral("cannot open %1: %2").arg(m_options.serialPath, m_serial->errorString());
            return false;
        }
        connect(m_serial, &QSerialPort::readyRead, this, &SimServer::readSerial);
        // A hung-up line (the pty pair went away) is closed and opened again
        // once the device is back, as a console may come and go.
        connect(m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // Other errors, such as those from a failed reopen attempt, leave the port alone. The
            // isOpen() test keeps a second error from repeating the close.
            if ((e != QSerialPort::ResourceError && e != QSerialPort::ReadError) || !m_serial->isOpen())
                return;
            m_serial->close();
            // Half a command from before the hang-up must not be joined to bytes that arrive
            // afterwards.
            m_serialBuffer.clear();
            m_reopen.start();
        });
        m_reopen.setInterval(500);
        connect(&m_reopen, &QTimer::timeout, this, [this] {
            // Tried every 500 ms until it works. The records go out again then, as the console may
            // have missed them.
            if (!m_serial->open(QIODevice::ReadWrite))
                return;
            m_reopen.stop();
            resendUnconfirmed();
        });
    }

    // exitAfterScenario needs a player even for an empty scenario, since its finished signal is
    // what leads to scenarioDone().
    if (!m_options.scenario.isEmpty() || m_options.exitAfterScenario) {
        m_scenario = new ScenarioPlayer(m_options.scenario, [this](const QString &hex) { send(hex); }, this);
        connect(m_scenario, &ScenarioPlayer::finished, this, &SimServer::scenarioDone);
    }
    if (m_options.trafficRate > 0) {
        auto generator = std::make_unique<TrafficGenerator>(m_options.trafficRate, m_options.seed, m_options.maxTalkSeconds);
        m_traffic = new TrafficPlayer(std::move(generator), [this](const QString &hex) { send(hex); }, this);
    }
    if (m_options.aliveIntervalMs > 0)
        m_alive.start(m_options.aliveIntervalMs);
    // A serial line has no connect event, so an open port counts as a console at once.
    if (m_serial)
        linkUp();
    return true;
}

// Gives the port actually bound, which matters when the options ask for port 0 and the system
// picks one. Returns 0 while there is no TCP server.
quint16 SimServer::tcpPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void SimServer::acceptClient()
{
    // If several connections are waiting, each replaces the one before and the last stays.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            // Cut off first, so that nothing the old socket emits during abort() reaches this
            // object.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        m_socketBuffer.clear();
        connect(socket, &QTcpSocket::readyRead, this, &SimServer::readSocket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // m_client must already be the new socket, because the resend writes to it. Going before
        // linkUp() puts old records ahead of what the players send once started.
        resendUnconfirmed();
        linkUp();
    }
}

void SimServer::linkUp()
{
    // The scenario and the traffic start with the first console.
    if (m_scenario && !m_scenarioStarted) {
        // Keeps a reconnecting console from starting the scenario over.
        m_scenarioStarted = true;
        m_scenario->start();
    }
    if (m_traffic)
        m_traffic->start();
}

void SimServer::readSocket()
{
    if (m_client)
        takeBytes(m_socketBuffer, m_client->readAll());
}

void SimServer::readSerial()
{
    takeBytes(m_serialBuffer, m_serial->readAll());
}

// The buffer keeps an unfinished command between reads: EE 67 in one read and EB in the next give
// the single command EE67EB. The end byte is part of the text passed on. Each link has its own
// buffer, so their bytes do not mix.
void SimServer::takeBytes(QByteArray &buffer, const QByteArray &bytes)
{
    // Commands end at the byte EB, wherever it stands.
    for (char byte : bytes) {
        buffer.append(byte);
        if (quint8(byte) == 0xEB) {
            const QString hex = toHex(buffer);
            buffer.clear();
            handleCommand(hex);
        }
    }
}

void SimServer::handleCommand(const QString &hex)
{
    if (m_log.isOpen()) {
        m_log.write(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toLatin1()
                    + hex.toLatin1() + '\n');
        m_log.flush();
    }
    emit commandReceived(hex);
    // The scenario sees the command before any reply to it goes out.
    if (m_scenario)
        m_scenario->commandReceived(hex);

    if (hex.startsWith(QLatin1String("EE67")))
        confirmRecords();
    // Only EE23 commands change the state and get an answer; EE67 ends here without an
    // acknowledgement.
    if (!hex.startsWith(QLatin1String("EE23")))
        return;
    QStringList replies = m_state.apply(hex);
    // Clearing the exchange's records drops those not yet confirmed too.
    if (hex.startsWith(QLatin1String("EE230B86AA")))
        m_unconfirmed.clear();
    if (ExchangeState::isParameterFetch(hex))
        replies += report::all(m_state);
    // noAck and noAckFor hold back just the acknowledgement. The command has been applied by now,
    // and its other replies are still sent.
    const bool unanswered = std::any_of(m_options.noAckFor.cbegin(), m_options.noAckFor.cend(),
                                        [&hex](const QString &prefix) { return hex.startsWith(prefix); });
    if (!m_options.noAck && !unanswered)
        replies.prepend(msg::ack());
    // Sent as one block with the acknowledgement in front, so the whole answer takes one number in
    // m_sent.
    const QString all = replies.join(QString());
    if (all.isEmpty())
        return;
    if (m_options.ackDelayMs > 0)
        QTimer::singleShot(m_options.ackDelayMs, this, [this, all] { send(all); });
    else
        send(all);
}

// The bookkeeping runs even with no link open. A record sent while the console is away is kept and
// goes out on the next connection.
void SimServer::send(const QString &hex)
{
    ++m_sent;
    m_state.keepRecord(hex);
    if (hex.startsWith(QLatin1String("EA62")) || hex.startsWith(QLatin1String("EA69"))) {
        // The exchange's record memory is bounded: the oldest goes first.
        if (m_unconfirmed.size() >= kKeptRecords)
            m_unconfirmed.removeFirst();
        m_unconfirmed.append({ hex, m_sent });
    } else if (hex == msg::poll() && linked()) {
        // Holds the number of the last message before the poll. With records 1 and 2, an alive
        // message 3 and the poll as 4, the entry is 3; a record sent as 5 is not covered by the
        // reply. Without a link no reply can come, so the poll is not noted.
        m_polls.append(m_sent - 1);
    }
    write(fromHex(hex));
}

bool SimServer::linked() const
{
    // The state is checked as well as the pointer, since a dropped socket lives on until its
    // deferred deletion.
    return (m_client && m_client->state() == QAbstractSocket::ConnectedState) || (m_serial && m_serial->isOpen());
}

void SimServer::write(const QByteArray &bytes)
{
    if (m_client && m_client->state() == QAbstractSocket::ConnectedState)
        m_client->write(bytes);
    if (m_serial && m_serial->isOpen())
        m_serial->write(bytes);
}

QStringList SimServer::unconfirmedRecords() const
{
    QStringList out;
    for (const SentRecord &r : m_unconfirmed)
        out << r.message;
    return out;
}

void SimServer::confirmRecords()
{
    // A reply without a poll of this connection waiting (an old poll's
    // reply, or one the console sent on its own) confirms nothing.
    if (m_polls.isEmpty())
        return;
    // Replies are matched to polls in order, oldest first. The records stand in rising serial
    // order, so the loop can stop at the first one above upTo.
    const quint64 upTo = m_polls.takeFirst();
    while (!m_unconfirmed.isEmpty() && m_unconfirmed.first().serial <= upTo)
        m_unconfirmed.removeFirst();
}

void SimServer::resendUnconfirmed()
{
    // Replies to the polls of the old connection will never come.
    m_polls.clear();
    if (m_unconfirmed.isEmpty())
        return;
    QByteArray bytes;
    for (SentRecord &r : m_unconfirmed) {
        // New numbers keep the order and place the records before the next poll: with m_sent at 9,
        // two records become 10 and 11, and a poll sent as 12 confirms both. They go through
        // write(), as send() would add them to the list a second time.
        r.serial = ++m_sent;
        bytes += fromHex(r.message);
    }
    write(bytes);
    emit recordsResent(int(m_unconfirmed.size()));
}

void SimServer::scenarioDone(bool ok)
{
    if (!ok)
        qWarning("pbxsim: a waitfor step timed out");
    if (!m_options.exitAfterScenario)
        return;
    // The console gets exitGraceMs to finish its exchange. m_client is looked up when the timer
    // fires, because the socket may have gone or been replaced by then.
    QTimer::singleShot(m_options.exitGraceMs, this, [this, ok] {
        if (m_client) {
            m_client->flush();
            m_client->disconnectFromHost();
        }
        if (m_serial) {
            m_serial->flush();
            m_serial->close();
        }
        // Exit code 3 tells that a waitfor step timed out.
        emit finished(ok ? 0 : 3);
    });
}

} // namespace pbx::sim
