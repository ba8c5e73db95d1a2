// Arbitrary bytes from the line through both framers and the dispatcher with
// every handler installed, plus the field readers and the SendHex filter.

#include "registerall.h"

#include "core/programfolder.h"
#include "link/framer.h"
#include "link/hexcodec.h"
#include "link/messagefields.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace {

FuzzWorld &world()
{
    static FuzzWorld *w = [] {
        // Handlers write bad messages to the error log; keep it out of the tree.
        static QTemporaryDir dir;
        pbx::ProgramFolder::set(dir.path());
        auto *created = new FuzzWorld;
        registerAllHandlers(*created);
        return created;
    }();
    return *w;
}

void dispatchAll(const QStringList &messages)
{
    for (const QString &m : messages) {
        world().dispatcher().Chuli(m);
        // The readers every handler uses, on whatever the line made of it.
        (void)pbx::payloadLength(m);
        (void)pbx::payloadByte(m, 1);
        (void)pbx::portIndex(m, 2);
        (void)pbx::trunkNumber(m, 1);
        (void)pbx::payloadText(m, 2, 3);
    }
}

// The error log only grows during a run; start it again now and then.
void trimErrorLog()
{
    static unsigned runs = 0;
    if (++runs % 4096 == 0)
        QDir(pbx::ProgramFolder::file(QStringLiteral("ErrorLog"))).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the network hands the rest over: in blocks of
    // 1 to 256 bytes.
    const qsizetype block = qsizetype(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    pbx::SerialFramer serial;
    for (char b : bytes)
        dispatchAll(serial.feed(QByteArray(1, b)));

    pbx::NetworkFramer network;
    for (qsizetype at = 0; at < bytes.size(); at += block)
        dispatchAll(network.feed(bytes.mid(at, block)));

    // The same bytes taken as hex text, as a command given to SendHex.
    (void)pbx::HexCodec::commandBytes(QString::fromLatin1(bytes));

    trimErrorLog();
    return 0;
}
