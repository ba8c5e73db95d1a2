#pragma once

#include <QString>

#include <functional>

namespace pbx {

// The application title: caption of every message box that has none of its own.
QString applicationTitle();

// NoYes is the yes/no question whose preselected answer is No, for questions
// where a stray Enter must not destroy data.
enum class MsgKind { Error, Info, Warning, YesNo, NoYes };
enum class MsgResult { Ok, Yes, No };

// Who shows a message box. The window library installs one built on
// QMessageBox; headless mode installs one that logs; tests install one that
// records the box and answers it. Without any presenter, boxes go to stderr,
// and a yes/no question is answered No.
using MsgPresenter = std::function<MsgResult(MsgKind kind, const QString &text, const QString &caption)>;
void setMsgPresenter(MsgPresenter presenter);

MsgResult MsgError(const QString &text, const QString &caption = QString());
MsgResult MsgInfo(const QString &text, const QString &caption = QString());
MsgResult MsgWarning(const QString &text, const QString &caption = QString());
MsgResult MsgYesNo(const QString &text, const QString &caption = QString());
// A yes/no question with No preselected.
MsgResult MsgNoYes(const QString &text, const QString &caption = QString());

// The same four with the remove-spaces flag: when set, every half-width blank
// is removed from the text before it is shown.
MsgResult MsgError(bool removeSpaces, const QString &text, const QString &caption = QString());
MsgResult MsgInfo(bool removeSpaces, const QString &text, const QString &caption = QString());
MsgResult MsgWarning(bool removeSpaces, const QString &text, const QString &caption = QString());
MsgResult MsgYesNo(bool removeSpaces, const QString &text, const QString &caption = QString());

} // namespace pbx
