#include "core/ui/centre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace pbx {

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

namespace {
class FixSizeOnShow : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show event comes before the window is mapped: the size fixed
        // now is what the window manager sees from the start.
        if (event->type() == QEvent::Show) {
            auto *w = static_cast<QWidget *>(watched);
            if (QLayout *layout = w->layout()) {
                layout->setSizeConstraint(QLayout::SetFixedSize);
                layout->activate();
            } else {
                w->setFixedSize(w->size().expandedTo(w->sizeHint()));
            }
        }
        return false;
    }
};
} // namespace

void fixSizeOnShow(QWidget *dialog)
{
    dialog->installEventFilter(new FixSizeOnShow(dialog));
}

} // namespace pbx
