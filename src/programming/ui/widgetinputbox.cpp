#include "programming/ui/widgetinputbox.h"

#include "programming/inputbox.h"

#include <QApplication>
#include <QInputDialog>

namespace pbx {

void installWidgetInputBox()
{
    if (hasInputPresenter())
        return;
    setInputPresenter([](const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(
            QApplication::activeWindow(), title, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return text;
    });
}

} // namespace pbx
