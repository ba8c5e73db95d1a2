#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace pbx {

// Creates a window, shows it modally without an owner and destroys it when
// it closes, also when showing it fails. Returns the dialog's result code
// (QDialog::exec), or 0 for a window that is not a dialog.
using FormFactory = std::function<QWidget *()>;
int ShowFormModal(const FormFactory &create);

template <class Form>
int ShowFormModal()
{
    return ShowFormModal([] { return new Form; });
}

// A row of the module-code table: a module window and the right code an
// operator needs to open it.
struct ModuleCode
{
    QString className;
    QString title;
    QString code;
};

// The module-code table. Its modules are windows this console does not have,
// so it holds no row for any window of the console: every window opens
// without a right check.
const QList<ModuleCode> &moduleCodes();

// Whether the operator who may hold a module code's right holds it. The login
// side installs it; without one, a window with a module code is refused.
using ModuleRightCheck = std::function<bool(const QString &moduleCode)>;
void setModuleRightCheck(ModuleRightCheck check);

// True when the window class has no row in the table, or the operator holds
// its code. A refusal is told with "对不起，您没有权限进入该模块！".
bool CheckModuleRight(const QString &windowClassName);
bool CheckModuleRight(const QString &windowClassName, const QList<ModuleCode> &table);

// ShowFormModal when CheckModuleRight allows the class, else 0 with nothing shown.
int ShowModuleForm(const QString &windowClassName, const FormFactory &create);

template <class Form>
int ShowModuleForm()
{
    QString name = QString::fromLatin1(Form::staticMetaObject.className());
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1); // without the namespace
    return ShowModuleForm(name, [] { return new Form; });
}

} // namespace pbx
