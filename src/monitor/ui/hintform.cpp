/*
 * Stacks small notice windows in a corner of the screen and keeps the surplus hidden behind a
 * summary line. showNotice() creates a notice, adds it to a process-wide list, starts its timers
 * and calls arrange(), which decides places and visibility. Closing deletes the notice, and its
 * destroyed signal leads to arrange() again with the remembered area, so that a waiting one moves
 * up. The list, the summary pointer and that area are static and have no locking, so they belong
 * to the GUI thread.
 */
#include "monitor/ui/hintform.h"

#include "core/gbk.h"
#include "core/programfolder.h"
#include "core/textutil.h"
#include "monitor/ui/icons.h"
#include "monitor/ui/noticesummary.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSoundEffect>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace pbx {

namespace {
constexpr int FormWidth = THintForm::Width;
constexpr int FormHeight = THintForm::Height;
constexpr int AlphaStep = 5;
constexpr int StackGap = 4;
const QString PlainStyle = QStringLiteral("color: black;");
const QString HoverStyle = QStringLiteral("color: blue; text-decoration: underline;");

int gbkBytes(const QString &text)
{
    return int(Gbk::encode(text).size());
}

// limit and keep count GBK bytes, of which a Chinese character takes two. With 40 and 37, a text
// of 20 such characters passes whole; one of 21 has 42 bytes and is cut to 37, leaving room for
// the three dots within 40.
QString cut(const QString &text, int limit, int keep)
{
    if (gbkBytes(text) <= limit)
        return text;
    return CutToBytesText(text, keep) + QStringLiteral("...");
}

// The open notices, oldest first, and the line that counts those waiting.
QList<QPointer<THintForm>> &openNotices()
{
    // The guarded pointers turn null when a notice is destroyed; arrange() sweeps those entries
    // out before it hands out places.
    static QList<QPointer<THintForm>> notices;
    return notices;
}

QPointer<TNoticeSummary> &summaryLine()
{
    static QPointer<TNoticeSummary> summary;
    return summary;
}

// Where the last notice was stacked: a closing notice rearranges the rest
// in the same place.
QRect &stackArea()
{
    static QRect area;
    return area;
}
} // namespace

QString THintForm::messageShown(const QString &message)
{
    return cut(message, 40, 37);
}

QString THintForm::linkShown(const QString &linkText)
{
    return cut(linkText, 30, 27);
}

// Leaves the notice hidden, fully transparent and with both timers stopped; showNotice() starts
// them and arrange() makes it visible.
THintForm::THintForm(QWidget *owner, const QString &message, int milliseconds, int kind, const QString &linkText)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_kind(kind)
    , m_text(message)
{
    setObjectName(QStringLiteral("HintForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(FormWidth, FormHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 231));
    setPalette(p);

    auto *icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setGeometry(10, 10, 32, 32);

    m_message = new QLabel(messageShown(message), this);
    m_message->setObjectName(QStringLiteral("MsgLabel"));
    m_message->setToolTip(message);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setCursor(Qt::PointingHandCursor);
    m_message->setStyleSheet(PlainStyle);
    m_message->setGeometry(60, 12, 257, 80);
    m_message->installEventFilter(this);

    const QString linkShownText = linkShown(linkText);
    m_link = new QLabel(linkShownText, this);
    m_link->setObjectName(QStringLiteral("AdLabel"));
    m_link->setToolTip(linkText);
    m_link->setTextFormat(Qt::PlainText);
    m_link->setCursor(Qt::PointingHandCursor);
    QFont small = m_link->font();
    small.setPixelSize(12);
    small.setUnderline(true);
    m_link->setFont(small);
    m_link->setStyleSheet(QStringLiteral("color: blue;"));
    // Eight pixels for each GBK byte, so 30 bytes make 240. An empty link text gives a width of 0
    // and leaves nothing to click.
    m_link->setGeometry(10, FormHeight - 22, 8 * gbkBytes(linkShownText), 16);
    m_link->installEventFilter(this);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("CloseBtn"));
    m_close->setText(QStringLiteral("×"));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setGeometry(FormWidth - 26, 4, 22, 22);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);

    m_alphaTimer = new QTimer(this);
    m_alphaTimer->setObjectName(QStringLiteral("AlphaTimer"));
    m_alphaTimer->setInterval(1);
    connect(m_alphaTimer, &QTimer::timeout, this, &THintForm::fadeStep);

    m_standTimer = new QTimer(this);
    m_standTimer->setObjectName(QStringLiteral("StandTimer"));
    m_standTimer->setSingleShot(true);
    m_standTimer->setInterval(milliseconds);
    connect(m_standTimer, &QTimer::timeout, this, &QWidget::close);

    setWindowOpacity(0.0);
}

THintForm *THintForm::showNotice(QWidget *owner, const QString &message, int milliseconds, int kind,
                                 const QString &linkText, std::function<void()> onLink, const QRect &area)
{
    auto *form = new THintForm(owner, message, milliseconds, kind, linkText);
    form->setLinkAction(std::move(onLink));
    QPointer<QWidget> guardedOwner(owner);
    // A notice that closes (or dies with its owner) gives its place to the
    // newest waiting one, once it is gone.
    connect(form, &QObject::destroyed, qApp, [guardedOwner] {
        // Waits for the event loop so that the destruction is over before the others move. The
        // owner may be gone by then too, in which case arrange() receives null.
        QTimer::singleShot(0, qApp, [guardedOwner] { arrange(guardedOwner, stackArea()); });
    });
    // Has to come before arrange(), which takes the last entry as the newest.
    openNotices() << form;
    form->m_alphaTimer->start();
    form->m_standTimer->start();
    form->playSound();
    arrange(owner, area);
    return form;
}

QRect THintForm::placeGeometry(const QRect &area, int place)
{
    // Each place takes 129 pixels, 125 and a gap of 4; the gap added to the height is there
    // because the top notice needs none above it. In an area that starts at y 0 and is 1040 high,
    // place 2 has its bottom at 1040 - 258 = 782 and its top at 657.
    const int perColumn = qMax(1, (area.height() + StackGap) / (FormHeight + StackGap));
    const int row = place % perColumn;
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height() - row * (FormHeight + StackGap);
    return QRect(right - FormWidth, bottom - FormHeight, FormWidth, FormHeight);
}

int THintForm::shownIn(const QRect &area)
{
    // Room for the summary line above the column counts too.
    const int room = area.height() - TNoticeSummary::Height;
    // Three notices need 3 * 125 + 2 * 4 = 383 pixels of room: (383 + 4) / 129 is 3, while 382
    // gives 2. Room too low even for one still yields 1, so the newest notice gets a place.
    return qBound(1, (room + StackGap) / (FormHeight + StackGap), MaxShown);
}

void THintForm::arrange(QWidget *owner, QRect area)
{
    if (area.isNull()) {
        QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    // Kept for the rearranging after a close, which has no area of its own to pass.
    stackArea() = area;
    auto &notices = openNotices();
    notices.removeAll(nullptr);
    const int shown = shownIn(area);
    QStringList waiting;
    int place = 0;
    // Newest first: the last opened stands in the corner.
    for (auto it = notices.crbegin(); it != notices.crend(); ++it) {
        THintForm *form = *it;
        if (place < shown) {
            form->m_place = place;
            form->move(placeGeometry(area, place).topLeft());
            form->show();
            ++place;
        } else {
            form->m_place = -1;
            form->hide();
            waiting << form->m_text;
        }
    }
    QPointer<TNoticeSummary> &summary = summaryLine();
    if (waiting.isEmpty()) {
        if (summary)
            summary->hide();
        return;
    }
    if (!summary)
        summary = new TNoticeSummary(owner);
    summary->setCalls(waiting);
    // Notices wait only once the shown places are full, so shown - 1 is the topmost one and the
    // line goes a gap above it.
    const QRect top = placeGeometry(area, shown - 1);
    summary->setGeometry(top.x(), top.y() - StackGap - TNoticeSummary::Height, FormWidth, TNoticeSummary::Height);
    summary->show();
    summary->raise();
}

void THintForm::fadeStep()
{
    if (m_alpha >= 255) {
        m_alphaTimer->stop();
        return;
    }
    // 51 steps lead from 0 to 255.
    m_alpha = qMin(255, m_alpha + AlphaStep);
    setWindowOpacity(m_alpha / 255.0);
    if (m_alpha >= 255)
        m_alphaTimer->stop();
}

void THintForm::playSound()
{
    // Stays empty for kinds other than 0, 1 and 2, which therefore make no sound.
    QString name;
    if (m_kind == 0)
        name = QStringLiteral("msg.wav");
    else if (m_kind == 1 || m_kind == 2)
        name = QStringLiteral("ring.wav");
    const QString file = ProgramFolder::file(name);
    // Without the file, or without a sound device, the notice is silent.
    if (name.isEmpty() || !QFile::exists(file))
        return;
    // A child of the notice, so that it outlives this call while the sound plays and goes when the
    // notice is destroyed.
    m_sound = new QSoundEffect(this);
    m_sound->setSource(QUrl::fromLocalFile(file));
    m_sound->play();
}

bool THintForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_message) {
        if (event->type() == QEvent::Enter)
            m_message->setStyleSheet(HoverStyle);
        else if (event->type() == QEvent::Leave)
            m_message->setStyleSheet(PlainStyle);
    } else if (watched == m_link && event->type() == QEvent::MouseButtonRelease && m_onLink) {
        // The customer window is modal: open it once this click is over, so
        // that the notice may close (and go) while it is up.
        QObject *context = parentWidget() ? static_cast<QObject *>(parentWidget()) : qApp;
        // The timer holds its own copy of the action, so it still runs if the notice is gone by
        // then; if the owner is destroyed first, the call is dropped.
        QTimer::singleShot(0, context, m_onLink);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pbx
