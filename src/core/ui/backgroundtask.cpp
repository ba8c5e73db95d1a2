#include "core/ui/backgroundtask.h"

#include "core/ui/frmprograss.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace pbx {

WorkRunner progressRunner(QWidget* parent, const QString& text, WorkProgress* steps)
{
    QPointer<QWidget> owner(parent);
    return [owner, text, steps](const CancellableWork& work) {
        std::atomic_bool cancel { false };
        TfrmPrograss progress(owner);
        progress.setObjectName(QStringLiteral("backgroundProgress"));
        progress.setTotal(0); // a busy bar until the work tells more
        if (!text.isEmpty())
            progress.setText(text);
        progress.setCancellable(true);
        // The other windows wait: their buttons could start the work again.
        progress.setWindowModality(Qt::ApplicationModal);
        QObject::connect(&progress, &TfrmPrograss::cancelled, &progress, [&cancel, &progress] {
            cancel = true;
            progress.setCancellable(false);
        });
        QTimer poll;
        if (steps) {
            poll.setInterval(100);
            QObject::connect(&poll, &QTimer::timeout, &progress,
                [steps, &progress] { progress.setProgress(steps->done, steps->total); });
            poll.start();
        }
        QEventLoop wait;
        QThread *worker = QThread::create([&work, &cancel] { work(&cancel); });
        QObject::connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
        progress.show();
        worker->start();
        // The thread's end reaches the loop as a queued event, so it is not
        // missed however soon the work ends.
        wait.exec();
        worker->wait();
        delete worker;
    };
}

} // namespace pbx
