#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QSoundEffect;
class QTimer;
class QToolButton;

namespace pbx {

// The notice that fades in at the lower right corner of the screen when a
// call comes in: the caller's details and a link to the customer window. It
// never takes the focus, closes itself when its display time is up and
// destroys itself on closing; several can be open at once. Open notices
// stack upwards from the corner (then in a further column to the left), each
// in the lowest free place, so none hides another.
class THintForm : public QWidget
{
    Q_OBJECT
public:
    // kind 0 plays msg.wav, kinds 1 and 2 ring.wav (from the program folder).
    THintForm(QWidget *owner, const QString &message, int milliseconds, int kind, const QString &linkText);

    // Creates, places and shows one notice. onLink runs when the link label is
    // clicked, after the click has been handled. area is where notices stack,
    // its lower right corner first; by default the work area of the owner's
    // screen.
    static THintForm *showNotice(QWidget *owner, const QString &message, int milliseconds, int kind,
                                 const QString &linkText, std::function<void()> onLink = {},
                                 const QRect &area = QRect());

    // Where the notice of a place in the stack stands within area: place 0 in
    // the lower right corner, the next ones above it, a full column
    // continuing to its left.
    static QRect placeGeometry(const QRect &area, int place);
    // This notice's place in the stack.
    int place() const { return m_place; }

    void setLinkAction(std::function<void()> onLink) { m_onLink = std::move(onLink); }

    // What the labels show: the text itself, or its first 37 (link: 27) GBK
    // bytes and "..." when it is longer than 40 (link: 30) bytes.
    static QString messageShown(const QString &message);
    static QString linkShown(const QString &linkText);

    // The fade-in step, 5 of 255 per tick of the fade timer.
    int alpha() const { return m_alpha; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeStep();
    void placeInStack(const QRect &area);
    void playSound();

    QLabel *m_message = nullptr;
    QLabel *m_link = nullptr;
    QToolButton *m_close = nullptr;
    QTimer *m_alphaTimer = nullptr;
    QTimer *m_standTimer = nullptr;
    QSoundEffect *m_sound = nullptr;
    std::function<void()> m_onLink;
    int m_kind = 0;
    int m_alpha = 0;
    int m_place = -1;
    bool m_shownOnce = false;
};

} // namespace pbx
