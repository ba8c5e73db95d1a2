#include "core/ui/messageboxes.h"

#include "core/messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace pbx {

namespace {

// Room the title bar takes besides the title: the window's icon and its
// buttons, with their margins.
constexpr int TitleBarExtra = 150;

// A box with a short text is narrow, and the window manager cuts its title
// ("交…"): the box is made at least as wide as its title needs.
void keepTitleWhole(QMessageBox &box, const QString &caption)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true); // title bars often write bold, and wider
    const int width = QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarExtra;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

MsgResult showBox(MsgKind kind, const QString &text, const QString &caption)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case MsgKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MsgKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MsgKind::Info:
        break;
    case MsgKind::YesNo:
    case MsgKind::NoYes:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    }
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    keepTitleWhole(box, caption);
    if (kind == MsgKind::YesNo || kind == MsgKind::NoYes) {
        box.setDefaultButton(kind == MsgKind::NoYes ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    }
    box.exec();
    return MsgResult::Ok;
}

} // namespace

void installWidgetMessageBoxes()
{
    setMsgPresenter(showBox);
}

} // namespace pbx
