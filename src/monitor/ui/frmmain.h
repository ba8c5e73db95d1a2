#pragma once

#include "monitor/mainwindowlinks.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;

namespace pbx {

class ActivityPanel;
class CallerLogPanel;
class CurrentRecordsPanel;
class HostPanel;
class LinkLamp;
class StatusGrid;

// How the main window gets the windows of the other subsystems; the program
// sets them. A toolbar button whose factory is empty stays disabled.
struct MainWindowFactories {
    // Created on every press and placed inside the host panel, which they
    // fill; a factory may return null (nothing opens).
    std::function<QWidget *(QWidget *hostPanel)> parameterWindow, tariffWindow;
    std::function<QWidget *()> recordWindow;
    // The statistics window, placed in the host panel; not for the
    // restricted operator.
    std::function<QWidget *(QWidget *hostPanel)> statisticsWindow;
    // The customer window for a phone number (empty from the toolbar, the
    // notice's caller from a notice's link), placed in the host panel too.
    std::function<QWidget *(const QString &phone)> customerWindow;
    // Shown modally by the factory itself.
    std::function<void()> wakeUpWindow;
};

// The console's working surface for the whole run: the toolbar, the live
// board, the current call records and the caller log over the console core
// it is given, which must outlive the window. Closing it, however it is
// closed, shuts the link down.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(MainWindowLinks core, QWidget *parent = nullptr);
    ~TfrmMain() override;

    void setFactories(MainWindowFactories factories);

    QToolBar *toolbar() const { return m_toolbar; }
    // The toolbar button with this caption; null when there is none.
    QAction *toolbarAction(const QString &caption) const;

    StatusGrid *extensionGrid() const { return m_extensionGrid; }
    StatusGrid *trunkGrid() const { return m_trunkGrid; }
    ActivityPanel *activityPanel() const { return m_activityPanel; }
    LinkLamp *lamp() const { return m_lamp; }
    CurrentRecordsPanel *recordsPanel() const { return m_records; }
    CallerLogPanel *callerLogPanel() const { return m_callerLog; }
    HostPanel *hostPanel() const { return m_hostPanel; }
    // True while the monitor, not the host panel, is in front.
    bool isMonitorShown() const;

    // Places a window in the host panel, filling it, and brings the panel to
    // the front; when the window closes itself the monitor comes back.
    // openToAll: the restricted operator may open it too, and so may leave it
    // with "话务监控".
    // returnTo: a window of the panel (the statistics behind a bar's call
    // records) that comes back to the front when this one closes itself.
    void embedWindow(QWidget *window, bool openToAll = false, QWidget *returnTo = nullptr);

    // The question "退出" asks when leaving would cut something short:
    // empty when no call is in progress and no record waits to be stored.
    QString exitQuestion() const;

    // Where caller notices stack: the screen's work area above the strip
    // that holds the caller log's buttons and the windows' totals rows.
    QRect noticeArea() const;

public slots:
    void reloadCurrentRecords();
    void reloadCallerLog();
    // Brings the monitor back in front of the host panel.
    void showMonitorView();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolbar();
    void buildMonitor();
    void buildStatusBar();
    void buildTrayIcon();
    void startUp();
    void askParameterFetch();
    void updateClock();
    void updateButtons();

    bool refuseRestricted();
    void showMonitor();
    void openHostedWindow(const std::function<QWidget *(QWidget *)> &factory);
    void openRecordWindow();
    void openWakeUpWindow();
    void logIn();
    void openCustomerWindow();
    void openCustomerCard(const QString &phone);
    void exitProgram();
    void showNotice(const QString &text, int milliseconds, int kind, const QString &linkText,
                    const QString &callerNumber);
    QList<QSplitter *> splitters() const;
    void restoreLayout();
    void fitSplitters();
    void saveLayout();

    MainWindowLinks m_core;
    MainWindowFactories m_factories;
    QToolBar *m_toolbar = nullptr;
    LinkLamp *m_lamp = nullptr;
    QStackedWidget *m_work = nullptr;
    QWidget *m_monitor = nullptr;
    HostPanel *m_hostPanel = nullptr;
    QTabWidget *m_boardTabs = nullptr;
    StatusGrid *m_extensionGrid = nullptr;
    StatusGrid *m_trunkGrid = nullptr;
    ActivityPanel *m_activityPanel = nullptr;
    CurrentRecordsPanel *m_records = nullptr;
    CallerLogPanel *m_callerLog = nullptr;
    QLabel *m_linkField = nullptr;
    QLabel *m_waitingField = nullptr;
    QLabel *m_databaseField = nullptr;
    // Exchange records kept out of billing; a press lists them.
    QLabel *m_rejectedField = nullptr;
    void updateRejectedCount();
    QLabel *m_clock = nullptr;
    QTimer *m_clockTimer = nullptr;
    QTimer *m_parameterPrompt = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_started = false;
    // The dividers stand where the operator put them (now or in an earlier
    // run), not where the columns would want them.
    bool m_layoutChosen = false;
    bool m_asked = false; // "退出" asked already; the closing that follows does not ask again
};

} // namespace pbx
