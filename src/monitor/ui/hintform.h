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
// destroys itself on closing; several can be open at once.
class THintForm : public QWidget
{
    Q_OBJECT
public:
    // kind 0 plays msg.wav, kinds 1 and 2 ring.wav (from the program folder).
    THintForm(QWidget *owner, const QString &message, int milliseconds, int kind, const QString &linkText);

    // Creates, places and shows one notice. onLink runs when the link label is
    // clicked, after the click has been handled.
    static THintForm *showNotice(QWidget *owner, const QString &message, int milliseconds, int kind,
                                 const QString &linkText, std::function<void()> onLink = {});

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
    void placeAtCorner();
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
    bool m_shownOnce = false;
};

} // namespace pbx
