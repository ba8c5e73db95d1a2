#include "programming/numberdownload.h"

#include "link/hexcodec.h"
#include "link/pbxlink.h"
#include "programming/commands.h"

#include <QTimer>

namespace pbx {

const QString NumberDownload::NoteText = QStringLiteral("正在发送分机号码,共256门");

QStringList numberDownloadCommands(const QList<PortNumber>& rows)
{
    QStringList out;
    for (const PortNumber& row : rows) {
        const QString number = row.number.trimmed();
        // A port without a number (0) goes out as the digit-coded "A", so the
        // exchange clears it too and stays in line with the console.
        if (number == QLatin1String("0") && row.port >= 1 && row.port <= 256) {
            const QString port = digitCoded(QStringLiteral("%1").arg(row.port, 3, 10, QLatin1Char('0')));
            out << setParameterCommand(QLatin1Char('5') + port.left(1), port.mid(1) + QLatin1Char('A'));
            continue;
        }
        out << numberCommand(row.port, number);
    }
    return out;
}

NumberDownload::NumberDownload(QStringList commands, Sender send, PbxLink* link, QObject* parent)
    : QObject(parent)
    , m_commands(std::move(commands))
    , m_send(std::move(send))
    , m_link(link)
{
    if (m_link) {
        connect(m_link, &PbxLink::commandWritten, this, &NumberDownload::onWritten);
        // A line that drops takes the queued command with it: the download
        // stops there and the operator is told how far it got; the rest is
        // not held for the reconnect.
        connect(m_link, &PbxLink::stateChanged, this, [this](LinkState state) {
            if (state != LinkState::Connected && m_running)
                interrupt();
        });
    }
}

QString NumberDownload::interruptedText(int sent)
{
    return QStringLiteral("通讯中断,分机号码下载没有完成(已发送%1门)").arg(sent);
}

void NumberDownload::start()
{
    if (m_running)
        return;
    m_running = true;
    m_interrupted = false;
    m_next = 0;
    scheduleNext();
}

void NumberDownload::interrupt()
{
    m_running = false;
    m_interrupted = true;
    // The command that was being written did not surely go out.
    if (!m_waitingFor.isEmpty())
        --m_next;
    m_waitingFor.clear();
    emit finished(true);
}

void NumberDownload::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    m_waitingFor.clear();
    emit finished(true);
}

void NumberDownload::scheduleNext()
{
    QTimer::singleShot(0, this, &NumberDownload::sendNext);
}

void NumberDownload::sendNext()
{
    if (!m_running || !m_waitingFor.isEmpty())
        return;
    if (m_next >= m_commands.size()) {
        m_running = false;
        emit finished(false);
        return;
    }
    if (m_link && !m_link->isReady()) {
        interrupt();
        return;
    }
    const QString command = m_commands.at(m_next++);
    if (!command.isEmpty() && m_link)
        m_waitingFor = HexCodec::commandBytes(command).value_or(QByteArray());
    if (!command.isEmpty())
        m_send(command);
    emit progressed(m_next, total());
    if (m_waitingFor.isEmpty())
        scheduleNext();
}

void NumberDownload::onWritten(const QByteArray& bytes)
{
    if (m_waitingFor.isEmpty() || bytes != m_waitingFor)
        return;
    m_waitingFor.clear();
    scheduleNext();
}

} // namespace pbx
