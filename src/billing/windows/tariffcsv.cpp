/*
 * Moves tariff rows between CSV text and the table telecode. On the way in, the bytes are decoded
 * and split into records, each record is checked into a row or a refusal with its line, and the
 * import then compares each row with the stored ones to add, update or leave it. On the way out,
 * the table is read in prefix order and written with the same eight columns. The column order is
 * shared by the header line, the reader, the writer and the SQL lists, so a change to one needs
 * the others changed too.
 */
#include "billing/windows/tariffcsv.h"

#include "billing/windows/textdecode.h"
#include "core/backgroundwork.h"
#include "core/errorlog.h"
#include "db/services.h"

#include <QRegularExpression>
#include <QSqlError>

namespace pbx::TariffCsv {

namespace {

const int kFieldCount = 8;

// Accepts one to nine digits with blanks around them, so the value is at most 999999999 and cannot
// overflow. A sign, a decimal point or an empty field fails, and then out keeps its old value.
bool toCount(const QString &text, qint64 *out)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return false;
    *out = t.toLongLong();
    return true;
}

// Quotes a field only when a comma, quote or line break would otherwise break the record. The text
// A"B becomes "A""B", which split() turns back into A"B.
QString quoteField(const QString &field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n'))
        && !field.contains(QLatin1Char('\r')))
        return field;
    QString f = field;
    f.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + f + QLatin1Char('"');
}

// An empty record gives an empty string here through value(0), so it is simply no header.
bool isHeader(const QStringList &record)
{
    const QString first = record.value(0).trimmed();
    return first.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0 || first == QStringLiteral("区号");
}

// Checks one record; an empty reason means it fits.
QString readRow(const QStringList &fields, TariffRow *row)
{
    if (fields.size() < kFieldCount)
        return QStringLiteral("列数不足");
    // Extra fields are let through while blank, as trailing commas produce them; a ninth field
    // with text refuses the record.
    for (int i = kFieldCount; i < fields.size(); ++i)
        if (!fields.at(i).trimmed().isEmpty())
            return QStringLiteral("列数过多");
    static const QRegularExpression prefix(QStringLiteral("^[0-9]{1,6}$"));
    row->code = fields.at(0).trimmed();
    if (!prefix.match(row->code).hasMatch())
        return QStringLiteral("区号应为1至6位数字");
    row->addr = fields.at(1).trimmed();
    qint64 type = 0;
    if (!toCount(fields.at(2), &type) || type < 1 || type > 9)
        return QStringLiteral("类型应为1至9");
    row->type = int(type);
    // The targets stand in column order: numbers[0] takes field 3 (firsttime) and numbers[4] takes
    // field 7 (handlefeefixed).
    qint64 *numbers[] = { &row->firsttime, &row->firstrate, &row->everytime, &row->everyrate, &row->handlefeefixed };
    for (int i = 0; i < 5; ++i)
        if (!toCount(fields.at(3 + i), numbers[i]))
            return QStringLiteral("时长和费率应为不小于0的整数");
    return QString();
}

// Reads by position, so the SELECT in import() must list addr first and handlefeefixed last. The
// code is not compared, being the key the row was found by.
bool sameValues(const QSqlQuery &q, const TariffRow &r)
{
    return q.value(0).toString() == r.addr && q.value(1).toInt() == r.type && q.value(2).toLongLong() == r.firsttime
        && q.value(3).toLongLong() == r.firstrate && q.value(4).toLongLong() == r.everytime && q.value(5).toLongLong() == r.everyrate
        && q.value(6).toLongLong() == r.handlefeefixed;
}

} // namespace

QString headerLine()
{
    return QStringLiteral("code,addr,type,firsttime,firstrate,everytime,everyrate,handlefeefixed");
}

// Walks the text once, with quoted telling whether commas and line breaks are data or separators.
// A quote opens quoting anywhere in a field, not just at its start. An empty line comes out as a
// record with one empty field.
QList<QStringList> split(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool any = false; // the current record has begun
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one; the second is skipped so that it
                // does not end the quoting.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CR LF ends one record, not two; a lone CR or LF ends one as well.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Takes a last line without a line break. After "a,b" plus a break any is false and no empty
    // record is added, while a text ending in "a," still gives the fields "a" and "".
    if (any) {
        record << field;
        records << record;
    }
    return records;
}

TariffCsvContent parse(const QByteArray &bytes)
{
    TariffCsvContent content;
    const QList<QStringList> records = split(decodeUtf8OrGbk(bytes));
    // Line numbers count physical lines so the summary points at the file as
    // a text editor shows it; quoted line breaks are rare in tariff tables.
    int line = 0;
    for (int i = 0; i < records.size(); ++i) {
        const QStringList &record = records.at(i);
        ++line;
        for (const QString &f : record)
            line += f.count(QLatin1Char('\n'));
        // Only the first record can be a header; the same text further down goes through readRow
        // and is refused for its prefix.
        if (i == 0 && isHeader(record))
            continue;
        // A line of commas alone has several fields, so it is not blank here and ends up refused.
        if (record.size() == 1 && record.first().trimmed().isEmpty())
            continue; // blank line
        TariffRow row;
        const QString reason = readRow(record, &row);
        if (reason.isEmpty())
            content.rows << row;
        else
            content.refused << TariffCsvRefusal { line, reason };
    }
    return content;
}

// Only code and addr can hold characters that need quoting; the other columns are plain numbers.
QByteArray write(const QList<TariffRow> &rows)
{
    QString text = headerLine() + QLatin1String("\r\n");
    for (const TariffRow &r : rows) {
        text += QStringList { quoteField(r.code), quoteField(r.addr), QString::number(r.type),
                              QString::number(r.firsttime), QString::number(r.firstrate),
                              QString::number(r.everytime), QString::number(r.everyrate),
                              QString::number(r.handlefeefixed) }
                    .join(QLatin1Char(','))
            + QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// The list is empty both for an empty table and for a failed query, and only ok tells them apart.
// The rowid in the ordering keeps rows of the same prefix in a fixed order.
QList<TariffRow> readTable(bool *ok)
{
    QList<TariffRow> rows;
    auto q = NewQuery(QStringLiteral("SELECT code, addr, \"type\", firsttime, firstrate, everytime, everyrate, "
                                     "handlefeefixed FROM telecode ORDER BY code, rowid"));
    if (ok)
        *ok = q->isActive();
    while (q->next()) {
        TariffRow r;
        r.code = q->value(0).toString();
        r.addr = q->value(1).toString();
        r.type = q->value(2).toInt();
        r.firsttime = q->value(3).toLongLong();
        r.firstrate = q->value(4).toLongLong();
        r.everytime = q->value(5).toLongLong();
        r.everyrate = q->value(6).toLongLong();
        r.handlefeefixed = q->value(7).toLongLong();
        rows << r;
    }
    return rows;
}

// Runs on the shared connection without a cancel flag, so it goes on to the end or to an error.
// The lambda may hold progress by reference because the import finishes before this function
// returns.
TariffImportSummary import(const TariffCsvContent &content, const Progress &progress)
{
    WorkControl control;
    if (progress)
        control.progress = [&progress](qint64 done, qint64 total) { progress(int(done), int(total)); };
    return import(Database::shared(), content, control);
}

// Looks up and stores row by row inside one transaction, so a prefix listed twice in the file
// finds the row its first line added. With a new prefix and different values, that counts one
// added and one changed, and the later line's values stay.
TariffImportSummary import(Database& db, const TariffCsvContent& content, const WorkControl& control)
{
    TariffImportSummary summary;
    summary.refused = content.refused.size();
    if (!db.transaction()) {
        summary.ok = false;
        summary.error = db.lastError();
        WriteErrorLog(summary.error);
        return summary;
    }
    QSqlQuery find(db.connection());
    QSqlQuery store(db.connection());
    const int total = content.rows.size();
    int done = 0;
    for (const TariffRow &r : content.rows) {
        if (control.cancelled()) {
            // Replacing both queries lets go of their statements before the transaction ends; the
            // failure path and the commit below do the same.
            find = QSqlQuery(db.connection());
            store = QSqlQuery(db.connection());
            db.rollback();
            summary.ok = false;
            summary.cancelled = true;
            // The rollback undid the rows counted so far, so the counts go back to zero; refused
            // stays, as it comes from parsing.
            summary.added = summary.changed = summary.unchanged = 0;
            return summary;
        }
        // The code stands last because both the INSERT and the UPDATE bind it last, so one list
        // serves both.
        const QVariantList values { r.addr, r.type, r.firsttime, r.firstrate, r.everytime, r.everyrate,
                                    r.handlefeefixed, r.code };
        bool ok = db.run(find,
                         QStringLiteral("SELECT addr, \"type\", firsttime, firstrate, everytime, everyrate, "
                                        "handlefeefixed FROM telecode WHERE code = ?"),
                         { r.code });
        bool known = false;
        bool differs = false;
        // A prefix may have several rows, and one that differs is enough. With two rows stored,
        // one equal and one not, the UPDATE sets both and changed rises by one.
        while (ok && find.next()) {
            known = true;
            differs = differs || !sameValues(find, r);
        }
        // Ends the read before the same table is written and leaves the query ready for the next
        // row.
        find.finish();
        if (ok && !known) {
            ok = db.run(store,
                        QStringLiteral("INSERT INTO telecode (addr, \"type\", firsttime, firstrate, everytime, "
                                       "everyrate, handlefeefixed, code) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        values);
            ++summary.added;
        } else if (ok && differs) {
            ok = db.run(store,
                        QStringLiteral("UPDATE telecode SET addr = ?, \"type\" = ?, firsttime = ?, firstrate = ?, "
                                       "everytime = ?, everyrate = ?, handlefeefixed = ? WHERE code = ?"),
                        values);
            ++summary.changed;
        } else if (ok) {
            ++summary.unchanged;
        }
        // The counters above rise even when the statement failed, which is why they are cleared
        // here. The error text is taken before the rollback runs.
        if (!ok) {
            summary.ok = false;
            summary.error = db.lastError();
            WriteErrorLog(summary.error);
            find = QSqlQuery(db.connection());
            store = QSqlQuery(db.connection());
            db.rollback();
            summary.added = summary.changed = summary.unchanged = 0;
            return summary;
        }
        control.report(++done, total);
    }
    find = QSqlQuery(db.connection());
    store = QSqlQuery(db.connection());
    // Until the commit succeeds nothing is stored, so a failed one is rolled back and reported
    // with zero counts like a failed row.
    if (!db.commit()) {
        summary.ok = false;
        summary.error = db.lastError();
        WriteErrorLog(summary.error);
        db.rollback();
        summary.added = summary.changed = summary.unchanged = 0;
    }
    return summary;
}

} // namespace pbx::TariffCsv
