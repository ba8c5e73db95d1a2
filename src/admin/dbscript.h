#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace pbx {

// A database creation script ("dbsql.bpl"): SQL batches separated by lines
// that read "GO" in any case, with surrounding blanks ignored ("GO;" is SQL,
// not a separator).
bool isBatchSeparator(const QString &line);

// The script's lines decoded: UTF-8 when the bytes are valid UTF-8, else GBK
// (the code page of scripts written by hand on the front-desk machines).
QStringList scriptLines(const QByteArray &bytes);

// The batches in order: each batch is its trimmed lines joined with CR LF.
// Text after the last "GO" is a batch of its own when it is not blank, and
// blank batches (two "GO" lines in a row) are left out.
QStringList scriptBatches(const QStringList &lines);

struct ScriptResult {
    bool ok = false;
    QString error; // the failing batch's error, for the error log
};

// Runs the script's batches on db inside one transaction: either every
// batch runs and the transaction is committed, or it is rolled back.
// lineDone is called after every line of the script.
ScriptResult runScript(QSqlDatabase db, const QStringList &lines, const std::function<void()> &lineDone = {});

} // namespace pbx
