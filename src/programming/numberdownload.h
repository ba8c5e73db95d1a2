#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace pbx {

class PbxLink;

// One row of the extension grid as the download reads it.
struct PortNumber {
    int port = 0; // the row's part
    QString number; // the row's usernumber
};

// The number-assignment commands of "下传现时分机号码", one per row in the
// grid's order, each for its row's own port (part), whatever position the row
// has. A row whose port is not 1..256 or whose number the exchange cannot
// take (not 2 to 4 digits: a cleared port reads 0) gets an empty entry: it
// counts for the progress but nothing is sent for it.
QStringList numberDownloadCommands(const QList<PortNumber>& rows);

// Sends the download one command at a time. The next command is handed to
// the link only when the previous one is out on the line (on the serial link
// after its drain wait), so the window stays usable, the progress is real and
// cancel() stops what has not been sent yet. Without a link, or while the
// link is down, the next command follows on the next turn of the event loop.
class NumberDownload : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<void(const QString& hex)>;
    static const QString NoteText; // "正在发送分机号码,共256门" + the row

    NumberDownload(QStringList commands, Sender send, PbxLink* link, QObject* parent = nullptr);

    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    int total() const { return int(m_commands.size()); }
    int done() const { return m_next; }
    // The link went down before every row was sent: the download stopped
    // there (done() rows went out), nothing was held for later.
    bool interrupted() const { return m_interrupted; }
    // Told to the operator when the download stopped that way.
    static QString interruptedText(int sent);

signals:
    // Row `done` (from 1) has been sent.
    void progressed(int done, int total);
    void finished(bool cancelled);

private:
    void sendNext();
    void onWritten(const QByteArray& bytes);
    void scheduleNext();
    void interrupt();

    QStringList m_commands;
    Sender m_send;
    QPointer<PbxLink> m_link;
    QByteArray m_waitingFor;
    int m_next = 0;
    bool m_running = false;
    bool m_interrupted = false;
};

} // namespace pbx
