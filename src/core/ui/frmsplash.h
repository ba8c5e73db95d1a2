#pragma once

#include <QWidget>

class QLabel;

namespace pbx {

// The start-up window: borderless and centred, shown while the settings and
// the database are opened.
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    // Replaces "正在启动，请稍后......" and repaints at once: start-up runs on
    // the user-interface thread before the event loop.
    void setStatus(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_status;
};

} // namespace pbx
