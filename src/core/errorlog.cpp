#include "errorlog.h"

#include "core/clock.h"
#include "core/gbk.h"
#include "core/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <vector>

namespace pbx {

namespace {

const QString kCapNote = QStringLiteral("今日错误日志已达 %1 MB 上限，此后的记录不再写入").arg(kErrorLogDailyCap >> 20);

// Failures of one kind within one minute of the clock: the first is written,
// the others only counted, and the count is written once the minute is over.
struct Repeat
{
    qint64 minute = 0;  // minutes since the epoch of the first failure
    QDateTime last;     // the latest one, whose text the count line carries
    QString lastText;
    qint64 suppressed = 0;
    QString file; // where the first one went
};

// A faulty module can raise many kinds at once; past this many the log takes
// each line as it comes and only the daily cap holds it.
constexpr int kTrackedKinds = 256;

QMutex mutex;
QHash<QString, Repeat> repeats;
QString cappedFile; // the last file known to end in the cap note
bool flushRegistered = false;

// The kind of a failure: its text with every number and hex run that holds a
// digit (frames, ports, times, row counts) masked, so "PBX message EA10EB:
// payload byte 1 is missing" and the same fault in EA1AEB are one kind.
QString kindOf(const QString &message)
{
    QString kind;
    kind.reserve(message.size());
    auto isHex = [](QChar c) {
        const ushort u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    };
    for (int i = 0; i < message.size();) {
        if (!isHex(message.at(i))) {
            kind += message.at(i++);
            continue;
        }
        int end = i;
        bool digit = false;
        while (end < message.size() && isHex(message.at(end)))
            digit |= message.at(end++).isDigit();
        if (digit)
            kind += QLatin1Char('#');
        else
            kind += QStringView(message).mid(i, end - i);
        i = end;
    }
    return kind;
}

qint64 minuteOf(const QDateTime &t)
{
    return t.toSecsSinceEpoch() / 60;
}

bool endsWithNote(QFile &f)
{
    const QByteArray note = Gbk::encode(kCapNote) + '\n';
    if (f.size() < note.size() || !f.seek(f.size() - note.size()))
        return false;
    return f.read(note.size()) == note;
}

QString folder()
{
    return ProgramFolder::file(QStringLiteral("ErrorLog"));
}

QString fileOf(const QDateTime &at)
{
    return folder() + QLatin1Char('/') + at.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
}

// Appends one line to the day's file of `at`, unless the day's file has
// reached the cap: then the cap note is written once and the line dropped.
bool appendLine(const QDateTime &at, const QString &message)
{
    // The day's file only grows, so appending one line gives the same file as
    // reading it whole and writing it back, without rewriting older lines.
    // The folder is made when the file cannot be opened, not for every line.
    const QString name = fileOf(at);
    QFile f(name);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append)
        && (!QDir().mkpath(folder()) || !f.open(QIODevice::ReadWrite | QIODevice::Append)))
        return false;
    // The log holds call records that could not be stored, whole: a new
    // day's file is made the owner's only.
    if (f.size() == 0)
        restrictToOwner(name);
    const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ');
    QByteArray line;
    bool written = false;
    if (f.size() >= kErrorLogDailyCap) {
        // A disk filled by the log would lose the call records: the rest of
        // the day is not logged.
        if (name != cappedFile && !endsWithNote(f)) {
            line = Gbk::encode(stamp + kCapNote + QLatin1Char('\n'));
            f.write(line);
        }
        cappedFile = name;
    } else {
        line = Gbk::encode(stamp + message + QLatin1Char('\n'));
        written = f.write(line) == line.size();
    }
    f.close();
    return written && f.error() == QFileDevice::NoError;
}

// Writes the count lines of the kinds whose minute is over (all of them when
// minute is negative), oldest first.
void flushEnded(qint64 minute)
{
    std::vector<Repeat> ended;
    for (auto it = repeats.begin(); it != repeats.end();) {
        if (minute >= 0 && it->minute == minute) {
            ++it;
            continue;
        }
        if (it->suppressed > 0)
            ended.push_back(*it);
        it = repeats.erase(it);
    }
    std::sort(ended.begin(), ended.end(), [](const Repeat &a, const Repeat &b) { return a.last < b.last; });
    for (const Repeat &r : ended)
        appendLine(r.last, r.lastText + QStringLiteral(" (重复 %1 次)").arg(r.suppressed));
}

} // namespace

bool WriteErrorLogWhole(const QString &message)
{
    QMutexLocker lock(&mutex);
    const QDateTime now = Clock::now();
    flushEnded(minuteOf(now));
    return appendLine(now, message);
}

bool WriteErrorLog(const QString &message)
{
    QMutexLocker lock(&mutex);
    if (!flushRegistered && QCoreApplication::instance()) {
        flushRegistered = true;
        qAddPostRoutine(FlushErrorLog);
    }
    const QDateTime now = Clock::now();
    const qint64 minute = minuteOf(now);
    flushEnded(minute);

    const QString kind = kindOf(message);
    const QString file = fileOf(now);
    const auto it = repeats.find(kind);
    if (it != repeats.end()) {
        // Counted only while the first one still stands in the same file; a
        // log folder moved or cleared away starts the count anew.
        if (it->file == file && QFile::exists(file)) {
            ++it->suppressed;
            it->last = now;
            it->lastText = message;
            return true;
        }
        if (it->suppressed > 0)
            appendLine(it->last, it->lastText + QStringLiteral(" (重复 %1 次)").arg(it->suppressed));
        repeats.erase(it);
    }
    if (repeats.size() < kTrackedKinds)
        repeats.insert(kind, Repeat { minute, now, message, 0, file });
    return appendLine(now, message);
}

void FlushErrorLog()
{
    QMutexLocker lock(&mutex);
    flushEnded(-1);
}

} // namespace pbx
