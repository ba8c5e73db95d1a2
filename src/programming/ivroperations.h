#pragma once

#include "programming/unconfirmed.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace pbx {

class AckWait;
class Database;
class TickSource;

// The operations of the IVR语音导航 tab on the digit map (dhfj) and the
// navigation mode.
class IvrOperations {
public:
    using Sender = std::function<void(const QString& hex)>;
    static const QString NoSuchExtensionText;
    // The navigation mode shown on the tab while the exchange has not confirmed it.
    static const UnconfirmedValues::Key ModeKey;

    // hasNumber tells whether an extension number is in the extension number
    // list; reloadMap re-opens the digit map grid.
    IvrOperations(Database& db, AckWait& ack, Sender send, std::function<bool(const QString&)> hasNumber,
        std::function<void()> reloadMap);

    // A double-click on slot 1..8 of the row of menu digit 1..9: asks for the
    // extension (input box "导航分机"), checks it, sends, stores the slot.
    void setDigitExtension(int digit, int slot);
    // " 清除": every slot of the digit back to "0".
    void clearDigit(int digit);
    // "设定" beside the mode list; the text goes to [daohang] moshi.
    void setNavigationMode(const QString& modeText);
    // "恢复系统语音".
    void restorePrompts();

private:
    Database& m_db;
    AckWait& m_ack;
    Sender m_send;
    std::function<bool(const QString&)> m_hasNumber;
    std::function<void()> m_reloadMap;
};

// Recording a voice prompt into the exchange ("录入1".."录入3"): the record
// command goes out, and once a second the progress window advances and the
// loaded prompt plays (restart off, so it starts at the first tick and goes
// on); at the 30th count the timer stops and the progress window closes. The
// exchange decides how long it records; no acknowledgement is awaited.
class PromptRecording : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<void(const QString& hex)>;
    static constexpr int Steps = 30;

    // ticks: null for a one-second timer.
    PromptRecording(Sender send, std::function<void()> play, std::unique_ptr<TickSource> ticks = nullptr,
        QObject* parent = nullptr);
    ~PromptRecording() override;

    // Starts recording prompt 1..3; refused (false) while a recording runs.
    bool start(int prompt);
    bool isRunning() const;
    // The hidden tick label: 1 when started, up to 30.
    int count() const { return m_count; }
    void tick();

signals:
    // Open the progress window with `steps` parts.
    void started(int steps);
    void advanced();
    void finished();

private:
    Sender m_send;
    std::function<void()> m_play;
    std::unique_ptr<TickSource> m_ticks;
    int m_count = 0;
};

} // namespace pbx
