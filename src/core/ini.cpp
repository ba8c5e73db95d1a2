#include "ini.h"

#include "core/gbk.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace pbx {

namespace {

// Section and key names match without regard to case, as in the Windows
// programs that write this file too; a write keeps the spelling it finds.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

// One physical line of the file: its bytes without the line end, and the line
// end exactly as it stood ("\r\n", "\n" or nothing on the last line), so a
// write can give every untouched line back byte for byte.
struct RawLine
{
    QByteArray text;
    QByteArray end;
};

std::vector<RawLine> splitLines(const QByteArray &data)
{
    std::vector<RawLine> lines;
    int start = 0;
    while (start < data.size()) {
        const int nl = data.indexOf('\n', start);
        RawLine line;
        if (nl < 0) {
            line.text = data.mid(start);
            start = data.size();
        } else {
            line.text = data.mid(start, nl - start);
            line.end = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.end = "\r\n";
            }
            start = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// What a line means once decoded. The split is made on the decoded text:
// ']' is a valid trail byte of a GBK character, so a byte search could cut a
// Chinese section name in half.
struct ParsedLine
{
    enum Kind { Other, Section, BrokenSection, Key } kind = Other;
    QString name;   // section or key name
    QString value;  // key value
    bool decoded = true;
};

ParsedLine parse(const QByteArray &raw)
{
    ParsedLine p;
    const QString line = Gbk::decode(raw, &p.decoded).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return p;
    if (line.startsWith(QLatin1Char('['))) {
        const int close = line.indexOf(QLatin1Char(']'));
        if (close < 0) {
            p.kind = ParsedLine::BrokenSection;
            return p;
        }
        p.kind = ParsedLine::Section;
        p.name = line.mid(1, close - 1).trimmed();
        return p;
    }
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return p;
    p.kind = ParsedLine::Key;
    p.name = line.left(eq).trimmed();
    p.value = line.mid(eq + 1).trimmed();
    return p;
}

// What a read needs of a file: for each section (folded name) the first
// entry of each key (folded name); an entry whose line is not valid GBK holds
// no value. Keys of a section that appears twice count from both instances.
using ParsedFile = QHash<QString, QHash<QString, std::optional<QString>>>;

ParsedFile parseFile(const QByteArray &data)
{
    ParsedFile out;
    QHash<QString, std::optional<QString>> *current = nullptr;
    for (const RawLine &raw : splitLines(data)) {
        const ParsedLine p = parse(raw.text);
        switch (p.kind) {
        case ParsedLine::Section:
            current = &out[folded(p.name)];
            break;
        case ParsedLine::BrokenSection:
            current = nullptr;
            break;
        case ParsedLine::Key:
            if (current && !current->contains(folded(p.name)))
                current->insert(folded(p.name), p.decoded ? std::optional<QString>(p.value) : std::nullopt);
            break;
        case ParsedLine::Other:
            break;
        }
    }
    return out;
}

// Identifies one version of a file: another program's write changes the
// size, the modification or change time, or (a file replaced by rename) the
// inode.
struct Stamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};
    bool operator==(const Stamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<Stamp> stampOf(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Stamp { st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
}

// Every key read opens the file, but the file is parsed only when it has
// changed since the last parse: a read of many keys from a large file would
// otherwise parse it once per key. A small file is read whole and compared
// with the bytes last parsed, so any change is seen; a large one is judged by
// its stamp alone, which misses only a same-size rewrite within the same
// clock tick of the file system.
constexpr qint64 kComparedBytes = 1 << 20;
constexpr int kCachedFiles = 8;

struct CachedFile
{
    Stamp stamp;
    QByteArray bytes; // small files only
    std::shared_ptr<const ParsedFile> parsed;
};

QMutex cacheMutex;
QHash<QString, CachedFile> &cache()
{
    static QHash<QString, CachedFile> c;
    return c;
}

void forget(const QString &file)
{
    QMutexLocker lock(&cacheMutex);
    cache().remove(file);
}

// The parsed file, or nothing when it does not exist or cannot be read.
std::shared_ptr<const ParsedFile> parsedFile(const QString &file)
{
    const std::optional<Stamp> stamp = stampOf(file);
    if (!stamp || stamp->size > MaxIniBytes)
        return nullptr;
    const bool small = stamp->size <= kComparedBytes;
    if (!small) {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(file);
        if (it != cache().constEnd() && it->stamp == *stamp)
            return it->parsed;
    }
    // Stamped before reading: a change made while we read gives a new stamp,
    // so the next read parses again.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray data = f.read(MaxIniBytes + 1);
    if (data.size() > MaxIniBytes)
        return nullptr;
    if (small) {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(file);
        if (it != cache().constEnd() && it->parsed && it->bytes == data)
            return it->parsed;
    }
    auto parsed = std::make_shared<const ParsedFile>(parseFile(data));
    QMutexLocker lock(&cacheMutex);
    if (cache().size() >= kCachedFiles && !cache().contains(file))
        cache().clear();
    cache().insert(file, CachedFile { *stamp, small ? data : QByteArray(), parsed });
    return parsed;
}

bool readFile(const QString &file, QByteArray *data, bool *exists)
{
    QFile f(file);
    *exists = f.exists();
    if (!*exists)
        return true;
    if (f.size() > MaxIniBytes)
        return false;
    // Read whole at once: no buffer of its own is needed. The read asks for
    // what the file holds (a buffer of the limit's size for every read would
    // cost a megabyte each time); a file that grew meanwhile is read on, and
    // one that grew past the limit is not taken either.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 expected = f.size();
    *data = f.read(expected + 1);
    if (data->size() > expected)
        data->append(f.read(MaxIniBytes + 1 - data->size()));
    return data->size() <= MaxIniBytes;
}

// A file's lines and what each means, as a write walks and changes them.
struct Lines
{
    std::vector<RawLine> raw;
    std::vector<ParsedLine> parsed;

    explicit Lines(const QByteArray &data)
        : raw(splitLines(data))
    {
        parsed.reserve(raw.size());
        for (const RawLine &l : raw)
            parsed.push_back(parse(l.text));
    }
    int size() const { return int(raw.size()); }
    void setText(int at, QByteArray text)
    {
        raw[size_t(at)].text = std::move(text);
        parsed[size_t(at)] = parse(raw[size_t(at)].text);
    }
    void insert(int at, RawLine line)
    {
        parsed.insert(parsed.begin() + at, parse(line.text));
        raw.insert(raw.begin() + at, std::move(line));
    }
};

// The lines of the bytes a write last read or wrote, per file: a run of
// writes (a report sets several keys, most of them to the value they hold)
// decodes the file again only when its bytes differ. The lines follow from
// the bytes alone, so a change by another program is always seen.
struct WrittenFile
{
    QByteArray bytes;
    std::shared_ptr<const Lines> lines;
};

QHash<QString, WrittenFile> &writeCache()
{
    static QHash<QString, WrittenFile> c;
    return c;
}

void keepLines(const QString &file, const QByteArray &data, std::shared_ptr<const Lines> lines)
{
    QMutexLocker lock(&cacheMutex);
    if (data.size() > kComparedBytes) {
        writeCache().remove(file);
        return;
    }
    if (writeCache().size() >= kCachedFiles && !writeCache().contains(file))
        writeCache().clear();
    writeCache().insert(file, WrittenFile { data, std::move(lines) });
}

std::shared_ptr<const Lines> linesOf(const QString &file, const QByteArray &data)
{
    {
        QMutexLocker lock(&cacheMutex);
        const auto it = writeCache().constFind(file);
        if (it != writeCache().constEnd() && it->bytes == data)
            return it->lines;
    }
    auto lines = std::make_shared<const Lines>(data);
    keepLines(file, data, lines);
    return lines;
}

// Walks the lines and reports, for the wanted section, the index of the first
// line holding the key, the first header of the section and the last line
// that belongs to it as a header or a key. -1 where there is none.
struct Location
{
    int keyLine = -1;
    int header = -1;
    int lastEntry = -1;
};

Location locate(const Lines &lines, const QString &section, const QString &key)
{
    Location loc;
    bool inSection = false;
    bool firstInstance = false;
    for (int i = 0; i < lines.size(); ++i) {
        const ParsedLine &p = lines.parsed[size_t(i)];
        switch (p.kind) {
        case ParsedLine::Section:
            inSection = sameName(p.name, section);
            firstInstance = inSection && loc.header < 0;
            if (firstInstance) {
                loc.header = i;
                loc.lastEntry = i;
            }
            break;
        case ParsedLine::BrokenSection:
            // A header we cannot read ends the section before it, so its keys
            // are not taken for keys of that section.
            inSection = false;
            firstInstance = false;
            break;
        case ParsedLine::Key:
            if (!inSection)
                break;
            if (firstInstance)
                loc.lastEntry = i;
            if (loc.keyLine < 0 && sameName(p.name, key))
                loc.keyLine = i;
            break;
        case ParsedLine::Other:
            break;
        }
    }
    return loc;
}

bool writable(const QString &section, const QString &key, const QString &value)
{
    // A line break would split the entry into lines the next read sees as
    // other keys; '=' in a key or ']' in a section could not be read back.
    auto hasBreak = [](const QString &s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    // A character GBK cannot hold would be stored as '?' and read back as
    // another value.
    bool sectionOk = false, keyOk = false, valueOk = false;
    Gbk::encode(section, &sectionOk);
    Gbk::encode(key, &keyOk);
    Gbk::encode(value, &valueOk);
    if (!sectionOk || !keyOk || !valueOk)
        return false;
    const QString k = key.trimmed();
    return !hasBreak(section) && !hasBreak(key) && !hasBreak(value) && !k.isEmpty()
        && !k.contains(QLatin1Char('=')) && !k.startsWith(QLatin1Char('['))
        && !k.startsWith(QLatin1Char(';')) && !section.contains(QLatin1Char(']'));
}


struct Change
{
    QString section;
    QString key;
    QString value;
};

// Sets one key on lines; false when it already held the value.
bool applyChange(Lines &lines, const Change &c, const QByteArray &eol)
{
    const Location loc = locate(lines, c.section.trimmed(), c.key.trimmed());
    if (loc.keyLine >= 0) {
        const QByteArray kept = Gbk::encode(lines.parsed[size_t(loc.keyLine)].name) + '=' + Gbk::encode(c.value);
        if (lines.raw[size_t(loc.keyLine)].text == kept)
            return false; // already so
        lines.setText(loc.keyLine, kept);
        return true;
    }
    const QByteArray entry = Gbk::encode(c.key.trimmed()) + '=' + Gbk::encode(c.value);
    auto insertAfter = [&](int index, QByteArray text) {
        if (index >= 0 && lines.raw[size_t(index)].end.isEmpty())
            lines.raw[size_t(index)].end = eol;
        lines.insert(index + 1, RawLine{std::move(text), eol});
    };
    if (loc.header >= 0) {
        insertAfter(loc.lastEntry, entry);
    } else {
        insertAfter(lines.size() - 1, '[' + Gbk::encode(c.section.trimmed()) + ']');
        insertAfter(lines.size() - 1, entry);
    }
    return true;
}

// Applies the changes to the file in one rewrite; the file stays untouched
// when it holds every value already.
bool writeChanges(const QString &file, const QList<Change> &changes)
{
    QByteArray data;
    bool exists = false;
    if (!readFile(file, &data, &exists))
        return false; // never replace a file we could not read (or one too large to be ours)

    const std::shared_ptr<const Lines> read = linesOf(file, data);
    // New lines follow the style the file already has.
    const QByteArray eol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    forget(file);
    Lines lines = *read;
    bool changed = false;
    for (const Change &c : changes)
        changed |= applyChange(lines, c, eol);
    if (!changed)
        return true;

    QByteArray out;
    out.reserve(data.size() + 64);
    for (const RawLine &l : lines.raw)
        out += l.text + l.end;

    // A temporary file beside the target, renamed over it on commit: a crash
    // leaves either the old file or the new one, never half of one. Only
    // where the folder takes no new file is the file itself rewritten.
    QSaveFile f(file);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    keepLines(file, out, std::make_shared<const Lines>(std::move(lines)));
    return true;
}

// Writes held while a batch is open, per file in the order made.
struct Batch
{
    int depth = 0;
    QHash<QString, QList<Change>> held;
    QStringList order; // files in the order first written
};

Batch &batch()
{
    static Batch b;
    return b;
}

const Change *heldChange(const QString &file, const QString &section, const QString &key)
{
    const Batch &b = batch();
    if (b.depth == 0)
        return nullptr;
    const auto it = b.held.constFind(file);
    if (it == b.held.constEnd())
        return nullptr;
    for (const Change &c : *it)
        if (sameName(c.section.trimmed(), section.trimmed()) && sameName(c.key.trimmed(), key.trimmed()))
            return &c;
    return nullptr;
}

} // namespace

QString ReadIni(const QString &file, const QString &section, const QString &key, const QString &defaultValue)
{
    {
        QMutexLocker lock(&cacheMutex);
        if (const Change *c = heldChange(file, section, key))
            return c->value;
    }
    const std::shared_ptr<const ParsedFile> parsed = parsedFile(file);
    if (!parsed)
        return defaultValue;
    const auto s = parsed->find(folded(section.trimmed()));
    if (s == parsed->end())
        return defaultValue;
    const auto k = s->find(folded(key.trimmed()));
    // A line with bytes that are not GBK has no trustworthy value.
    if (k == s->end() || !k->has_value())
        return defaultValue;
    return **k;
}


bool WriteIni(const QString &file, const QString &section, const QString &key, const QString &value)
{
    if (!writable(section, key, value))
        return false;
    {
        QMutexLocker lock(&cacheMutex);
        Batch &b = batch();
        if (b.depth > 0) {
            QList<Change> &changes = b.held[file];
            if (changes.isEmpty() && !b.order.contains(file))
                b.order << file;
            for (Change &c : changes) {
                if (sameName(c.section.trimmed(), section.trimmed()) && sameName(c.key.trimmed(), key.trimmed())) {
                    c.value = value;
                    return true;
                }
            }
            changes << Change { section, key, value };
            return true;
        }
    }
    return writeChanges(file, { Change { section, key, value } });
}

bool IniTooLarge(const QString &file)
{
    const std::optional<Stamp> stamp = stampOf(file);
    return stamp && stamp->size > MaxIniBytes;
}

void BeginIniBatch()
{
    QMutexLocker lock(&cacheMutex);
    ++batch().depth;
}

bool EndIniBatch()
{
    Batch held;
    {
        QMutexLocker lock(&cacheMutex);
        Batch &b = batch();
        if (b.depth == 0 || --b.depth > 0)
            return true;
        held.held.swap(b.held);
        held.order.swap(b.order);
    }
    bool ok = true;
    for (const QString &file : std::as_const(held.order))
        ok &= writeChanges(file, held.held.value(file));
    return ok;
}

} // namespace pbx
