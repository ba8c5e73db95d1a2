#include "core/ui/frmprograss.h"

#include "core/ui/centre.h"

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
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_label = new QLabel(QStringLiteral("正在处理数据，请稍后..."), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    setTotal(100);
}

void TfrmPrograss::setTotal(int steps)
{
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
    m_bar->setValue(int(done * scale / total));
}

void TfrmPrograss::setText(const QString& text)
{
    m_label->setText(text);
}

void TfrmPrograss::setCancellable(bool cancellable)
{
    if (cancellable && !m_cancel) {
        m_cancel = new QPushButton(QStringLiteral("取消"), this);
        m_cancel->setObjectName(QStringLiteral("btnCancel"));
        connect(m_cancel, &QPushButton::clicked, this, &TfrmPrograss::cancelled);
        layout()->addWidget(m_cancel);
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
    centreOnScreen(this);
}

} // namespace pbx
