/*
 * Funnels the message box requests into show(), which settles the text and caption and makes one
 * call to the installed presenter. The presenter lives in a single process-wide slot that
 * setMsgPresenter() replaces, so a change takes effect from the next box on. With an empty slot
 * the box becomes a line on stderr.
 */
#include "messages.h"

#include <cstdio>

namespace pbx {

namespace {
MsgPresenter &presenter()
{
    // Built on first use, so it is ready even when another file's static initializer installs a
    // presenter.
    static MsgPresenter p;
    return p;
}

MsgResult show(MsgKind kind, bool removeSpaces, QString text, const QString &caption)
{
    // Strips only U+0020; line breaks and full-width blanks stay. The text is a by-value copy, so
    // the caller's string keeps its spaces.
    if (removeSpaces)
        text.remove(QLatin1Char(' '));
    const QString cap = caption.isEmpty() ? applicationTitle() : caption;
    if (presenter())
        return presenter()(kind, text, cap);
    std::fprintf(stderr, "[%s] %s\n", qPrintable(cap), qPrintable(text));
    return kind == MsgKind::YesNo || kind == MsgKind::NoYes ? MsgResult::No : MsgResult::Ok;
}
} // namespace

QString applicationTitle()
{
    return QStringLiteral("交换机管理系统");
}

void setMsgPresenter(MsgPresenter p)
{
    presenter() = std::move(p);
}

MsgResult MsgError(const QString &t, const QString &c) { return show(MsgKind::Error, false, t, c); }
MsgResult MsgInfo(const QString &t, const QString &c) { return show(MsgKind::Info, false, t, c); }
MsgResult MsgWarning(const QString &t, const QString &c) { return show(MsgKind::Warning, false, t, c); }
MsgResult MsgYesNo(const QString &t, const QString &c) { return show(MsgKind::YesNo, false, t, c); }
MsgResult MsgNoYes(const QString &t, const QString &c) { return show(MsgKind::NoYes, false, t, c); }

MsgResult MsgError(bool r, const QString &t, const QString &c) { return show(MsgKind::Error, r, t, c); }
MsgResult MsgInfo(bool r, const QString &t, const QString &c) { return show(MsgKind::Info, r, t, c); }
MsgResult MsgWarning(bool r, const QString &t, const QString &c) { return show(MsgKind::Warning, r, t, c); }
MsgResult MsgYesNo(bool r, const QString &t, const QString &c) { return show(MsgKind::YesNo, r, t, c); }

} // namespace pbx
