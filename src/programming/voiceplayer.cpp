/*
 * Plays one local file at a time through QMediaPlayer. m_open is the shared state: open() sets it,
 * a load error clears it, and play, pause and stop do nothing while it is false.
 */
#include "programming/voiceplayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace pbx {

const QString MediaVoicePlayer::WrongLibraryText = QStringLiteral("文件版本不合适!");
const QString MediaVoicePlayer::NoDeviceText = QStringLiteral("初始化音频设备错误");
const QString MediaVoicePlayer::NoOutputText = QStringLiteral("没有可用的音频输出设备");

MediaVoicePlayer::MediaVoicePlayer(QObject* parent)
    : VoicePlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    // Checked once, at construction; hasAudioOutput() asks again at each call.
    if (!m_player->isAvailable())
        m_initError = WrongLibraryText;
    else if (QMediaDevices::audioOutputs().isEmpty())
        m_initError = NoDeviceText;
    // A bad file can raise both this signal and InvalidMedia below. The first to arrive clears
    // m_open, so openFailed() is emitted once.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError && m_open) {
            m_open = false;
            emit openFailed();
        }
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia && m_open) {
            m_open = false;
            emit openFailed();
        }
    });
}

MediaVoicePlayer::~MediaVoicePlayer()
{
    m_player->stop();
}

bool MediaVoicePlayer::hasAudioOutput() const
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool MediaVoicePlayer::open(const QString& file)
{
    m_open = false;
    m_player->stop();
    // Lets go of the old file. m_open is already false, so nothing raised here counts as a failed
    // open.
    m_player->setSource(QUrl());
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable())
        return false;
    // Set before setSource, because the handlers ignore errors while it is false. An error raised
    // during the call clears it again, and open() then returns false.
    m_open = true;
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    return m_open;
}

void MediaVoicePlayer::play()
{
    if (m_open)
        m_player->play();
}

void MediaVoicePlayer::pause()
{
    if (m_open)
        m_player->pause();
}

void MediaVoicePlayer::stop()
{
    if (m_open)
        m_player->stop();
}

} // namespace pbx
