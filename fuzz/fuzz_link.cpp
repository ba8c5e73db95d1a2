// Arbitrary bytes from the line through both framers and the dispatcher with
// every handler installed, plus the field readers and the SendHex filter.
// Each framed block is handed over as the link does (one store transaction
// and one settings write per block). A clock of its own moves on 20 s after
// every message and the billable seconds are worked out then, so trunk
// releases price and store records.

#include "registerall.h"

#include "core/clock.h"
#include "core/programfolder.h"
#include "db/database.h"
#include "link/framer.h"
#include "link/hexcodec.h"
#include "link/messagefields.h"
#include "link/pbxlink.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// UTC: moving a local time on looks up the time zone every time.
QDateTime g_now(QDate(2024, 5, 17), QTime(9, 0, 0), Qt::UTC);

FuzzWorld &world()
{
    static FuzzWorld *w = [] {
        // The program folder stays out of the tree, in memory where there is
        // a memory file system: the duty reports write the settings file,
        // and its sync would otherwise wait on the disk. The error log is
        // quieterrorlog.cpp's.
        static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                     ? QStringLiteral("/dev/shm/fuzz_link-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/fuzz_link-XXXXXX"));
        pbx::ProgramFolder::set(dir.path());
        pbx::Clock::setOverride([] { return g_now; });
        auto *created = new FuzzWorld;
        registerAllHandlers(*created);
        return created;
    }();
    return *w;
}

void dispatchAll(const QStringList &messages)
{
    if (messages.isEmpty())
        return;
    // As the link hands a framed block over: the console's store and the
    // settings file take the block's writes at its end, in one go.
    pbx::PbxLink &link = world().console->link();
    emit link.blockStarted();
    for (const QString &m : messages) {
        world().dispatcher().Chuli(m);
        g_now = g_now.addSecs(20);
        world().console->timedTasks().billableSeconds();
        // The readers every handler uses, on whatever the line made of it.
        (void)pbx::payloadLength(m);
        (void)pbx::payloadByte(m, 1);
        (void)pbx::portIndex(m, 2);
        (void)pbx::trunkNumber(m, 1);
        (void)pbx::payloadText(m, 2, 3);
    }
    emit link.blockHandled();
}

// The stored records only grow during a run; start them again now and then,
// so every input costs about the same.
void trimGrowth()
{
    static unsigned runs = 0;
    if (++runs % 4096 != 0)
        return;
    pbx::Database::shared().exec(QStringLiteral("delete from huadan"));
    pbx::Database::shared().exec(QStringLiteral("delete from laidian"));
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

    // One byte at a time, as the serial port hands them over (viewed in
    // place, not copied).
    pbx::SerialFramer serial;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dispatchAll(serial.feed(QByteArray::fromRawData(bytes.constData() + i, 1)));

    pbx::NetworkFramer network;
    for (qsizetype at = 0; at < bytes.size(); at += block)
        dispatchAll(network.feed(bytes.mid(at, block)));

    // The same bytes taken as hex text, as a command given to SendHex.
    (void)pbx::HexCodec::commandBytes(QString::fromLatin1(bytes));

    trimGrowth();
    return 0;
}
