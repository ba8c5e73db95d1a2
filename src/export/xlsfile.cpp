/*
 * Writes rows as an Excel 97-2003 workbook, and picks between that format and Excel 2007 by file
 * name. The whole workbook stream is built in memory first, so an export that was stopped or does
 * not fit ends before a file is opened. The stream is then stored as the "Workbook" entry of a
 * compound file through libgsf, whose outputs are closed from the inner one outwards.
 */
#include "export/biff8.h"
#include "export/excelexport.h"

#include <QFile>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

namespace pbx {

namespace {

// Excel reads workbooks whose stream sits in the compound file's short
// stream badly, so small workbooks are padded past its 4096-byte cut-off.
constexpr int kMinStreamSize = 4096;

QString gsfMessage(const GError *error, const QString &fallback)
{
    return error && error->message ? QString::fromUtf8(error->message) : fallback;
}

ExportResult failed(const QString &error)
{
    return {ExportResult::WriteFailed, error};
}

} // namespace

ExportResult ExportModelToXls(QAbstractItemModel &model, const QString &fileName, const GridExportOptions &options)
{
    ExportSource source(model, options);
    return WriteXls(source, fileName);
}

ExportResult WriteXls(ExportRows &rows, const QString &fileName)
{
    QString error;
    QByteArray stream = Biff8::workbookStream(rows, &error);
    // Asked before the check for an empty stream, so that a stopped export is not reported as too
    // large.
    if (rows.stopped())
        return {ExportResult::Cancelled, error};
    if (stream.isEmpty())
        return {ExportResult::TooLarge, error};
    // A 3000-byte stream gains 1096 zero bytes.
    if (stream.size() < kMinStreamSize)
        stream.append(QByteArray(kMinStreamSize - stream.size(), '\0'));

    // A function-local static is initialised once, even when several writer threads arrive here
    // together.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(initialised);

    // The stdio sink writes to a temporary file and renames it over the
    // target only when closed cleanly, so a failed export leaves no half file.
    GError *err = nullptr;
    GsfOutput *sink = gsf_output_stdio_new(QFile::encodeName(fileName).constData(), &err);
    if (!sink) {
        const QString msg = gsfMessage(err, QStringLiteral("无法创建文件"));
        if (err)
            g_error_free(err);
        return failed(msg);
    }
    GsfOutfile *ole = gsf_outfile_msole_new(sink);
    // The compound file holds its own reference to the sink, so ours can go at once; when ole is
    // null this releases the sink.
    g_object_unref(sink);
    if (!ole)
        return failed(QStringLiteral("无法创建文件"));

    GsfOutput *book = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = book != nullptr;
    QString msg;
    if (book) {
        ok = gsf_output_write(book, gsize(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
        if (!gsf_output_close(book))
            ok = false;
        // The error belongs to book, so its text is copied before the unref below.
        if (!ok)
            msg = gsfMessage(gsf_output_error(book), QStringLiteral("写入文件失败"));
        g_object_unref(book);
    }
    // The close stands first in the condition so that it runs even after a failure; testing ok
    // second keeps the earlier message from being overwritten.
    if (!gsf_output_close(GSF_OUTPUT(ole)) && ok) {
        ok = false;
        msg = gsfMessage(gsf_output_error(GSF_OUTPUT(ole)), QStringLiteral("写入文件失败"));
    }
    g_object_unref(ole);
    if (!ok)
        return failed(msg.isEmpty() ? QStringLiteral("写入文件失败") : msg);
    return {ExportResult::Ok, {}};
}

bool IsXlsxName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

ExportResult ExportModelToExcel(QAbstractItemModel &model, const QString &fileName, const GridExportOptions &options)
{
    if (IsXlsxName(fileName))
        return ExportModelToXlsx(model, fileName, options);
    return ExportModelToXls(model, fileName, options);
}

} // namespace pbx
