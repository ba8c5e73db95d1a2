#pragma once

#include "programming/ackwait.h"
#include "programming/extensionsetters.h"
#include "programming/parameterqueries.h"

#include <QWidget>

#include <memory>

class QTabWidget;

namespace pbx {

class CommunicationsTab;
class Console;
class ExtensionParameterTab;
class GeneralTab;
class IvrTab;
class ParameterTab;
class PrefixTab;
class TimeSettingsTab;
class TrunkParameterTab;
class IvrOperations;
class PrefixOperations;
class PromptRecording;
class VoicePlayer;

// The parameter window "参数设置": a frame of seven tabs, each a class of its
// own, over the seven queries, with the acknowledgement wait its setters
// share. It lives in the main window's host panel; leaving it ("返回" or
// closing) hides it and emits left(), and the main window shows the monitor
// again.
class TfrmParameterSet : public QWidget {
    Q_OBJECT
public:
    explicit TfrmParameterSet(Console& console, QWidget* parent = nullptr);
    ~TfrmParameterSet() override;

    QTabWidget* pages() const { return m_pages; }
    ParameterQueries& queries() { return m_queries; }
    AckWait& ackWait() { return *m_ack; }
    ExtensionSetters& extensionSetters() { return *m_setters; }
    ExtensionParameterTab* extensionTab() const { return m_extensionTab; }
    PromptRecording& promptRecording() { return *m_recording; }

    // qry1 again (after a batch setting).
    void reloadExtensions();
    // The batch window of the 分机参数 tab, modal.
    void openBatchWindow();

signals:
    void left();

public slots:
    // "返回": hides the window and hands the view back.
    void leave();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void formShow();
    void pageChanged(int index);

    Console& m_console;
    ParameterQueries m_queries;
    std::unique_ptr<AckWait> m_ack;
    std::unique_ptr<ExtensionSetters> m_setters;
    std::unique_ptr<PrefixOperations> m_prefixOps;
    std::unique_ptr<IvrOperations> m_ivrOps;
    std::unique_ptr<VoicePlayer> m_player;
    std::unique_ptr<PromptRecording> m_recording;
    QTabWidget* m_pages = nullptr;
    ExtensionParameterTab* m_extensionTab = nullptr;
    TimeSettingsTab* m_timeTab = nullptr;
    PrefixTab* m_prefixTab = nullptr;
    QList<ParameterTab*> m_tabs;
    bool m_shown = false;
    bool m_leaving = false;
};

} // namespace pbx
