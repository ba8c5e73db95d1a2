#include "ini.h"

#include "core/gbk.h"

#include <QFile>
#include <QSaveFile>

#include <vector>

namespace pbx {

namespace {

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

bool readFile(const QString &file, QByteArray *data, bool *exists)
{
    QFile f(file);
    *exists = f.exists();
    if (!*exists)
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *data = f.readAll();
    return true;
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

Location locate(const std::vector<RawLine> &lines, const QString &section, const QString &key)
{
    Location loc;
    bool inSection = false;
    bool firstInstance = false;
    for (int i = 0; i < int(lines.size()); ++i) {
        const ParsedLine p = parse(lines[size_t(i)].text);
        switch (p.kind) {
        case ParsedLine::Section:
            inSection = p.name == section;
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
            if (loc.keyLine < 0 && p.name == key)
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
    const QString k = key.trimmed();
    return !hasBreak(section) && !hasBreak(key) && !hasBreak(value) && !k.isEmpty()
        && !k.contains(QLatin1Char('=')) && !k.startsWith(QLatin1Char('['))
        && !k.startsWith(QLatin1Char(';')) && !section.contains(QLatin1Char(']'));
}

} // namespace

QString ReadIni(const QString &file, const QString &section, const QString &key, const QString &defaultValue)
{
    QByteArray data;
    bool exists = false;
    if (!readFile(file, &data, &exists) || !exists)
        return defaultValue;
    const std::vector<RawLine> lines = splitLines(data);
    const Location loc = locate(lines, section.trimmed(), key.trimmed());
    if (loc.keyLine < 0)
        return defaultValue;
    const ParsedLine p = parse(lines[size_t(loc.keyLine)].text);
    // A line with bytes that are not GBK has no trustworthy value.
    return p.decoded ? p.value : defaultValue;
}

bool WriteIni(const QString &file, const QString &section, const QString &key, const QString &value)
{
    if (!writable(section, key, value))
        return false;
    QByteArray data;
    bool exists = false;
    if (!readFile(file, &data, &exists))
        return false; // never replace a file we could not read

    std::vector<RawLine> lines = splitLines(data);
    // New lines follow the style the file already has.
    const QByteArray eol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray entry = Gbk::encode(key.trimmed()) + '=' + Gbk::encode(value);

    const Location loc = locate(lines, section.trimmed(), key.trimmed());
    auto insertAfter = [&](int index, QByteArray text) {
        if (index >= 0 && lines[size_t(index)].end.isEmpty())
            lines[size_t(index)].end = eol;
        lines.insert(lines.begin() + (index + 1), RawLine{std::move(text), eol});
    };
    if (loc.keyLine >= 0) {
        lines[size_t(loc.keyLine)].text = entry;
    } else if (loc.header >= 0) {
        insertAfter(loc.lastEntry, entry);
    } else {
        insertAfter(int(lines.size()) - 1, '[' + Gbk::encode(section.trimmed()) + ']');
        insertAfter(int(lines.size()) - 1, entry);
    }

    QByteArray out;
    out.reserve(data.size() + entry.size() + 16);
    for (const RawLine &l : lines)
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
    return f.commit();
}

} // namespace pbx
