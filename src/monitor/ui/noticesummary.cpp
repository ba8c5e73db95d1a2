/*
 * Shows a one-line label with the count of further calls, in a frameless window kept on top that
 * appears without becoming the active one. setCalls replaces both text and tool tip.
 */
#include "monitor/ui/noticesummary.h"

namespace pbx {

TNoticeSummary::TNoticeSummary(QWidget *owner)
    : QLabel(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("lblMoreCalls"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 231));
    p.setColor(QPalette::WindowText, QColor(160, 0, 0));
    setPalette(p);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void TNoticeSummary::setCalls(const QStringList &messages)
{
    setText(QStringLiteral("另有 %1 个来电").arg(messages.size()));
    QStringList callers;
    // Keeps the first line of each notice, so two notices of three lines give a tool tip of two
    // lines.
    for (const QString &m : messages)
        callers << m.section(QLatin1Char('\n'), 0, 0);
    setToolTip(callers.join(QLatin1Char('\n')));
}

} // namespace pbx
