/*
 * Draws the start-up window with a title, a tagline and a status line that the caller changes
 * through setStatus while start-up goes on. The constructor builds all the labels, and only the
 * status label is kept as a member because its text alone changes later. Each time the window is
 * shown, it is centred again.
 */
#include "core/ui/frmsplash.h"

#include "core/ui/centre.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace pbx {

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(460, 220);
    setAutoFillBackground(true);

    auto *title = new QLabel(QStringLiteral("欢迎使用交换机管理系统"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    // The title is 8 points larger than the label's default font: 10 points become 18.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    auto *tagline = new QLabel(QStringLiteral("酒店与办公室的电话交换机：话务监控、计费、参数设置"), this);
    tagline->setObjectName(QStringLiteral("lblTagline"));
    tagline->setAlignment(Qt::AlignCenter);

    m_status = new QLabel(QStringLiteral("正在启动，请稍后......"), this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    // This stretch and the one below the tagline share the spare height, which keeps title and
    // tagline together in the middle and pushes the status to the bottom edge.
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(tagline);
    layout->addStretch();
    layout->addWidget(m_status);
}

void TfrmSplash::setStatus(const QString &text)
{
    m_status->setText(text);
    m_status->repaint();
}

void TfrmSplash::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    centreOnScreen(this);
}

} // namespace pbx
