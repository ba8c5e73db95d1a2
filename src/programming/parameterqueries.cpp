#include "programming/parameterqueries.h"

#include "db/database.h"

#include <QSqlQuery>

namespace pbx {

ParameterQueries::ParameterQueries(Database &db)
    : m_db(db)
    , m_qry1(db)
{
}

QString ParameterQueries::statement(int n)
{
    switch (n) {
    case 2: return QStringLiteral("select * from trk order by part");
    case 3: return QStringLiteral("select * from xianyong order by bz");
    case 4: return QStringLiteral("select * from zxfj order by wx");
    case 5: return QStringLiteral("select * from zhmy order by zhanhao");
    case 6: return QStringLiteral("select * from dhfj order by 编号");
    case 7: return QStringLiteral("select part, usernumber, username, \"password\" from yonghu order by part");
    }
    return QString();
}

bool ParameterQueries::reopen(int n)
{
    if (n == 1)
        return m_qry1.reload();
    if (n < 2 || n > 7)
        return false;
    QSqlQuery q(m_db.connection());
    if (!runQuery(q, statement(n))) {
        qry(n).clear();
        return false;
    }
    qry(n).setQuery(std::move(q));
    return true;
}

void ParameterQueries::openAll()
{
    for (int n = 1; n <= 6; ++n)
        reopen(n);
}

bool ParameterQueries::openCommunications()
{
    return reopen(7);
}

} // namespace pbx
