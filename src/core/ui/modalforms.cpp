/*
 * Shows windows modally and decides beforehand whether the operator may open them. ShowModuleForm
 * first asks CheckModuleRight, which looks the class up in the table and puts its code to the
 * installed check, and then passes the factory to ShowFormModal. Dialogs run their own exec, while
 * other windows get a local event loop that a CloseWatcher ends.
 */
#include "core/ui/modalforms.h"

#include "core/messages.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace pbx {

namespace {

ModuleRightCheck &rightCheck()
{
    // The check is created on first use, and the reference lets setModuleRightCheck replace it.
    static ModuleRightCheck check;
    return check;
}

// Ends a local event loop when a plain window is closed or hidden.
class CloseWatcher : public QObject
{
public:
    explicit CloseWatcher(QEventLoop &loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            m_loop.quit();
        // The event is only observed; returning false lets the window handle it as usual.
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

int ShowFormModal(const FormFactory &create)
{
    // An empty factory and one that returns null both end in 0 with nothing shown.
    std::unique_ptr<QWidget> form(create ? create() : nullptr);
    if (!form)
        return 0;
    // The form is destroyed here whatever happens while it is shown; it must
    // not delete itself on close as well.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto *dialog = qobject_cast<QDialog *>(form.get()))
        return dialog->exec();

    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    CloseWatcher watcher(loop);
    form->installEventFilter(&watcher);
    form->show();
    // A form that closes itself while being shown has already called quit, which does nothing to a
    // loop not yet running; entering exec then would wait forever.
    if (form->isVisible())
        loop.exec(QEventLoop::DialogExec);
    form->removeEventFilter(&watcher);
    return 0;
}

const QList<ModuleCode> &moduleCodes()
{
    static const QList<ModuleCode> table;
    return table;
}

void setModuleRightCheck(ModuleRightCheck check)
{
    rightCheck() = std::move(check);
}

bool CheckModuleRight(const QString &windowClassName)
{
    return CheckModuleRight(windowClassName, moduleCodes());
}

bool CheckModuleRight(const QString &windowClassName, const QList<ModuleCode> &table)
{
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const ModuleCode &m) { return m.className == windowClassName; });
    // A class without a row needs no right, so with an empty table every class passes here.
    if (row == table.end())
        return true;
    // An empty std::function is tested first, since calling it would throw.
    if (rightCheck() && rightCheck()(row->code))
        return true;
    MsgWarning(QStringLiteral("对不起，您没有权限进入该模块！"));
    return false;
}

int ShowModuleForm(const QString &windowClassName, const FormFactory &create)
{
    if (!CheckModuleRight(windowClassName))
        return 0;
    return ShowFormModal(create);
}

} // namespace pbx
