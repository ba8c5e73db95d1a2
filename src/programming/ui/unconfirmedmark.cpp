/*
 * Ties one control's look to whether its key is among the unconfirmed values.
 */
#include "programming/ui/unconfirmedmark.h"

#include <QWidget>

namespace pbx {

void watchUnconfirmed(QWidget* control, UnconfirmedValues& values, const UnconfirmedValues::Key& key)
{
    if (!control)
        return;
    const auto show = [control, &values, key] {
        const bool marked = values.contains(key);
        control->setStyleSheet(marked ? QStringLiteral("background-color: rgb(255, 214, 153);") : QString());
        control->setToolTip(marked ? UnconfirmedValues::Text : QString());
    };
    // With the control as context the connection ends when it is destroyed; `values` is held by
    // reference.
    QObject::connect(&values, &UnconfirmedValues::changed, control, show);
    // changed() tells only of later changes, and the key may be marked already.
    show();
}

} // namespace pbx
