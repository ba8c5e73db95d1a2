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
//
// Each call looks only at the bytes it is given: the buffer never holds a
// terminator, so what came before cannot end a message. No message of the
// exchange is longer than a few dozen bytes, so the buffer is bounded: an
// unfinished message that grows past MaxMessageBytes is dropped at the end of
// the read that made it too long, and a complete message longer than that is
// dropped instead of handed on. Whatever follows starts afresh, so a peer that
// sends megabytes without a terminator costs neither time nor memory.
class FramerBuffer
{
public:
    static constexpr qsizetype MaxMessageBytes = 1024;

    void clear() { m_buffer.clear(); }
    QString pending() const;
    qsizetype pendingBytes() const { return m_buffer.size(); }

    // Bytes dropped as overlong since the framer was made.
    qint64 droppedBytes() const { return m_droppedBytes; }
    // True once for each run of overlong data: at its first drop, and again
    // only after a message of a sound length has come through. The owner logs
    // it, so a stream of garbage gives one line, not one per read.
    bool takeOverlongNotice();

protected:
    // Cuts block, which must start after the last terminator seen, at every
    // EB byte.
    QStringList cut(const QByteArray &block);

private:
    void drop(qsizetype bytes);

    QByteArray m_buffer;
    qint64 m_droppedBytes = 0;
    bool m_overlong = false;  // inside a run of overlong data
    bool m_noticeDue = false; // that run has not been reported yet
};

// Serial link: every EB byte ends a message, wherever it stands. There is no
// fix-up and no escape, so the bytes EA 41 01 EB EB give "EA4101EB" and "EB".
class SerialFramer : public FramerBuffer
{
public:
    QStringList feed(const QByteArray &bytes) { return cut(bytes); }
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
class NetworkFramer : public FramerBuffer
{
public:
    QStringList feed(const QByteArray &block);
};

} // namespace pbx
