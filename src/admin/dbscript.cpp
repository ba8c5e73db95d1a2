/*
 * Turns the bytes of a creation script into lines, groups the lines into batches at each "GO", and
 * runs the batches in one transaction. walk() holds the grouping rule for both scriptBatches and
 * runScript, so the batches listed are the same as the batches run.
 */
#include "admin/dbscript.h"

#include "core/gbk.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

namespace pbx {

bool isBatchSeparator(const QString &line)
{
    return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

QStringList scriptLines(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString performs the conversion, so hasError() means something only
    // afterwards. Stateless makes a sequence cut off at the end an error too.
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = Gbk::decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // CR LF must go first; otherwise each pair would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty piece: "a\nGO\n" splits into three and counts as two
    // lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {
// Walks the script line by line: batch(sql) for each batch to run (false
// stops the walk), lineDone after each line.
bool walk(const QStringList &lines, const std::function<bool(const QString &)> &batch,
          const std::function<void()> &lineDone)
{
    QString pending;
    for (const QString &line : lines) {
        if (isBatchSeparator(line)) {
            // A failing batch stops here, before lineDone is called for its "GO" line.
            if (!pending.trimmed().isEmpty() && !batch(pending))
                return false;
            pending.clear();
        } else {
            // The break goes before each line, so "a", "b", "GO" gives "\r\na\r\nb", with a
            // leading break.
            pending += QLatin1String("\r\n") + line.trimmed();
        }
        if (lineDone)
            lineDone();
    }
    // Statements after the last "GO" are part of the script too.
    return pending.trimmed().isEmpty() || batch(pending);
}
} // namespace

QStringList scriptBatches(const QStringList &lines)
{
    QStringList batches;
    walk(
        lines,
        [&batches](const QString &sql) {
            batches << sql;
            return true;
        },
        {});
    return batches;
}

ScriptResult runScript(QSqlDatabase db, const QStringList &lines, const std::function<void()> &lineDone)
{
    ScriptResult result;
    if (!db.transaction()) {
        result.error = db.lastError().text();
        return result;
    }
    QSqlQuery q(db);
    const bool ran = walk(
        lines,
        [&q, &result](const QString &sql) {
            if (q.exec(sql))
                return true;
            result.error = q.lastError().text();
            return false;
        },
        lineDone);
    // Releases the last statement before the transaction ends.
    q.finish();
    if (ran && db.commit()) {
        result.ok = true;
        return result;
    }
    // When a batch failed, its error is already set; only a failed commit is read here, before
    // rollback can change lastError().
    if (ran)
        result.error = db.lastError().text();
    db.rollback();
    return result;
}

} // namespace pbx
