#pragma once

#include "core/messages.h"

#include <QStringList>

#include <functional>

// Records every message box as "kind:text" and answers it: yes/no questions
// through the answer function (No without one), the others with OK.
struct MsgRecorder {
    MsgRecorder()
    {
        pbx::setMsgPresenter([this](pbx::MsgKind kind, const QString &text, const QString &caption) {
            static const char *const names[] = { "error", "info", "warning", "yesno", "noyes" };
            shown << QString::fromLatin1(names[int(kind)]) + QLatin1Char(':') + text;
            captions << caption;
            if (kind != pbx::MsgKind::YesNo && kind != pbx::MsgKind::NoYes)
                return pbx::MsgResult::Ok;
            return answer ? answer(text) : pbx::MsgResult::No;
        });
    }
    ~MsgRecorder() { pbx::setMsgPresenter(nullptr); }

    QStringList shown;
    QStringList captions;
    std::function<pbx::MsgResult(const QString &text)> answer;
};
