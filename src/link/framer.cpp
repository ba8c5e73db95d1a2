#include "link/framer.h"

#include "link/hexcodec.h"

namespace pbx {

namespace {
constexpr char Terminator = char(0xEB);

// Cuts every message that ends in an EB byte off the front of buffer.
QStringList cutMessages(QByteArray &buffer)
{
    QStringList messages;
    qsizetype start = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (buffer.at(i) == Terminator) {
            messages.append(HexCodec::toText(buffer.mid(start, i + 1 - start)));
            start = i + 1;
        }
    }
    buffer.remove(0, start);
    return messages;
}
} // namespace

QStringList SerialFramer::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    return cutMessages(m_buffer);
}

QString SerialFramer::pending() const
{
    return HexCodec::toText(m_buffer);
}

QStringList NetworkFramer::feed(const QByteArray &block)
{
    m_buffer.append(block);
    for (qsizetype i = 0; i + 1 < m_buffer.size(); ++i) {
        if (m_buffer.at(i) == Terminator && m_buffer.at(i + 1) == Terminator) {
            m_buffer[i] = char(0x0B);
            ++i; // pairs do not overlap: the second EB stays a terminator
        }
    }
    return cutMessages(m_buffer);
}

QString NetworkFramer::pending() const
{
    return HexCodec::toText(m_buffer);
}

} // namespace pbx
