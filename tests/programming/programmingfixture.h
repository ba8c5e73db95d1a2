#pragma once

#include "core/messages.h"
#include "programming/inputbox.h"

#include <QStringList>

#include <functional>

// Records every message box as "kind:text" and answers yes/no questions
// through `answer` (No without it); answers input boxes from `inputs`, one per
// question, recording each prompt (an exhausted list cancels).
struct Operator {
    Operator()
    {
        pbx::setMsgPresenter([this](pbx::MsgKind kind, const QString& text, const QString&) {
            static const char* const names[] = { "error", "info", "warning", "yesno", "noyes" };
            shown << QString::fromLatin1(names[int(kind)]) + QLatin1Char(':') + text;
            if (kind != pbx::MsgKind::YesNo && kind != pbx::MsgKind::NoYes)
                return pbx::MsgResult::Ok;
            return answer ? answer(text) : pbx::MsgResult::No;
        });
        pbx::setInputPresenter([this](const QString& title, const QString& prompt) -> std::optional<QString> {
            prompts << title + QLatin1Char('|') + prompt;
            if (inputs.isEmpty())
                return std::nullopt;
            return inputs.takeFirst();
        });
    }
    ~Operator()
    {
        pbx::setMsgPresenter(nullptr);
        pbx::setInputPresenter(nullptr);
    }

    QStringList shown;
    QStringList prompts;
    QStringList inputs;
    std::function<pbx::MsgResult(const QString& text)> answer;
};
