#pragma once

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;

namespace pbx {

// The voice prompt player of the IVR tab: one stream at a time, played on the
// workstation's sound output, which is cabled to the exchange's voice port.
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Empty when the player can work; otherwise the text for the player label:
    // "文件版本不合适!" without a usable media library, "初始化音频设备错误"
    // without an audio output device.
    virtual QString initError() const = 0;
    // Whether the workstation has a sound output to play on now (outputs
    // come and go: a USB headset, a sound server that stopped).
    virtual bool hasAudioOutput() const { return true; }
    // Drops the current stream and opens the file (MP3 or WAV). False when it
    // cannot be opened; a file that turns out unreadable while loading is
    // reported by openFailed().
    virtual bool open(const QString& file) = 0;
    // Plays from where the stream stands (a paused stream resumes).
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

signals:
    void openFailed();
};

// The player on QtMultimedia: a QMediaPlayer with a QAudioOutput on the
// default output device.
class MediaVoicePlayer : public VoicePlayer {
    Q_OBJECT
public:
    explicit MediaVoicePlayer(QObject* parent = nullptr);
    ~MediaVoicePlayer() override;

    QString initError() const override { return m_initError; }
    bool hasAudioOutput() const override;
    bool open(const QString& file) override;
    void play() override;
    void pause() override;
    void stop() override;

    QMediaPlayer* mediaPlayer() const { return m_player; }

    static const QString WrongLibraryText;
    static const QString NoDeviceText;
    // What "播放" says when there is no output to play on.
    static const QString NoOutputText;

private:
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_initError;
    bool m_open = false;
};

} // namespace pbx
