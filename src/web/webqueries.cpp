// The API's reading and wake-up endpoints: call records, statistics and the
// wake-up list, over the same queries as their windows.
#include "web/webapi.h"

#include "billing/huadanquery.h"
#include "billing/timedtasks.h"
#include "core/clock.h"
#include "db/database.h"
#include "statistics/statistics.h"
#include "web/webreads.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlRecord>

namespace pbx {

namespace {

// Used both for reading parameters and for writing answers, so a time taken from an answer can be
// sent back as it stands.
const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

// The query parameters of one request: only the names given, each once, each
// checked as it is read. The first fault is kept for the answer.
class QueryReader {
public:
    // Stops at the first unknown or repeated name. Reading a repeated name would give its first
    // value, so without the test the second would be dropped unnoticed. The query is kept by
    // reference and must outlive the reader.
    QueryReader(const QUrlQuery& query, const QStringList& allowed)
        : m_query(query)
    {
        QStringList seen;
        for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
            if (!allowed.contains(item.first)) {
                fault(QStringLiteral("未知参数: %1").arg(item.first.left(40)));
                return;
            }
            if (seen.contains(item.first)) {
                fault(QStringLiteral("参数重复: %1").arg(item.first));
                return;
            }
            seen << item.first;
        }
    }
    // After a fault the readers still return something (a default, an empty text or an invalid
    // time), so an endpoint can read all its parameters first but must ask ok() before it uses
    // them.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool has(const QString& name) const { return m_query.hasQueryItem(name); }
    QString text(const QString& name) const { return m_query.queryItemValue(name, QUrl::FullyDecoded); }

    // "yyyy-MM-dd" (the day's first or, with endOfDay, last second) or
    // "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-ddTHH:mm:ss"; def when not given.
    QDateTime dateTime(const QString& name, bool endOfDay, const QDateTime& def)
    {
        if (!has(name))
            return def;
        const QString t = text(name);
        const QDate day = QDate::fromString(t, Qt::ISODate);
        // The length test sends a value with a time of day on to the formats below. With endOfDay,
        // "2024-05-03" becomes 2024-05-03 23:59:59, so the last day counts in full.
        if (t.size() == 10 && day.isValid())
            return QDateTime(day, endOfDay ? QTime(23, 59, 59) : QTime(0, 0));
        QDateTime dt = QDateTime::fromString(t, QLatin1String(kStamp));
        if (!dt.isValid())
            dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        // The invalid time is returned along with the fault; callers that compare validity have to
        // ask ok() as well.
        if (!dt.isValid())
            fault(QStringLiteral("参数 %1 应为日期 yyyy-MM-dd 或时间 yyyy-MM-dd HH:mm:ss").arg(name));
        return dt;
    }
    // Gives an empty text when the parameter is absent. When it is present but empty, as in
    // "extension=", it is a fault, because at least one digit is needed.
    QString digits(const QString& name)
    {
        static const QRegularExpression re(QStringLiteral("^[0-9]{1,18}$"));
        const QString t = text(name);
        if (has(name) && !re.match(t).hasMatch()) {
            fault(QStringLiteral("参数 %1 只能是数字").arg(name));
            return QString();
        }
        return t;
    }
    int number(const QString& name, int low, int high, int def)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const int n = text(name).toInt(&ok);
        // Both bounds are allowed values. A number too large for an int fails the conversion and
        // gets the same message.
        if (!ok || n < low || n > high) {
            fault(QStringLiteral("参数 %1 应为%2到%3之间的整数").arg(name).arg(low).arg(high));
            return def;
        }
        return n;
    }
    // An absent parameter reads as an empty text and so as false.
    bool flag(const QString& name)
    {
        const QString t = text(name);
        if (has(name) && t != QLatin1String("0") && t != QLatin1String("1"))
            fault(QStringLiteral("参数 %1 只能是0或1").arg(name));
        return t == QLatin1String("1");
    }
    // Equal times pass. A bound that is not given is invalid and leaves nothing to compare.
    void range(const QDateTime& from, const QDateTime& to)
    {
        if (ok() && from.isValid() && to.isValid() && from > to)
            fault(QStringLiteral("开始时间晚于结束时间"));
    }

private:
    // Keeps the first message, so a later fault that merely follows from an earlier one does not
    // replace it.
    void fault(const QString& error)
    {
        if (m_error.isEmpty())
            m_error = error;
    }
    const QUrlQuery& m_query;
    QString m_error;
};

// Null is tested before the type, since a null database value can still carry its column's type
// and would come out as an empty text. Times are written by hand because fromVariant would put a T
// between date and time.
QJsonValue jsonOf(const QVariant& v)
{
    if (v.isNull())
        return QJsonValue::Null;
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QLatin1String(kStamp));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return QJsonValue::fromVariant(v);
}

const char* periodName(Period p)
{
    switch (p) {
    case Period::Day:
        return "day";
    case Period::Week:
        return "week";
    case Period::Month:
        return "month";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new period is not handled.
    return "day";
}

// The statistics answer: every chart's figures.
QJsonObject statisticsJson(const TrafficFigures& f, const QDateTime& from, const QDateTime& to)
{
    // The keys below are the API's names for the figures. An entry of days carries both its first
    // and last day, because with a week or month as period it can span more than one.
    QJsonArray days, hours, extensions, destinations, trunkLoad, incoming;
    for (const DayTraffic& d : f.days)
        days.append(QJsonObject { { "label", TrafficStatistics::periodLabel(d.day, d.last, f.period) },
            { "first", d.day.toString(Qt::ISODate) }, { "last", d.last.toString(Qt::ISODate) },
            { "calls", d.calls }, { "charge", d.charge } });
    for (const HourTraffic& h : f.hours)
        hours.append(QJsonObject { { "hour", h.hour }, { "calls", h.calls }, { "charge", h.charge } });
    for (const RankedCharge& r : f.extensions)
        extensions.append(
            QJsonObject { { "extension", r.key }, { "calls", r.calls }, { "charge", r.charge } });
    for (const RankedCharge& r : f.destinations)
        destinations.append(QJsonObject { { "place", r.key }, { "calls", r.calls }, { "charge", r.charge } });
    for (const QuarterLoad& l : f.trunkLoad)
        trunkLoad.append(
            QJsonObject { { "quarter", l.quarter }, { "average", l.average }, { "peak", l.peak } });
    for (const IncomingDay& d : f.incoming)
        incoming.append(QJsonObject { { "label", TrafficStatistics::periodLabel(d.day, d.last, f.period) },
            { "answered", d.answered }, { "missed", d.missed } });
    return QJsonObject { { "from", from.toString(QLatin1String(kStamp)) },
        { "to", to.toString(QLatin1String(kStamp)) }, { "period", periodName(f.period) }, { "days", days },
        { "hours", hours }, { "extensions", extensions }, { "destinations", destinations },
        { "trunkLoad", trunkLoad }, { "incoming", incoming } };
}

// listWakeUps reads these columns by position, 0 for id to 5 for wlh, so a change of order here
// must be made there too.
const QString WakeUpColumns = QStringLiteral("select id, fjh, sj, xiang, rq, wlh from xiangling");
} // namespace

// Reads and checks the parameters on the calling thread, then leaves the queries and the answer to
// m_reads.
void WebApi::records(Context& c)
{
    QueryReader q(c.request.query,
        { QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("extension"),
            QStringLiteral("account"), QStringLiteral("settled"), QStringLiteral("page"),
            QStringLiteral("pageSize") });
    HuadanFilter filter;
    filter.from = q.dateTime(QStringLiteral("from"), false, QDateTime());
    filter.to = q.dateTime(QStringLiteral("to"), true, QDateTime());
    q.range(filter.from, filter.to);
    // A date that could not be read is invalid as well; asking ok() lets its own message through
    // instead of this one.
    if (filter.from.isValid() != filter.to.isValid() && q.ok()) {
        c.fail(400, QStringLiteral("开始和结束时间要一起给出"));
        return;
    }
    const QString extension = q.digits(QStringLiteral("extension"));
    const QString account = q.digits(QStringLiteral("account"));
    filter.includeSettled = q.flag(QStringLiteral("settled"));
    const int page = q.number(QStringLiteral("page"), 1, 1000000, 1);
    const int pageSize = q.number(QStringLiteral("pageSize"), 1, 500, 50);
    // The filter has a single key, which is either an extension or an account, so both together
    // cannot be searched.
    if (q.ok() && !extension.isEmpty() && !account.isEmpty()) {
        c.fail(400, QStringLiteral("分机号码和帐号只能给出一个"));
        return;
    }
    if (!q.ok()) {
        c.fail(400, q.error());
        return;
    }
    // With neither given the key stays empty and byAccount is false.
    filter.key = account.isEmpty() ? extension : account;
    filter.byAccount = !account.isEmpty();
    // Set before the work is handed over, so that handle does not send its 500 while the reading
    // is still to come.
    c.answered = true; // the reading thread answers
    // Captures by value, since records has returned by the time this may run, and uses the db it
    // is given because a Qt SQL connection belongs to the thread that opened it. It is mutable
    // because totals and pageSql take the filter by pointer.
    m_reads->run(
        [filter, page, pageSize](Database& db) mutable {
            const auto failed = [] {
                return WebReply { 503, QJsonObject { { "error", QStringLiteral("数据库查询失败") } }, {} };
            };
            // Totals and page from one snapshot: calls stored meanwhile wait
            // for the next request.
            filter.upToRow = HuadanQuery::lastRow(db);
            const HuadanTotals totals = HuadanQuery::totals(db, &filter);
            if (!totals.ok)
                return failed();
            QJsonArray rows;
            // The row offset, counted from 0: page 3 with 50 a page starts at 100.
            const qlonglong first = qlonglong(page - 1) * pageSize;
            // A page past the end is no error: with 120 records, page 4 starts at 150, the page
            // query is skipped, and the answer has the totals and an empty list.
            if (first < totals.count) {
                QString sql;
                QVariantList params;
                if (!HuadanQuery::pageSql(&filter, totals.count, first, pageSize, &sql, &params))
                    return WebReply { 400, QJsonObject { { "error", QStringLiteral("查询条件无效") } }, {} };
                auto query = db.query(sql, params);
                if (!query)
                    return failed();
                // The columns depend on includeSettled, so they must come from the same filter as
                // the query; values are then fetched by name and not by position.
                const QStringList columns = HuadanQuery::columns(filter.includeSettled);
                QSqlQuery& rowsQuery = *query;
                while (rowsQuery.next()) {
                    QJsonObject row;
                    for (const QString& column : columns)
                        row.insert(column, jsonOf(rowsQuery.value(column)));
                    rows.append(row);
                }
            }
            // A null total, as a sum over no rows gives, is sent as 0.0 so that totalFee is always
            // a number.
            return WebReply { 200,
                QJsonObject { { "count", totals.count },
                    { "totalFee", totals.totalFee.isNull() ? 0.0 : totals.totalFee.toDouble() },
                    { "page", page }, { "pageSize", pageSize }, { "records", rows } },
                {} };
        },
        c.respond);
}

// Follows the pattern of records: parameters are checked here, the figures computed through
// m_reads.
void WebApi::statistics(Context& c)
{
    QueryReader q(c.request.query, { QStringLiteral("from"), QStringLiteral("to") });
    // Without parameters the range is seven days including today: on 10 May it runs from 4 May
    // 00:00:00 to 10 May 23:59:59. A bound given alone is paired with the other's default, and
    // range compares the two.
    const QDate today = Clock::now().date();
    const QDateTime from
        = q.dateTime(QStringLiteral("from"), false, QDateTime(today.addDays(-6), QTime(0, 0)));
    const QDateTime to = q.dateTime(QStringLiteral("to"), true, QDateTime(today, QTime(23, 59, 59)));
    q.range(from, to);
    // Ten years have 3652 or 3653 days with their leap days, so 3660 leaves a little room. The
    // fault is answered directly, and the answered test below then ends the call.
    if (q.ok() && from.daysTo(to) > 3660)
        c.fail(400, QStringLiteral("统计范围最多十年"));
    if (c.answered)
        return;
    if (!q.ok()) {
        c.fail(400, q.error());
        return;
    }
    c.answered = true; // the reading thread answers
    // Both times are captured by value because this function returns before the work need be done.
    m_reads->run(
        [from, to](Database& db) {
            const TrafficFigures f = TrafficStatistics(db).all(from, to);
            if (!f.ok)
                return WebReply { 503, QJsonObject { { "error", QStringLiteral("数据库查询失败") } }, {} };
            return WebReply { 200, statisticsJson(f, from, to), {} };
        },
        c.respond);
}

// Unlike records, this queries the linked database directly and answers before it returns. Either
// date may be given alone.
void WebApi::listWakeUps(Context& c)
{
    QueryReader q(
        c.request.query, { QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("extension") });
    // As the window's search: by the day each entry was made, both days
    // included.
    const QDateTime from = q.dateTime(QStringLiteral("from"), false, QDateTime());
    // Read without endOfDay because only the date is used further down; a time of day in either
    // parameter has no effect on the search.
    const QDateTime to = q.dateTime(QStringLiteral("to"), false, QDateTime());
    q.range(from, to);
    const QString extension = q.digits(QStringLiteral("extension"));
    if (!q.ok()) {
        c.fail(400, q.error());
        return;
    }
    // The conditions are fixed texts and the values are bound, so where and params must grow
    // together and in the same order.
    QStringList where;
    QVariantList params;
    if (from.isValid()) {
        where << QStringLiteral("rq >= ?");
        params << from.date();
    }
    if (to.isValid()) {
        where << QStringLiteral("rq < ?");
        // The day after, with "less than", takes in the whole last day: to=2024-05-03 gives rq <
        // 2024-05-04 and still finds an entry made at 23:50 on the 3rd.
        params << to.date().addDays(1);
    }
    if (!extension.isEmpty()) {
        where << QStringLiteral("fjh = ?");
        params << extension;
    }
    // The id as second key gives entries with equal xiang a fixed order from one request to the
    // next.
    const QString sql = WakeUpColumns
        + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QLatin1String(" and ")))
        + QStringLiteral(" order by xiang desc, id");
    auto query = m_links.db.query(sql, params);
    if (!query) {
        c.fail(503, QStringLiteral("数据库查询失败"));
        return;
    }
    QJsonArray rows;
    while (query->next())
        rows.append(
            QJsonObject { { "id", query->value(0).toLongLong() }, { "extension", query->value(1).toString() },
                { "time", query->value(2).toString() }, { "rung", query->value(3).toString() },
                { "created", jsonOf(query->value(4)) }, { "position", query->value(5).toString() } });
    c.reply(200, QJsonObject { { "wakeups", rows } });
}

// Checks the form of the input first, then looks the extension up on the board, and writes to the
// database and the log only when both have passed.
void WebApi::addWakeUp(Context& c)
{
    const auto body = readBody(c,
        { { QStringLiteral("extension"), QJsonValue::String },
            { QStringLiteral("time"), QJsonValue::String } });
    if (!body)
        return;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    const QString extension = body->value(QLatin1String("extension")).toString();
    const QString timeText = body->value(QLatin1String("time")).toString();
    if (!digits.match(extension).hasMatch()) {
        c.fail(400, QStringLiteral("分机号码只能是数字"));
        return;
    }
    // Seconds are accepted but not kept: "07:30:45" is read by the second format and stored as
    // "07:30".
    QTime time = QTime::fromString(timeText, QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
    if (!time.isValid()) {
        c.fail(400, QStringLiteral("叫醒时间应为 HH:mm"));
        return;
    }
    // The position comes from the board and not from a query; one that wakeUpPosition turns down
    // is answered as an unknown extension.
    const int position = TimedTasks::extensionPosition(m_links.board, extension);
    if (!TimedTasks::wakeUpPosition(position)) {
        c.fail(404, QStringLiteral("对不起,没有此分机号"));
        return;
    }
    const QString sj = time.toString(QStringLiteral("HH:mm"));
    if (!TimedTasks::addWakeUp(m_links.db, position, sj, extension)) {
        c.fail(503, QStringLiteral("存入失败"));
        return;
    }
    // Reads the id back for the answer, as the highest one this extension has after the insert. A
    // client needs it to delete the entry again.
    const qlonglong id
        = m_links.db.scalar(QStringLiteral("select max(id) from xiangling where fjh=?"), { extension })
              .toLongLong();
    // Logged after the insert has succeeded, so the log holds no wake-up that was refused.
    logChange(c.operatorName(), QStringLiteral("叫醒 分机%1 %2 已设置").arg(extension, sj));
    c.reply(201,
        QJsonObject { { "id", id }, { "extension", extension }, { "time", sj },
            { "message", QStringLiteral("存入成功") } });
}

void WebApi::deleteWakeUp(Context& c, const QString& idText)
{
    // At most 18 digits, which fits a qlonglong (about 9.2e18), so the conversion below cannot
    // overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(idText).hasMatch()) {
        c.fail(400, QStringLiteral("叫醒编号只能是数字"));
        return;
    }
    const qlonglong id = idText.toLongLong();
    // The row is read before it is deleted: this tells an unknown id (404) from a database failure
    // (503) and supplies the extension and time for the log.
    auto row = m_links.db.query(QStringLiteral("select fjh, sj from xiangling where id=?"), { id });
    if (!row) {
        c.fail(503, QStringLiteral("数据库查询失败"));
        return;
    }
    QSqlQuery& found = *row;
    if (!found.next()) {
        c.fail(404, QStringLiteral("没有这条叫醒记录"));
        return;
    }
    // Put together while the row can still be read; after the delete there would be nothing left
    // to name.
    const QString what
        = QStringLiteral("叫醒 分机%1 %2").arg(found.value(0).toString(), found.value(1).toString());
    if (!m_links.db.exec(QStringLiteral("delete from xiangling where id=?"), { id })) {
        c.fail(503, QStringLiteral("删除失败"));
        return;
    }
    // Reached only when the delete went through. A second request for the same id then finds no
    // row and gets 404.
    logChange(c.operatorName(), what + QStringLiteral(" 已删除"));
    c.reply(200, QJsonObject { { "id", id }, { "message", QStringLiteral("删除成功") } });
}

} // namespace pbx
