#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pbx {

// The progress window of long operations (backups, voice prompt uploads,
// database scripts, exports): borderless, centred, no buttons unless the
// operation can be cancelled (setCancellable: a "取消" button that emits
// cancelled()). The caller creates it, sets the number of steps, shows it,
// calls step() after each unit of work and deletes it when done. Work that
// runs on the user-interface thread gets each step repainted at once instead
// of waiting for the event loop; work that runs elsewhere reports with
// setProgress while the event loop runs.
class TfrmPrograss : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmPrograss(QWidget *parent = nullptr);

    // Number of steps; the bar starts again from 0.
    void setTotal(int steps);
    int total() const;
    // Advances the bar by one step, never past the total.
    void step();
    int position() const;
    // done of total, without forcing a repaint; a total of 0, or done at the
    // total, shows a bar that only says "busy" (a stretch of unknown length).
    void setProgress(qint64 done, qint64 total);
    // The line above the bar ("正在处理数据，请稍后..." until set).
    void setText(const QString& text);
    // Shows a "取消" button; pressing it emits cancelled().
    void setCancellable(bool cancellable);

signals:
    void cancelled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QFrame* m_panel;
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel = nullptr;
};

} // namespace pbx
