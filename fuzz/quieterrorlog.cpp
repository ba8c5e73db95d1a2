// The error log of a fuzz run: taken instead of the console's own (the
// linker then never pulls that object from the library, as long as every
// function of core/errorlog.h is defined here). Most inputs are bad
// messages and each would log a line: a folder check, a file and an encoding
// per message were most of a run's time. The log's own rules (repeats, the
// daily cap) are tested on their own; here only the text is built, so the
// handlers' messages are still formatted from whatever the line made of them.

#include "core/errorlog.h"

namespace pbx {

bool WriteErrorLog(const QString &message)
{
    // Read the text as a writer would, so a handler that built it from
    // freed memory is still caught.
    volatile ushort sum = 0;
    for (QChar c : message)
        sum = ushort(sum + c.unicode());
    return false;
}

bool WriteErrorLogWhole(const QString &message)
{
    return WriteErrorLog(message);
}

void FlushErrorLog() { }

} // namespace pbx
