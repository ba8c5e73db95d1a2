/*
 * Picks the folder for the program's own files, remembers it for the process and builds paths in
 * it. resolve() chooses and creates the folder but does not store it: the caller passes the result
 * to set(). Until then path() is empty and file() returns the bare name, which is relative to the
 * working directory. restrictToOwner() is independent of the chosen folder.
 */
#include "programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace pbx::ProgramFolder {

namespace {
QString &current()
{
    static QString dir;
    return dir;
}

QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool isWritableDir(const QString &dir)
{
    QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

// An installed program (bin/ beside share/pbxconsole/, as the package lays it
// out) never keeps its files beside itself, even where it could write: run
// by root, /usr/bin would fill with databases and logs.
bool isInstalledLayout(const QString &dir)
{
    // For /usr/bin this looks for /usr/share/pbxconsole; both the name and that folder must match.
    return QDir(dir).dirName() == QLatin1String("bin")
        && QFileInfo(dir + QLatin1String("/../share/pbxconsole")).isDir();
}
} // namespace

QString resolve(const QStringList &arguments, const QString &executableDir, QString *error)
{
    QString dir;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // The first match wins. A trailing --data-dir with no value matches neither form, and an
        // empty value falls through to the environment variable.
        if (a == QLatin1String("--data-dir") && i + 1 < arguments.size()) {
            dir = arguments.at(i + 1);
            break;
        }
        if (a.startsWith(QLatin1String("--data-dir="))) {
            dir = a.mid(int(qstrlen("--data-dir=")));
            break;
        }
    }
    if (dir.isEmpty())
        dir = qEnvironmentVariable("PBXCONSOLE_HOME");
    if (dir.isEmpty() && !executableDir.isEmpty() && isWritableDir(executableDir)
        && !isInstalledLayout(executableDir))
        dir = executableDir;
    if (dir.isEmpty())
        dir = QDir::homePath() + QLatin1String("/.local/share/pbxconsole");

    // Made absolute so that a later change of working directory cannot move the folder.
    dir = QDir(dir).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error) {
            const QFileInfo info(dir);
            *error = info.exists() && !info.isDir() ? QStringLiteral("程序文件夹的位置是一个文件：") + dir
                                                    : QStringLiteral("程序文件夹无法创建：") + dir;
        }
        return QString();
    }
    return withSlash(dir);
}

void set(const QString &dir)
{
    current() = dir.isEmpty() ? QString() : withSlash(dir);
}

QString path()
{
    return current();
}

QString file(const QString &name)
{
    return current() + name;
}

QString settingsFile()
{
    return file(QStringLiteral("CommConfig.ini"));
}

} // namespace pbx::ProgramFolder

namespace pbx {

bool restrictToOwner(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return true;
    // Skipping chmod() here matters when another user owns the file: the call would fail even
    // though the mode is already right.
    if ((st.st_mode & 07777) == (S_IRUSR | S_IWUSR))
        return true;
    return ::chmod(path.constData(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace pbx
