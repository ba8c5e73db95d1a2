#pragma once

// Filling a benchmark's database: rows added through one prepared statement
// in transactions of 50,000 until the table holds the number wanted.

#include "db/database.h"

#include <QSqlQuery>
#include <QString>

#include <functional>

// Adds rows to `table` with the statement `insert` until the table holds
// `target` rows; `bind` binds the values of the row that will be number n
// (counted from 0 over the whole table).
inline void fillTable(pbx::Database &db, const QString &table, const QString &insert, qint64 target,
                      const std::function<void(QSqlQuery &, qint64)> &bind)
{
    qint64 have = db.scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    QSqlQuery q(db.connection());
    while (have < target) {
        db.transaction();
        q.prepare(insert);
        for (int i = 0; i < 50000 && have < target; ++i, ++have) {
            bind(q, have);
            q.exec();
        }
        db.commit();
    }
}
