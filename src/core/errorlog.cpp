#include "errorlog.h"

#include "core/clock.h"
#include "core/gbk.h"
#include "core/programfolder.h"

#include <QDir>
#include <QFile>

namespace pbx {

bool WriteErrorLog(const QString &message)
{
    const QDateTime now = Clock::now();
    const QString folder = ProgramFolder::file(QStringLiteral("ErrorLog"));
    if (!QDir().mkpath(folder))
        return false;

    // The day's file only grows, so appending one line gives the same file as
    // reading it whole and writing it back, without rewriting older lines.
    QFile f(folder + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = Gbk::encode(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ')
                                        + message + QLatin1Char('\n'));
    const bool written = f.write(line) == line.size();
    f.close();
    return written && f.error() == QFileDevice::NoError;
}

} // namespace pbx
