#pragma once

#include "exchangestate.h"
#include "scenario.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QSerialPort;
class QTcpServer;
class QTcpSocket;

namespace pbx::sim {

class ScenarioPlayer;
class TrafficPlayer;

struct SimOptions
{
    bool tcp = true;
    quint16 port = 2000;
    QString serialPath;
    int aliveIntervalMs = 5000; // 0: no EA5F/EA60
    int ackDelayMs = 0;
    bool noAck = false;
    QStringList noAckFor; // commands starting with one of these go unanswered
    QString logPath;
    QList<ScenarioStep> scenario;
    bool exitAfterScenario = false;
    int exitGraceMs = 300;
    double trafficRate = 0; // calls per minute
    quint32 seed = 1;
    int maxTalkSeconds = 120;
};

// The simulated exchange: serves one console over TCP on 127.0.0.1 and/or a
// serial device, answers its commands, reports its parameters and plays the
// scenario and the generated traffic.
class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(SimOptions options, QObject *parent = nullptr);
    ~SimServer() override;

    bool start(QString *error);
    quint16 tcpPort() const;
    ExchangeState &state() { return m_state; }

    // Writes a message (hex text) to every open link.
    void send(const QString &hex);

    // Call records (EA62, EA69) sent and not yet confirmed by the console, in
    // the order sent. The console's reply EE67 to a poll EA60 confirms every
    // record sent before that poll; on a new connection the rest go again.
    QStringList unconfirmedRecords() const;

signals:
    void commandReceived(const QString &hex);
    // The scenario ended and --exit-after-scenario asked to stop.
    void finished(int exitCode);
    // A new connection: count unconfirmed records were sent again.
    void recordsResent(int count);

private:
    void acceptClient();
    void readSocket();
    void readSerial();
    void takeBytes(QByteArray &buffer, const QByteArray &bytes);
    void handleCommand(const QString &hex);
    void linkUp();
    bool linked() const;
    void write(const QByteArray &bytes);
    void resendUnconfirmed();
    void confirmRecords();
    void scenarioDone(bool ok);

    SimOptions m_options;
    ExchangeState m_state;
    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    QSerialPort *m_serial = nullptr;
    QByteArray m_socketBuffer;
    QByteArray m_serialBuffer;
    QFile m_log;
    QTimer m_alive;
    QTimer m_reopen;
    ScenarioPlayer *m_scenario = nullptr;
    bool m_scenarioStarted = false;
    TrafficPlayer *m_traffic = nullptr;

    struct SentRecord
    {
        QString message;
        quint64 serial; // the number of messages sent up to and with it
    };
    QList<SentRecord> m_unconfirmed;
    quint64 m_sent = 0;
    // For every poll of this connection still awaiting its reply, oldest
    // first: the serial of the last message sent before it.
    QList<quint64> m_polls;
};

} // namespace pbx::sim
