#include "programming/voiceplayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

// The real player on QtMultimedia with the shipped prompts: both formats
// decode. Playing needs an audio output device; on a machine without one
// (CI has no sound card) that part is skipped.
class TestVoicePlayer : public QObject
{
    Q_OBJECT
private:
    static QString prompt(const char *name)
    {
        return qEnvironmentVariable("PBX_SOURCE_DIR") + QStringLiteral("/resources/prompts/") + QLatin1String(name);
    }

private slots:
    void decodesShippedPrompts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << prompt("prompt1.wav");
        QTest::newRow("mp3") << prompt("prompt1.mp3");
    }
    void decodesShippedPrompts()
    {
        QFETCH(QString, file);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        MediaVoicePlayer player;
        if (player.initError() == MediaVoicePlayer::WrongLibraryText)
            QSKIP("no QtMultimedia backend on this machine");
        QSignalSpy failed(&player, &VoicePlayer::openFailed);
        QVERIFY(player.open(file));
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaPlayer()->mediaStatus() == QMediaPlayer::LoadedMedia
                                     || !failed.isEmpty(),
                                 20000);
        QVERIFY2(failed.isEmpty(), qPrintable(player.mediaPlayer()->errorString()));
        // The prompts are two seconds long. A loaded MP3 without a length
        // header may only know its length once played, so a length of 0 (not
        // yet known) passes; a known length must be right.
        const qint64 length = player.mediaPlayer()->duration();
        if (length > 0) {
            QVERIFY(length > 1500);
            QVERIFY(length < 2500);
        }

        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("no audio output device: decoding checked, playing skipped");
        QCOMPARE(player.initError(), QString());
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(player.mediaPlayer()->playbackState(), QMediaPlayer::PlayingState, 20000);
        player.pause();
        QCOMPARE(player.mediaPlayer()->playbackState(), QMediaPlayer::PausedState);
        player.play();
        QCOMPARE(player.mediaPlayer()->playbackState(), QMediaPlayer::PlayingState);
        player.stop();
        QCOMPARE(player.mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);
    }

    void unreadableFiles()
    {
        MediaVoicePlayer player;
        if (player.initError() == MediaVoicePlayer::WrongLibraryText)
            QSKIP("no QtMultimedia backend on this machine");
        QVERIFY(!player.open(QString()));
        QVERIFY(!player.open(QStringLiteral("/nonexistent/prompt.mp3")));
        player.play(); // nothing loaded: nothing happens
        QCOMPARE(player.mediaPlayer()->playbackState(), QMediaPlayer::StoppedState);

        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QSignalSpy failed(&player, &VoicePlayer::openFailed);
        QVERIFY(player.open(junk));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    }
};

QTEST_MAIN(TestVoicePlayer)
#include "test_voiceplayer.moc"
