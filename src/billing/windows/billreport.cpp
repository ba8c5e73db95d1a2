/*
 * Fills an HTML template with values: loadTemplate reads the text, and render cuts it at the row
 * markers, fills the row block once per row and the parts around it once.
 */
#include "billing/windows/billreport.h"

#include "billing/windows/textdecode.h"

#include <QFile>
#include <QRegularExpression>

namespace pbx::BillReport {

namespace {

const QString kRowsBegin = QStringLiteral("{{#rows}}");
const QString kRowsEnd = QStringLiteral("{{/rows}}");

QString fill(const QString &text, const Values &values)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{\\s*([A-Za-z0-9_]+)\\s*\\}\\}"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous placeholder and this one; the rest after the last
        // match is added below the loop.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += values.value(m.captured(1)).toHtmlEscaped();
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString templateFileName()
{
    return QStringLiteral("BillDetail.frf");
}

bool loadTemplate(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = decodeUtf8OrGbk(file.readAll());
    return true;
}

QString render(const QString &templ, const Values &values, const QList<Values> &rows)
{
    const qsizetype begin = templ.indexOf(kRowsBegin);
    const qsizetype end = begin < 0 ? -1 : templ.indexOf(kRowsEnd, begin);
    // Without a complete pair of markers the whole template is filled once and rows is ignored. A
    // lone marker stays in the output, since '#' and '/' do not match the placeholder pattern.
    if (begin < 0 || end < 0)
        return fill(templ, values);
    const QString rowText = templ.mid(begin + kRowsBegin.size(), end - begin - kRowsBegin.size());
    QString body;
    for (const Values &row : rows)
        body += fill(rowText, row);
    return fill(templ.left(begin), values) + body + fill(templ.mid(end + kRowsEnd.size()), values);
}

} // namespace pbx::BillReport
