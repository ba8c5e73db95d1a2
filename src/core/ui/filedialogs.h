#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace pbx {

// The program's file dialogs. Every one starts in the folder the last one
// ended in (kept in the settings file, so it outlives the program), or in
// the user's documents folder the first time and when that folder is gone.
// Each returns the chosen file's path, or an empty text when cancelled.

// A file to read; filters as "CSV文件(*.csv)".
QString chooseFileToOpen(QWidget* parent, const QString& caption, const QStringList& filters);
// A file to write; chosenFilter (when given) gets the filter the user picked.
QString chooseFileToSave(
    QWidget* parent, const QString& caption, const QStringList& filters, QString* chosenFilter = nullptr);

// The folder the next dialog starts in, and the one a chosen file leaves.
QString fileDialogFolder();
void rememberFileDialogFolder(const QString& fileName);

} // namespace pbx
