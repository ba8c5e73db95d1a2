/*
 * Takes over the global message presenter while it lives, logging each call in shown and answering
 * at once, then installs an empty presenter when destroyed.
 */
#pragma once

// Records the message boxes a test provokes instead of showing them.

#include "core/messages.h"

#include <QList>
#include <QString>

struct ShownMessage
{
    pbx::MsgKind kind;
    QString text;
    QString caption;
};

class MsgRecorder
{
public:
    explicit MsgRecorder(pbx::MsgResult answer = pbx::MsgResult::No)
    {
        pbx::setMsgPresenter([this, answer](pbx::MsgKind kind, const QString &text, const QString &caption) {
            shown.append({kind, text, caption});
            return kind == pbx::MsgKind::YesNo ? answer : pbx::MsgResult::Ok;
        });
    }
    ~MsgRecorder() { pbx::setMsgPresenter({}); }
    // The installed lambda captures this, and a copy's destructor would clear the presenter early.
    MsgRecorder(const MsgRecorder &) = delete;
    MsgRecorder &operator=(const MsgRecorder &) = delete;

    QList<ShownMessage> shown;
};
