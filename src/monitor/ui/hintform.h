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
// destroys itself on closing; several can be open at once. At most three
// stand on screen, the newest in the corner and the older ones above it, in
// one column; the notices of further calls wait hidden (their display time
// runs on) and a line above the column says how many there are
// (TNoticeSummary). When a shown notice closes, the newest waiting one takes
// its place.
class THintForm : public QWidget
{
    Q_OBJECT
public:
    // kind 0 plays msg.wav, kinds 1 and 2 ring.wav (from the program folder).
    THintForm(QWidget *owner, const QString &message, int milliseconds, int kind, const QString &linkText);

    // The most notices on screen at once.
    static constexpr int MaxShown = 3;
    // Every notice's size.
    static constexpr int Width = 410;
    static constexpr int Height = 125;

    // Creates one notice, plays its sound and stacks it with the others as
    // the newest. onLink runs when the link label is clicked, after the click
    // has been handled. area is where notices stack, its lower right corner
    // first; by default the work area of the owner's screen.
    static THintForm *showNotice(QWidget *owner, const QString &message, int milliseconds, int kind,
                                 const QString &linkText, std::function<void()> onLink = {},
                                 const QRect &area = QRect());

    // Where the notice of a place in the stack stands within area: place 0 in
    // the lower right corner, the next ones above it. The column never turns
    // into a second one: an area too low for three holds fewer.
    static QRect placeGeometry(const QRect &area, int place);
    // How many notices area holds on screen (at most MaxShown, at least 1).
    static int shownIn(const QRect &area);
    // This notice's place in the stack; -1 while it waits hidden.
    int place() const { return m_place; }
    QString message() const { return m_text; }

    void setLinkAction(std::function<void()> onLink) { m_onLink = std::move(onLink); }

    // What the labels show: the text itself, or its first 37 (link: 27) GBK
    // bytes and "..." when it is longer than 40 (link: 30) bytes.
    static QString messageShown(const QString &message);
    static QString linkShown(const QString &linkText);

    // The fade-in step, 5 of 255 per tick of the fade timer.
    int alpha() const { return m_alpha; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeStep();
    void playSound();
    // Places the newest notices in the stack within area, hides the rest and
    // updates the summary line.
    static void arrange(QWidget *owner, QRect area);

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
    QString m_text;
};

} // namespace pbx
