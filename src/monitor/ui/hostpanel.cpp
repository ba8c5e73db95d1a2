#include "monitor/ui/hostpanel.h"

#include <QEvent>

namespace pbx {

namespace {
const char *const OpenToAll = "pbxOpenToAll";
}

HostPanel::HostPanel(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pnl1"));
}

HostPanel::~HostPanel()
{
    // The windows die with the panel; their hiding then is no leaving.
    for (int i = 0; i < count(); ++i)
        widget(i)->removeEventFilter(this);
}

void HostPanel::embed(QWidget *window, bool openToAll, QWidget *returnTo)
{
    if (!window)
        return;
    m_returnTo.insert(window, returnTo);
    // Borderless, whatever kind of window it was made as; the stacked layout
    // gives it the whole panel.
    window->setParent(this, Qt::Widget);
    window->setProperty(OpenToAll, openToAll);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    addWidget(window);
    // The window put behind is hidden while it is still the current one.
    m_switching = true;
    setCurrentWidget(window);
    m_switching = false;
    window->show();
    window->installEventFilter(this);
}

bool HostPanel::currentIsOpenToAll() const
{
    const QWidget *w = currentWidget();
    return w && w->property(OpenToAll).toBool();
}

bool HostPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window in front hiding itself (close, hide, a dialog's done)
    // is a leave, not the one the panel puts behind a new one.
    if (event->type() == QEvent::HideToParent && !m_switching && watched == currentWidget()) {
        auto *window = static_cast<QWidget *>(watched);
        const QPointer<QWidget> back = m_returnTo.take(window);
        window->removeEventFilter(this);
        removeWidget(window);
        window->deleteLater();
        if (back && indexOf(back) >= 0) {
            m_switching = true;
            setCurrentWidget(back);
            m_switching = false;
        } else {
            emit windowLeft();
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

} // namespace pbx
