#include "gbk.h"

#include <iconv.h>

#include <cerrno>

namespace pbx::Gbk {

namespace {

// Runs iconv over the whole input. On an invalid or unconvertible sequence the
// callback decides what to append and how many input bytes to skip.
// One converter per direction and thread, opened on first use: opening one
// costs far more than converting a line.
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

template <typename OnBad>
QByteArray convert(const Converter &converter, const QByteArray &in, OnBad onBad)
{
    QByteArray out;
    if (!converter.valid())
        return out;
    iconv_t cd = converter.handle();
    out.reserve(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buf[1024];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<int>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated sequence at the end)
            size_t skip = onBad(out, src, srcLeft);
            src += skip;
            srcLeft -= skip;
        }
    }
    // Back to the initial state for the next text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return out;
}

size_t utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

namespace {
bool isAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}
} // namespace

QByteArray encode(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    const QByteArray utf8 = text.toUtf8();
    // Most lines of the settings file and the log are plain ASCII, which GBK
    // keeps as it stands; iconv costs far more than the copy.
    if (isAscii(utf8.constData(), utf8.size()))
        return utf8;
    thread_local const Converter toGbk("GBK", "UTF-8");
    return convert(toGbk, utf8, [ok](QByteArray &out, const char *src, size_t left) {
        if (ok)
            *ok = false;
        out.append('?');
        size_t n = utf8SequenceLength(static_cast<unsigned char>(*src));
        return n > left ? left : n;
    });
}

QString decode(const QByteArray &bytes, bool *ok)
{
    if (isAscii(bytes.constData(), bytes.size())) {
        if (ok)
            *ok = true;
        return QString::fromLatin1(bytes);
    }
    bool good = true;
    thread_local const Converter fromGbk("UTF-8", "GBK");
    const QByteArray utf8 = convert(fromGbk, bytes, [&good](QByteArray &out, const char *, size_t) {
        good = false;
        out.append("\xEF\xBF\xBD");
        return size_t(1);
    });
    if (ok)
        *ok = good;
    return QString::fromUtf8(utf8);
}

} // namespace pbx::Gbk
