/*
 * Opens the parameter window's grids by number and gives their columns readable headings. reopen
 * is the common path: 1 and 2 reload their own model classes, while 3 to 7 run the text from
 * statement in a plain query model, replace what it held and caption its columns by name.
 */
#include "programming/parameterqueries.h"

#include "db/database.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace pbx {

ParameterQueries::ParameterQueries(Database& db)
    : m_db(db)
    , m_qry1(db)
    , m_qry2(db)
{
}

// Number 1 has no text here; it and any number outside 2..7 yield an empty string.
QString ParameterQueries::statement(int n)
{
    switch (n) {
    case 2:
        return QStringLiteral("select * from trk order by part");
    case 3:
        return QStringLiteral("select * from xianyong order by bz");
    case 4:
        return QStringLiteral("select * from zxfj order by wx");
    case 5:
        return QStringLiteral("select * from zhmy order by zhanhao");
    case 6:
        // Named columns: the grid's columns are the digit and its eight slots,
        // whatever order the table's columns have (编号 only orders the rows).
        return QStringLiteral("select shuzi, fj1, fj2, fj3, fj4, fj5, fj6, fj7, fj8 from dhfj order by 编号");
    case 7:
        return QStringLiteral("select part, usernumber, username, \"password\" from yonghu order by part");
    }
    return QString();
}

namespace {
// Column captions of the grids, by column name.
QString caption(const QString& column)
{
    static const QHash<QString, QString> captions {
        { "part", "物理号" },
        { "usernumber", "分机号" },
        { "username", "名称" },
        { "password", "IP尾号" },
        { "xllb", "线路类别" },
        { "on", "开关" },
        { "jifeitype", "计费方式" },
        { "hurutype", "呼入方式" },
        { "specgroup", "群组" },
        { "fahaotype", "发号方式" },
        { "xianbohaoma", "限用码" },
        { "bz", "等级" },
        { "wx", "外线" },
        { "zhanhao", "帐号" },
        { "kaiguan", "开关" },
        { "shuzi", "数字" },
        { "编号", "编号" },
    };
    const QString name = column.toLower();
    const auto it = captions.constFind(name);
    if (it != captions.constEnd())
        return *it;
    // Numbered columns: fj1..fj8, zx1..zx4, xunizongji1..xunizongji4.
    static const QHash<QString, QString> numbered { { "fj", "分机" }, { "zx", "专线" },
        { "xunizongji", "虚拟总机" } };
    for (auto p = numbered.constBegin(); p != numbered.constEnd(); ++p) {
        bool ok = false;
        // The tail must be a whole number: fj3 gives 分机3, while a bare fj fails the conversion and
        // falls through to the raw column name.
        const int n = name.mid(p.key().size()).toInt(&ok);
        if (name.startsWith(p.key()) && ok)
            return p.value() + QString::number(n);
    }
    return column;
}
} // namespace

bool ParameterQueries::reopen(int n)
{
    if (n == 1)
        return m_qry1.reload();
    if (n == 2)
        return m_qry2.reload();
    // qry(n) indexes m_others with n - 3, so a number let past this check would reach outside the
    // five models.
    if (n < 3 || n > 7)
        return false;
    QSqlQuery q(m_db.connection());
    if (!runQuery(q, statement(n))) {
        // Clearing drops the rows of the last successful run, so the grid does not go on showing
        // old data after a failure.
        qry(n).clear();
        return false;
    }
    QSqlQueryModel& model = qry(n);
    model.setQuery(std::move(q));
    // The columns are known only once the query is set, so the captions follow setQuery. With
    // select * their order is the table's, hence the lookup by name instead of position.
    for (int c = 0; c < model.columnCount(); ++c)
        model.setHeaderData(c, Qt::Horizontal, caption(model.record().fieldName(c)));
    // The ACD grid names its extensions as ringing ones, the IVR grid as
    // navigation ones, the roaming grid its switch.
    for (int c = 0; (n == 4 || n == 5 || n == 6) && c < model.columnCount(); ++c) {
        const QString field = model.record().fieldName(c).toLower();
        // Replaces the general caption set by the loop above: for n = 4, fj3 is first 分机3 and then
        // 响铃分机3.
        if (n == 4 && field.startsWith(QLatin1String("fj")))
            model.setHeaderData(c, Qt::Horizontal, QStringLiteral("响铃分机") + field.mid(2));
        else if (n == 6 && field.startsWith(QLatin1String("fj")))
            model.setHeaderData(c, Qt::Horizontal, QStringLiteral("导航分机") + field.mid(2));
        else if (n == 5 && field == QLatin1String("kaiguan"))
            model.setHeaderData(c, Qt::Horizontal, QStringLiteral("漫游开关"));
    }
    return true;
}

void ParameterQueries::openAll()
{
    // The results are not passed on, so a caller that must know whether one grid opened has to
    // call reopen itself.
    for (int n = 1; n <= 6; ++n)
        reopen(n);
}

bool ParameterQueries::openCommunications()
{
    return reopen(7);
}

} // namespace pbx
