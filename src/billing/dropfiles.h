#pragma once

#include <QString>
#include <QTime>

#include <optional>

namespace pbx {

// The two drop files other programs leave beside the console. Only their
// first line counts; a first line ending in "K" (either case) is done.

QString dropFileNotice();

// True when the first line marks a file already handled.
bool dropLineDone(const QString &line);

// "Grade.txt": characters 1-4 the extension, the last character the level.
struct LevelRequest {
    QString extension;
    QChar level;
};
// Nothing unless the extension is four decimal digits and the level one digit.
std::optional<LevelRequest> parseLevelLine(const QString &line);

// "Clock.txt": characters 1-4 the extension, the last eight a time of day
// HH:mm:ss.
struct WakeUpRequest {
    QString extension;
    QTime time;
};
// Nothing when the line is shorter than that or the time does not convert.
std::optional<WakeUpRequest> parseWakeUpLine(const QString &line);

// The first line of a drop file (GBK), without its line end; nothing when
// the file is missing or unreadable.
std::optional<QString> readDropLine(const QString &path);

// Rewrites a drop file as "<firstLine>\r\n<notice>\r\n" in GBK.
bool rewriteDropFile(const QString &path, const QString &firstLine);

} // namespace pbx
