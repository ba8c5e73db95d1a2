#pragma once

#include "programming/ackwait.h"
#include "programming/extensionsetters.h"
#include "programming/generaloperations.h"
#include "programming/parameterqueries.h"
#include "programming/parameterwindowlinks.h"
#include "programming/trunksetters.h"
#include "programming/timesettings.h"

#include <QWidget>

#include <memory>

class QTabWidget;

namespace pbx {

class CommunicationsTab;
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
    explicit TfrmParameterSet(ParameterWindowLinks core, QWidget* parent = nullptr);
    ~TfrmParameterSet() override;

    QTabWidget* pages() const { return m_pages; }
    ParameterQueries& queries() { return m_queries; }
    AckWait& ackWait() { return *m_ack; }
    ExtensionSetters& extensionSetters() { return *m_setters; }
    ExtensionParameterTab* extensionTab() const { return m_extensionTab; }
    TrunkSetters& trunkSetters() { return *m_trunkSetters; }
    TrunkParameterTab* trunkTab() const { return m_trunkTab; }
    TimeSchedule& timeSchedule() { return *m_timeSchedule; }
    GeneralOperations& generalOperations() { return *m_general; }
    GeneralTab* generalTab() const { return m_generalTab; }
    PromptRecording& promptRecording() { return *m_recording; }

    // qry1 again (after a batch setting).
    void reloadExtensions();
    // The batch window of the 分机参数 tab, modal.
    void openBatchWindow();
    // qry2 again (after a trunk batch setting).
    void reloadTrunks();
    // The batch window of the 外线参数 tab, modal.
    void openTrunkBatchWindow();

signals:
    void left();

public slots:
    // "返回": hides the window and hands the view back.
    void leave();
    // The monitoring view to the front; this window stays open behind it.
    void sendToBack();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void formShow();
    // Another desk on the same database server changed parameter tables:
    // their grids are read again.
    void otherDeskChanged(int what);
    // Reads query n again, keeping each grid's current cell and scroll place.
    void reopenKeepingPlace(int n);
    void pageChanged(int index);

    ParameterWindowLinks m_core;
    ParameterQueries m_queries;
    std::unique_ptr<AckWait> m_ack;
    std::unique_ptr<ExtensionSetters> m_setters;
    std::unique_ptr<TrunkSetters> m_trunkSetters;
    std::unique_ptr<TimeSchedule> m_timeSchedule;
    std::unique_ptr<GeneralOperations> m_general;
    GeneralTab* m_generalTab = nullptr;
    std::unique_ptr<PrefixOperations> m_prefixOps;
    std::unique_ptr<IvrOperations> m_ivrOps;
    std::unique_ptr<VoicePlayer> m_player;
    std::unique_ptr<PromptRecording> m_recording;
    QTabWidget* m_pages = nullptr;
    ExtensionParameterTab* m_extensionTab = nullptr;
    TrunkParameterTab* m_trunkTab = nullptr;
    TimeSettingsTab* m_timeTab = nullptr;
    PrefixTab* m_prefixTab = nullptr;
    QList<ParameterTab*> m_tabs;
    bool m_shown = false;
    bool m_leaving = false;
};

} // namespace pbx
