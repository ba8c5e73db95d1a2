/*
 * Reads the first line of a GBK drop file, turns it into a level or wake-up request, and can
 * replace the file's contents. The functions share no state. The parsers do not call dropLineDone
 * themselves.
 */
#include "billing/dropfiles.h"

#include "core/gbk.h"

#include <QFile>

namespace pbx {

namespace {
// ASCII digits only; QChar::isDigit would also accept other scripts' digits.
bool decimal(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}
} // namespace

QString dropFileNotice()
{
    return QStringLiteral("当判断完后,要将此文件删除,否则会影响计算机响应速度");
}

bool dropLineDone(const QString &line)
{
    return !line.isEmpty() && line.back().toUpper() == QLatin1Char('K');
}

std::optional<LevelRequest> parseLevelLine(const QString &line)
{
    // Five characters keep the level apart from the extension: "80013" gives 8001 and level 3.
    if (line.size() < 5)
        return std::nullopt;
    const QString ext = line.left(4);
    for (QChar c : ext)
        if (!decimal(c))
            return std::nullopt;
    if (!decimal(line.back()))
        return std::nullopt;
    return LevelRequest { ext, line.back() };
}

std::optional<WakeUpRequest> parseWakeUpLine(const QString &line)
{
    // Four for the extension plus eight for the time, so they never overlap.
    if (line.size() < 12)
        return std::nullopt;
    const QTime time = QTime::fromString(line.right(8), QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        return std::nullopt;
    return WakeUpRequest { line.left(4), time };
}

std::optional<QString> readDropLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray first = f.readLine();
    // A line end left here would hide a final "K" or digit from the checks on the last character.
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    return Gbk::decode(first);
}

bool rewriteDropFile(const QString &path, const QString &firstLine)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = Gbk::encode(firstLine + QStringLiteral("\r\n") + dropFileNotice() + QStringLiteral("\r\n"));
    // Flushing brings a failed buffered write into the result.
    return f.write(bytes) == bytes.size() && f.flush();
}

} // namespace pbx
