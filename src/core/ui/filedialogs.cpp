/*
 * Runs the open and save dialogs and carries their folder from one to the next through the
 * settings. Both public choosers go through choose, which asks fileDialogFolder where to start
 * and, after an accepted choice, hands the file to rememberFileDialogFolder. A cancelled dialog
 * changes neither the stored folder nor the caller's filter.
 */
#include "core/ui/filedialogs.h"

#include "core/settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace pbx {

namespace {

QString choose(
    QWidget* parent, const QString& caption, const QStringList& filters, bool save, QString* chosenFilter)
{
    QFileDialog dialog(parent, caption, fileDialogFolder());
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening takes one existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString name = dialog.selectedFiles().value(0);
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    if (!name.trimmed().isEmpty())
        rememberFileDialogFolder(name);
    return name;
}

// Without a program folder there is no settings file to keep the folder in.
bool hasSettings()
{
    return !ProgramFolder::path().isEmpty();
}

} // namespace

QString fileDialogFolder()
{
    const QString last = hasSettings() ? Settings().lastFolder() : QString();
    // The stored folder may have been deleted or sit on a drive that is no longer there, so it is
    // checked on each use before the documents folder and then the home folder are tried.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberFileDialogFolder(const QString& fileName)
{
    // The folder is the part before the file name: "/data/out/a.csv" gives "/data/out".
    const QString folder = QFileInfo(fileName).absolutePath();
    // An unchanged folder is not stored again.
    if (hasSettings() && folder != Settings().lastFolder())
        Settings().setLastFolder(folder);
}

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QStringList& filters)
{
    return choose(parent, caption, filters, false, nullptr);
}

QString chooseFileToSave(
    QWidget* parent, const QString& caption, const QStringList& filters, QString* chosenFilter)
{
    return choose(parent, caption, filters, true, chosenFilter);
}

} // namespace pbx
