/*
 * Drives the IVR tab through its buttons, with a fake player, a temporary database and timers
 * ticked by hand, so nothing waits on hardware or real time. A click ends as a call in the fake
 * card's log, as a command in the sent list or as a message to the operator; the tests compare
 * those records with labels and button states. World builds the whole set in dependency order, and
 * a test makes its own set where the card must fail before the tab exists.
 */
#include "core/ui/frmprograss.h"
#include "link/dispatcher.h"
#include "programming/ackwait.h"
#include "programming/ivroperations.h"
#include "programming/ui/ivrtab.h"
#include "programming/voiceplayer.h"

#include "db/tempdb.h"
#include "manualticks.h"
#include "programmingfixture.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

using namespace pbx;

// Stands in for the sound card: records what the tab asks of the player.
class FakeSoundCard : public VoicePlayer {
public:
    QString initError() const override { return error; }
    bool hasAudioOutput() const override { return output; }
    bool open(const QString& file) override
    {
        // Logged before the outcome is known, so a refused file counts as a call too.
        calls << QStringLiteral("open ") + file;
        // A refused file empties this, so a path here means that the last open succeeded.
        loaded = openable ? file : QString();
        return openable;
    }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void stop() override { calls << QStringLiteral("stop"); }

    // The defaults describe a working device: no error, output present, files open. A test changes
    // the one answer it is about.
    QString error;
    bool output = true;
    bool openable = true;
    QString loaded;
    QStringList calls;
};

class TestServiceTabs : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the tab goes before the recording, the
    // operations, the map and the card it was built on. Keep it declared after them.
    struct World {
        World()
        {
            ack = std::make_unique<AckWait>(dispatcher, nullptr, std::make_unique<ManualTicks>());
            ivr = std::make_unique<IvrOperations>(
                t.db(), *ack, [this](const QString& hex) { sent << hex; },
                [](const QString&) { return true; }, nullptr);
            auto ticks = std::make_unique<ManualTicks>();
            // Taken before the move below empties the unique_ptr. The recording then owns the
            // ticks, so this pointer must not outlive it.
            timer = ticks.get();
            recording = std::make_unique<PromptRecording>(
                [this](const QString& hex) { sent << hex; }, [this] { card.play(); }, std::move(ticks));
            tab = std::make_unique<IvrTab>(&map, *ivr, card, *recording);
        }
        // findChild gives null for an unknown name and callers dereference the result at once, so
        // the names must match the tab's object names.
        QPushButton* button(const char* name) { return tab->findChild<QPushButton*>(QLatin1String(name)); }
        TempDb t;
        Operator op;
        Dispatcher dispatcher;
        FakeSoundCard card;
        QStandardItemModel map;
        ManualTicks* timer = nullptr;
        std::unique_ptr<AckWait> ack;
        std::unique_ptr<IvrOperations> ivr;
        std::unique_ptr<PromptRecording> recording;
        std::unique_ptr<IvrTab> tab;
        QStringList sent;
    };

private slots:
    void playerButtons()
    {
        World w;
        // The lambda captures this by reference: assigning a new path, or clearing it, changes
        // what the next click on the file button gets.
        QString next = QStringLiteral("/prompts/welcome.mp3");
        w.tab->askFile = [&] { return next; };
        w.button("btnMp31")->click();
        QCOMPARE(w.button("btnMp31")->text(), QStringLiteral("welcome.mp3"));
        // Cancelling the dialog keeps the loaded prompt.
        next.clear();
        w.button("btnMp31")->click();
        QCOMPARE(w.button("btnMp31")->text(), QStringLiteral("welcome.mp3"));
        QCOMPARE(w.card.loaded, QStringLiteral("/prompts/welcome.mp3"));
        w.button("btnPlay")->click();
        w.button("btnPause")->click();
        w.button("btnPlay")->click();
        w.button("btnStop")->click();
        // Two clicks chose a file but only one open is listed: the cancelled click never reached
        // the card.
        QCOMPARE(
            w.card.calls, (QStringList { "open /prompts/welcome.mp3", "play", "pause", "play", "stop" }));
        // A file the card cannot open.
        w.card.openable = false;
        next = QStringLiteral("/prompts/broken.wav");
        w.button("btnMp31")->click();
        QCOMPARE(w.button("btnMp31")->text(), QStringLiteral("打开失败"));
        // ... or one that fails while loading.
        w.card.openable = true;
        w.button("btnMp31")->click();
        QCOMPARE(w.button("btnMp31")->text(), QStringLiteral("broken.wav"));
        // Here open() has already returned true and the label shows the name, so only this signal
        // can still turn it into the failure text.
        emit w.card.openFailed();
        QCOMPARE(w.button("btnMp31")->text(), QStringLiteral("打开失败"));
    }

    void deviceErrorOnTheLabel()
    {
        // Built by hand because World creates its tab in the constructor, which leaves no moment
        // to set the card's error first.
        TempDb t;
        Dispatcher dispatcher;
        AckWait ack(dispatcher, nullptr, std::make_unique<ManualTicks>());
        IvrOperations ops(
            t.db(), ack, [](const QString&) {}, [](const QString&) { return true; }, nullptr);
        PromptRecording recording([](const QString&) {}, [] {}, std::make_unique<ManualTicks>());
        FakeSoundCard card;
        card.error = MediaVoicePlayer::NoDeviceText;
        QStandardItemModel map;
        IvrTab tab(&map, ops, card, recording);
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("RzLabel46"))->text(),
            QStringLiteral("初始化音频设备错误"));
        // "播放" with no sound output says so instead of doing nothing.
        card.output = false;
        Operator msgs;
        // The output was switched off after the tab was built, so the click itself has to ask the
        // card for its present state.
        tab.findChild<QPushButton*>(QStringLiteral("btnPlay"))->click();
        QCOMPARE(msgs.shown, QStringList { QStringLiteral("warning:没有可用的音频输出设备") });
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("RzLabel46"))->text(), QStringLiteral("没有可用的音频输出设备"));
        QVERIFY(!card.calls.contains(QStringLiteral("play")));
    }

    // While a prompt records the record buttons rest, and the progress window
    // closes with the 30th count.
    void recordingWindow()
    {
        World w;
        w.button("btnRecord1")->click();
        // The command goes out on the click itself, before the first tick.
        QCOMPARE(w.sent, QStringList { "EE230B12100CEB" });
        for (const char* name : { "btnRecord1", "btnRecord2", "btnRecord3" })
            QVERIFY(!w.button(name)->isEnabled());
        auto* progress = w.tab->findChild<TfrmPrograss*>(); // not a child: looked up by name
        QVERIFY(!progress);
        TfrmPrograss* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("frmPrograssRecording"))
                window = qobject_cast<TfrmPrograss*>(top);
        QVERIFY(window);
        QCOMPARE(window->total(), 30);
        QCOMPARE(window->windowTitle(), QStringLiteral("进度指示"));
        for (int i = 0; i < 10; ++i)
            w.timer->tick();
        // One tick moves the bar by one: ten ticks, position 10 of 30.
        QCOMPARE(window->position(), 10);
        while (w.timer->tick()) { }
        // topLevelWidgets() lists hidden windows too, so merely hiding the progress window would
        // fail here.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(top->objectName() != QLatin1String("frmPrograssRecording"));
        for (const char* name : { "btnRecord1", "btnRecord2", "btnRecord3" })
            QVERIFY(w.button(name)->isEnabled());
        // The 30 counts ask the card to play 29 times: one of them passes without a play.
        QCOMPARE(w.card.calls.count(QStringLiteral("play")), 29);
    }
};

// Widgets need a full QApplication, which this main creates; the guiless variant would not do.
QTEST_MAIN(TestServiceTabs)
#include "test_servicetabs.moc"
