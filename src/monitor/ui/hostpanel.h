#pragma once

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

namespace pbx {

// The main window's host panel pnl1: windows placed here lose their frame
// and fill the panel, the newest in front. A window that closes itself (its
// "退出", close(), or a dialog's accept/reject) leaves the panel and is
// destroyed; the panel then announces windowLeft() so the main window can
// bring its monitor back. Windows that are merely put behind, because the
// monitor was brought to the front, stay until the main window closes.
class HostPanel : public QStackedWidget
{
    Q_OBJECT
public:
    explicit HostPanel(QWidget *parent = nullptr);
    ~HostPanel() override;

    // Takes the window over (it becomes a child of the panel), puts it in
    // front and shows it. openToAll marks a window every operator may open,
    // so every operator may also leave it for the monitor. returnTo, a window
    // of the panel, comes back to the front when this one closes itself
    // (instead of the monitor), if it is still there.
    void embed(QWidget *window, bool openToAll = false, QWidget *returnTo = nullptr);

    // True when the window in front is one every operator may open.
    bool currentIsOpenToAll() const;

signals:
    // The window in front closed itself and was taken out of the panel.
    void windowLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_switching = false;
    // The window each window returns to when it closes itself.
    QHash<QWidget *, QPointer<QWidget>> m_returnTo;
};

} // namespace pbx
