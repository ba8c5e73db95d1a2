#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pbx {

// Cutting the received byte stream into PBX messages. Both framers are pure:
// bytes in, complete messages (upper-case hex text, terminator "EB" included)
// out, in arrival order. The rest of an unfinished message stays buffered for
// the next call. Buffers are kept as bytes; that is the same as keeping the
// hex text, since the text only ever holds whole bytes.

// Serial link: every EB byte ends a message, wherever it stands. There is no
// fix-up and no escape, so the bytes EA 41 01 EB EB give "EA4101EB" and "EB".
class SerialFramer
{
public:
    QStringList feed(const QByteArray &bytes);
    void clear() { m_buffer.clear(); }
    QString pending() const;

private:
    QByteArray m_buffer;
};

// Network link, per block read from the socket:
//  1. append the block to the buffer;
//  2. turn every pair of bytes EB EB into 0B EB (left to right, pairs not
//     overlapping): a data byte EB directly before the terminator arrives as
//     0B, so "EA4101EBEB" gives "EA41010BEB";
//  3. cut a message at every EB byte.
// All of this works on whole bytes: a hex digit pair that only looks like "EB"
// across a byte boundary (the bytes 0E B5) is data, not a terminator.
// After step 3 the buffer never holds an EB, so the pair rule can only join
// bytes of the same read: an EB that ends one read has already ended its
// message, and an EB that starts the next read is a stray terminator that
// comes out as the message "EB".
class NetworkFramer
{
public:
    QStringList feed(const QByteArray &block);
    void clear() { m_buffer.clear(); }
    QString pending() const;

private:
    QByteArray m_buffer;
};

} // namespace pbx
