#include "core/ui/backgroundtask.h"

#include "core/ui/frmprograss.h"
#include "db/database.h"
#include "db/longwrite.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <QEventLoop>
#include <QGuiApplication>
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
            progress.setText(QStringLiteral("正在取消，请稍候..."));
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
        // In front of the window that started it, which a window manager
        // may have raised again meanwhile, and with the keyboard: the
        // window behind it takes no input.
        progress.raise();
        progress.activateWindow();
        // Busy everywhere, pointer included; "取消" still takes a click.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        worker->start();
        // The thread's end reaches the loop as a queued event, so it is not
        // missed however soon the work ends.
        wait.exec();
        worker->wait();
        delete worker;
        QGuiApplication::restoreOverrideCursor();
    };
}

void rerunPartlyReadGrids(const QSqlDatabase& connection)
{
    if (connection.driverName() != QLatin1String("QSQLITE"))
        return; // a server reads every statement afresh
    QList<QSqlQueryModel*> models;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        QAbstractItemModel* model = view ? view->model() : nullptr;
        while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
            model = proxy->sourceModel();
        auto* sql = qobject_cast<QSqlQueryModel*>(model);
        if (sql && sql->canFetchMore() && sql->query().driver() == connection.driver()
            && !models.contains(sql))
            models << sql;
    }
    // Every open statement ends first: a statement started while one is
    // still open would read the same old state.
    QList<QSqlQuery> again;
    for (QSqlQueryModel* model : models) {
        QSqlQuery old = model->query();
        QSqlQuery fresh(connection);
        fresh.setForwardOnly(old.isForwardOnly());
        fresh.prepare(old.lastQuery());
        const QVariantList values = old.boundValues();
        for (int i = 0; i < values.size(); ++i)
            fresh.bindValue(i, values.at(i));
        old.finish();
        again << fresh;
    }
    for (int i = 0; i < models.size(); ++i) {
        QSqlQuery& fresh = again[i];
        if (!fresh.exec())
            continue; // the model keeps what it shows
        models.at(i)->setQuery(std::move(fresh));
    }
}

void runLongWrite(const WorkRunner& runner, const CancellableWork& work)
{
    LongWrite hold;
    runWork(runner, work);
    rerunPartlyReadGrids(Database::shared().connection());
}

} // namespace pbx
