/*
 * Keeps one presenter for the whole process and passes every question to it; the function-local
 * static exists from first use, even during another static's initialisation.
 */
#include "programming/inputbox.h"

namespace pbx {

namespace {
InputPresenter& presenter()
{
    static InputPresenter p;
    return p;
}
} // namespace

void setInputPresenter(InputPresenter p)
{
    presenter() = std::move(p);
}

bool hasInputPresenter()
{
    return bool(presenter());
}

std::optional<QString> InputBox(const QString& title, const QString& prompt)
{
    if (!presenter())
        return std::nullopt;
    return presenter()(title, prompt);
}

} // namespace pbx
