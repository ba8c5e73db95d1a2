#include "core/ui/messageboxes.h"

#include "core/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace pbx {

namespace {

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
