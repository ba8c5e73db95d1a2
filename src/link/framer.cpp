/*
 * Cuts received bytes at the terminator and keeps the unfinished tail in m_buffer for the next
 * call. The network framer first rewrites doubled terminators, then uses the same cut as the
 * serial one. Overlong data goes through drop, which counts it and raises a notice once per run.
 */
#include "link/framer.h"

#include "link/hexcodec.h"

namespace pbx {

namespace {
constexpr char Terminator = char(0xEB);
} // namespace

QString FramerBuffer::pending() const
{
    return HexCodec::toText(m_buffer);
}

bool FramerBuffer::takeOverlongNotice()
{
    const bool due = m_noticeDue;
    m_noticeDue = false;
    return due;
}

void FramerBuffer::drop(qsizetype bytes)
{
    m_droppedBytes += bytes;
    if (!m_overlong)
        m_noticeDue = true;
    m_overlong = true;
}

QStringList FramerBuffer::cut(const QByteArray &block)
{
    QStringList messages;
    qsizetype start = 0;
    for (qsizetype end = block.indexOf(Terminator); end >= 0; end = block.indexOf(Terminator, start)) {
        // Counts the buffered part and the terminator: 3 bytes held and an EB at offset 1 of the
        // block make 3 + 1 + 1 - 0 = 5.
        const qsizetype length = m_buffer.size() + end + 1 - start;
        if (length > MaxMessageBytes) {
            drop(length);
        } else {
            m_buffer.append(block.constData() + start, end + 1 - start);
            messages.append(HexCodec::toText(m_buffer));
            m_overlong = false;
        }
        m_buffer.clear();
        start = end + 1;
    }
    const qsizetype rest = block.size() - start;
    // Exactly 1024 unfinished bytes are still kept, but their terminator then makes 1025 and the
    // message is dropped.
    if (m_buffer.size() + rest > MaxMessageBytes) {
        drop(m_buffer.size() + rest);
        m_buffer.clear();
    } else {
        m_buffer.append(block.constData() + start, rest);
    }
    return messages;
}

QStringList NetworkFramer::feed(const QByteArray &block)
{
    // The buffer holds no EB, so a pair can only lie inside this block.
    QByteArray fixed = block;
    for (qsizetype i = fixed.indexOf(Terminator); i >= 0 && i + 1 < fixed.size();
         i = fixed.indexOf(Terminator, i + 1)) {
        if (fixed.at(i + 1) == Terminator) {
            fixed[i] = char(0x0B);
            ++i; // pairs do not overlap: the second EB stays a terminator
        }
    }
    return cut(fixed);
}

} // namespace pbx
