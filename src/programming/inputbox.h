#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pbx {

// The one-line input box the programming setters ask their values with.
// The window library installs a dialog; tests install an answerer. Without
// one every question is cancelled. Nothing (std::nullopt) means Cancel.
using InputPresenter = std::function<std::optional<QString>(const QString& title, const QString& prompt)>;
void setInputPresenter(InputPresenter presenter);
bool hasInputPresenter();

std::optional<QString> InputBox(const QString& title, const QString& prompt);

} // namespace pbx
