#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

// Puts a file's name into a file dialog as a user typing it would.
// QFileDialog::selectFile() leaves the name box alone once the box has the
// focus, which the dialog gives it as it comes up, so whether a test's
// selectFile() took depended on how fast the window came up; the name goes
// into the box itself instead.
inline void typeFileName(QFileDialog *dialog, const QString &path)
{
    const QFileInfo info(path);
    dialog->setDirectory(info.absolutePath());
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(info.fileName());
    else
        dialog->selectFile(path);
}
