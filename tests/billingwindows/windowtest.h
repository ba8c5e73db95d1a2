#pragma once

// Shared pieces of the billing window tests: recorded message boxes with a
// settable answer, and answering the modal dialogs a button opens.

#include "core/messages.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

struct ShownBox
{
    pbx::MsgKind kind;
    QString text;
    QString caption;
};

class BoxLog
{
public:
    BoxLog()
    {
        pbx::setMsgPresenter([this](pbx::MsgKind kind, const QString &text, const QString &caption) {
            shown.append({ kind, text, caption });
            return kind == pbx::MsgKind::YesNo || kind == pbx::MsgKind::NoYes ? answer : pbx::MsgResult::Ok;
        });
    }
    ~BoxLog() { pbx::setMsgPresenter({}); }
    BoxLog(const BoxLog &) = delete;
    BoxLog &operator=(const BoxLog &) = delete;

    QStringList texts() const
    {
        QStringList out;
        for (const ShownBox &b : shown)
            out << b.text;
        return out;
    }
    bool has(const QString &text) const { return texts().contains(text); }

    pbx::MsgResult answer = pbx::MsgResult::Yes;
    QList<ShownBox> shown;
};

// While alive, handles the first modal dialog of type Dialog that opens,
// from inside that dialog's own event loop.
template <class Dialog>
class DialogAnswer
{
public:
    explicit DialogAnswer(std::function<void(Dialog *)> handle)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, handle] {
            if (auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
                m_timer.stop();
                handled = true;
                handle(d);
            }
        });
        m_timer.start();
    }
    bool handled = false;

private:
    QTimer m_timer;
};
