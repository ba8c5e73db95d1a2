#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace pbx {

// The call-record report: an HTML template with placeholders, rendered into
// the text that the print preview lays out.
//
// Template language:
//   {{name}}                  a value (escaped for HTML); unknown names are empty
//   {{#rows}} ... {{/rows}}   repeated once per row, with the row's values
// The row values are the grid's columns (calling, calledno, addr, usetime,
// endtime, price, addfee, totalfee, zhanghao); outside the row block the
// values are printed (the print time), count and total.
namespace BillReport {

QString templateFileName(); // "BillDetail.frf"

// The template file's text (UTF-8, or GBK when the bytes are not UTF-8).
// False when the file cannot be read.
bool loadTemplate(const QString &path, QString *text);

using Values = QHash<QString, QString>;
QString render(const QString &templ, const Values &values, const QList<Values> &rows);

} // namespace BillReport
} // namespace pbx
