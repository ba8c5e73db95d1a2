/*
 * Builds a small borderless window whose bar holds the progress state: total() and position() just
 * read back its maximum and value. Two ways of reporting share that bar, setTotal() with step(),
 * and setProgress(), which replaces the range. A click on the button only emits cancelled();
 * ending the work is left to whoever is connected.
 */
#include "core/ui/frmprograss.h"

#include "core/ui/centre.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pbx {

TfrmPrograss::TfrmPrograss(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmPrograss"));
    setWindowTitle(QStringLiteral("进度指示"));
    setFixedSize(360, 80);
    // The window can live on the caller's stack, as in progressRunner, so closing must not delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_label = new QLabel(QStringLiteral("正在处理数据，请稍后..."));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));

    // Borderless, it would melt into the window under it: a raised panel
    // marks it off.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    auto* layout = new QVBoxLayout(m_panel);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    setTotal(100);
}

void TfrmPrograss::setTotal(int steps)
{
    // A negative count becomes 0, and the range 0 to 0 is Qt's busy bar.
    m_bar->setRange(0, std::max(steps, 0));
    m_bar->setValue(0);
}

int TfrmPrograss::total() const
{
    return m_bar->maximum();
}

void TfrmPrograss::step()
{
    if (m_bar->value() < m_bar->maximum())
        m_bar->setValue(m_bar->value() + 1);
    m_bar->repaint();
}

void TfrmPrograss::setProgress(qint64 done, qint64 total)
{
    if (total <= 0 || done >= total) {
        m_bar->setRange(0, 0);
        return;
    }
    // The bar counts in ints: large totals are shown in thousandths.
    constexpr int scale = 1000;
    m_bar->setRange(0, scale);
    // The product is computed in 64 bits before the cast: 250 of 2000 gives 250 * 1000 / 2000 =
    // 125.
    m_bar->setValue(int(done * scale / total));
}

void TfrmPrograss::setText(const QString& text)
{
    m_label->setText(text);
}

void TfrmPrograss::setCancellable(bool cancellable)
{
    // Created and connected once, on the first true; later calls only show or hide the button, and
    // the height stays 120.
    if (cancellable && !m_cancel) {
        m_cancel = new QPushButton(QStringLiteral("取消"), m_panel);
        m_cancel->setObjectName(QStringLiteral("btnCancel"));
        connect(m_cancel, &QPushButton::clicked, this, &TfrmPrograss::cancelled);
        m_panel->layout()->addWidget(m_cancel);
        setFixedSize(360, 120);
    }
    if (m_cancel)
        m_cancel->setVisible(cancellable);
}

int TfrmPrograss::position() const
{
    return m_bar->value();
}

void TfrmPrograss::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centres on every show, using the height setCancellable() may have changed before.
    centreOnScreen(this);
}

} // namespace pbx
