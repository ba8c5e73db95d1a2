// pbxsim: a simulated telephone exchange for the console's tests and demos.

#include "scenario.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace pbx::sim;

namespace {

// Prints the reason to stderr and hands back exit code 2, so that main can report and leave in one
// return statement.
int fail(const QString &why)
{
    fprintf(stderr, "pbxsim: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pbxsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated telephone exchange"));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0 picks a free one)."), QStringLiteral("N"));
    const QCommandLineOption serialOpt(QStringLiteral("serial"), QStringLiteral("Serial device to serve at 1200 baud 8N1."), QStringLiteral("PATH"));
    const QCommandLineOption aliveOpt(QStringLiteral("alive-interval"), QStringLiteral("EA5F/EA60 interval in ms, 0 off (default 5000)."), QStringLiteral("MS"), QStringLiteral("5000"));
    const QCommandLineOption ackDelayOpt(QStringLiteral("ack-delay"), QStringLiteral("Delay of the EA23 answer in ms."), QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption noAckOpt(QStringLiteral("no-ack"), QStringLiteral("Never answer with EA23."));
    const QCommandLineOption noAckForOpt(QStringLiteral("no-ack-for"), QStringLiteral("Leave commands starting with HEX unanswered (repeatable)."), QStringLiteral("HEX"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Log every received command to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Play the scenario FILE."), QStringLiteral("FILE"));
    const QCommandLineOption exitOpt(QStringLiteral("exit-after-scenario"), QStringLiteral("Close and exit after the scenario."));
    const QCommandLineOption trafficOpt(QStringLiteral("traffic"), QStringLiteral("Random calls per minute."), QStringLiteral("RATE"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed of the random traffic (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption maxTalkOpt(QStringLiteral("max-talk"), QStringLiteral("Longest generated call in seconds (default 120)."), QStringLiteral("S"), QStringLiteral("120"));
    parser.addOptions({portOpt, serialOpt, aliveOpt, ackDelayOpt, noAckOpt, noAckForOpt, logOpt, scenarioOpt, exitOpt, trafficOpt, seedOpt, maxTalkOpt});
    // process() ends the program by itself on --help or an unknown option. The code below
    // therefore sees only known options, but their values are still unchecked text.
    parser.process(app);

    SimOptions options;
    bool ok = true;
    // Reads an option as an integer within low..high. A value that does not parse or lies outside
    // the range clears the captured ok and is still returned, so parsing goes on to the next
    // option.
    const auto number = [&](const QCommandLineOption &opt, int low, int high) {
        bool good = false;
        const int value = parser.value(opt).toInt(&good);
        if (!good || value < low || value > high)
            ok = false;
        return value;
    };
    // Without --serial the path is empty, which the next statement takes as no device asked for:
    // --serial alone turns TCP off, --serial with --port serves both, and neither option leaves
    // TCP on.
    options.serialPath = parser.value(serialOpt);
    // TCP serves unless only a serial device was asked for.
    options.tcp = parser.isSet(portOpt) || options.serialPath.isEmpty();
    // The limits are those of quint16, so a value that passes them survives the cast unchanged.
    if (parser.isSet(portOpt))
        options.port = quint16(number(portOpt, 0, 65535));
    options.aliveIntervalMs = number(aliveOpt, 0, 3600000);
    options.ackDelayMs = number(ackDelayOpt, 0, 3600000);
    options.noAck = parser.isSet(noAckOpt);
    for (const QString &prefix : parser.values(noAckForOpt)) {
        // Brings the prefix into the form of the message text, upper case without spaces: "ee 23"
        // becomes "EE23".
        const QString hex = prefix.toUpper().remove(QLatin1Char(' '));
        // An empty prefix is refused too, because every text starts with the empty string.
        if (hex.isEmpty() || hex.contains(QRegularExpression(QStringLiteral("[^0-9A-F]"))))
            return fail(QStringLiteral("--no-ack-for needs hex digits"));
        options.noAckFor << hex;
    }
    options.logPath = parser.value(logOpt);
    options.exitAfterScenario = parser.isSet(exitOpt);
    // The seed is stored as quint32 but parsed as an int, so values above INT_MAX cannot be given.
    options.seed = quint32(number(seedOpt, 0, INT_MAX));
    options.maxTalkSeconds = number(maxTalkOpt, 3, 86400);
    if (parser.isSet(trafficOpt))
        options.trafficRate = parser.value(trafficOpt).toDouble(&ok);
    if (!ok || options.trafficRate < 0)
        return fail(QStringLiteral("bad number in the options; see --help"));

    // The scenario is parsed before the server is created, so an unreadable file or a syntax error
    // ends the program without a server ever starting.
    if (parser.isSet(scenarioOpt)) {
        QFile file(parser.value(scenarioOpt));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        QString error;
        options.scenario = parseScenario(QString::fromUtf8(file.readAll()), &error);
        // The error text, not the returned list, tells whether parsing failed.
        if (!error.isEmpty())
            return fail(file.fileName() + QStringLiteral(": ") + error);
    }

    // Declared after app and so destroyed before it, while the application object still exists.
    SimServer server(options);
    QString error;
    if (!server.start(&error))
        return fail(error);
    // Printed only after start(), because with port 0 the real number is not known earlier.
    // Qt::endl also flushes, so a program reading the output through a pipe gets the line at once.
    if (options.tcp) {
        QTextStream out(stdout);
        out << "listening on " << server.tcpPort() << Qt::endl;
    }
    QObject::connect(&server, &SimServer::recordsResent, [](int count) {
        fprintf(stdout, "resent %d call records\n", count);
        // Output to a pipe is normally block-buffered; without the flush the line could stay
        // unseen until the program exits.
        fflush(stdout);
    });
    // The code carried by finished becomes the exit code of the process, since exit() makes exec()
    // return it.
    QObject::connect(&server, &SimServer::finished, &app, [](int code) { QCoreApplication::exit(code); });
    return app.exec();
}
