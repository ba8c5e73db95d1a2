/*
 * Installs a presenter that asks for one line of text in a modal dialog, and leaves a presenter
 * that is already there in place.
 */
#include "programming/ui/widgetinputbox.h"

#include "core/ui/centre.h"
#include "programming/inputbox.h"

#include <QApplication>
#include <QInputDialog>

namespace pbx {

void installWidgetInputBox()
{
    if (hasInputPresenter())
        return;
    setInputPresenter([](const QString& title, const QString& prompt) -> std::optional<QString> {
        QInputDialog box(QApplication::activeWindow());
        box.setWindowTitle(title);
        box.setLabelText(prompt);
        box.setInputMode(QInputDialog::TextInput);
        fixSizeOnShow(&box);
        // Cancelling gives nullopt, which stays distinct from an accepted empty text.
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return box.textValue();
    });
}

} // namespace pbx
