#pragma once

#include "programming/unconfirmed.h"

class QWidget;

namespace pbx {

// Shows a settings value's control apart (colour and tooltip) for as long as
// the exchange has not confirmed the value it shows.
void watchUnconfirmed(QWidget* control, UnconfirmedValues& values, const UnconfirmedValues::Key& key);

} // namespace pbx
