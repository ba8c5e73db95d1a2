/*
 * Turns notices from a PostgreSQL channel into a gathered Qt signal, and builds the SQL that makes
 * the server send them. One table list drives both sides: a trigger is made for each entry, and an
 * incoming table name is looked up in the same list. Each opening of the database runs
 * subscribe(); a notice then passes through received(), which drops this desk's own, and add(),
 * which collects flags until the timer calls deliver(). The counters behind noteTableChanged() are
 * raised at once, ahead of the delayed signal.
 */
#include "db/changenotifier.h"

#include "core/errorlog.h"
#include "db/database.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace pbx {

namespace {

struct Announced {
    const char* table;
    ChangeNotifier::Change change;
};

const Announced kAnnounced[] = {
    { "huadan", ChangeNotifier::CallRecords },
    { "huadan_settled", ChangeNotifier::CallRecords },
    { "laidian", ChangeNotifier::CallerLog },
    { "telecode", ChangeNotifier::Tariffs },
    { "jieri", ChangeNotifier::Holidays },
    { "info", ChangeNotifier::Customers },
    { "xiangling", ChangeNotifier::WakeUpCalls },
    { "yonghu", ChangeNotifier::Extensions },
    { "trk", ChangeNotifier::Trunks },
    { "xianyong", ChangeNotifier::Parameters },
    { "zxfj", ChangeNotifier::Parameters },
    { "zhmy", ChangeNotifier::Parameters },
    { "dhfj", ChangeNotifier::Parameters },
    { "rejected_records", ChangeNotifier::RejectedRecords },
};

// Both the creation of the triggers and the search for missing ones go by this name, so triggers
// calling a function of another name count as missing.
const char* const kNoticeFunction = "pbx_announce_change";

QString triggerName(const QString& table)
{
    return table + QStringLiteral("_announce");
}

ChangeNotifier* g_shared = nullptr;

} // namespace

const QStringList& ChangeNotifier::tables()
{
    static const QStringList t = [] {
        QStringList out;
        for (const Announced& a : kAnnounced)
            out << QLatin1String(a.table);
        return out;
    }();
    return t;
}

// Flags add up: "huadan INSERT" gives 0x1, while "huadan UPDATE" gives 0x1 | 0x400 = 0x401. An
// empty statement is not "INSERT", so it counts as altering too.
ChangeNotifier::Changes ChangeNotifier::changesOf(const QString& table, const QString& statement)
{
    for (const Announced& a : kAnnounced) {
        if (table != QLatin1String(a.table))
            continue;
        Changes what = a.change;
        // New records alone leave what is listed alone; a settlement moves
        // records into huadan_settled.
        if (a.change == CallRecords
            && (statement != QLatin1String("INSERT") || table == QLatin1String("huadan_settled")))
            what |= CallRecordsAltered;
        return what;
    }
    return {};
}

QStringList changeNoticeStatements()
{
    // One notice per statement, not per row; the server sends a transaction's
    // equal notices once, so a block of records stored together is one.
    QStringList out;
    // The second argument of current_setting yields null instead of an error when the session has
    // no desk; coalesce is needed because joining a null would make the whole payload null.
    out << QStringLiteral(
        "CREATE OR REPLACE FUNCTION \"%1\"() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
        "  PERFORM pg_notify('%2', TG_TABLE_NAME || ' ' || TG_OP || ' ' || "
        "coalesce(current_setting('pbx.desk', true), ''));\n"
        "  RETURN NULL;\nEND\n$$")
               .arg(QLatin1String(kNoticeFunction), QLatin1String(ChangeNotifier::Channel));
    // The function comes first because the triggers refer to it. Dropping before creating lets the
    // list run again on a database that has the triggers.
    for (const QString& table : ChangeNotifier::tables())
        out << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\" ON \"%2\"").arg(triggerName(table), table)
            << QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON \"%2\" "
                              "FOR EACH STATEMENT EXECUTE FUNCTION \"%3\"()")
                   .arg(triggerName(table), table, QLatin1String(kNoticeFunction));
    return out;
}

// A failed lookup leaves the found list empty, so every trigger is then reported missing.
QStringList missingChangeNotices(Database& db)
{
    if (db.isSqlite())
        return {};
    QStringList present;
    QSqlQuery q(db.connection());
    if (db.run(q,
            QStringLiteral("SELECT t.tgname FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid "
                           "WHERE NOT t.tgisinternal AND p.proname = ?"),
            { QLatin1String(kNoticeFunction) }))
        while (q.next())
            present << q.value(0).toString();
    QStringList missing;
    for (const QString& table : ChangeNotifier::tables())
        if (!present.contains(triggerName(table)))
            missing << triggerName(table);
    return missing;
}

bool createChangeNotices(Database& db)
{
    return db.runAll(changeNoticeStatements());
}

ChangeNotifier::ChangeNotifier(Database& db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ChangeNotifier::deliver);
    // The listener fires only on later openings, so a database that is already open is subscribed
    // to by hand below.
    m_listener = m_db.addOpenedListener([this] { subscribe(); });
    if (m_db.isOpen())
        subscribe();
}

ChangeNotifier::~ChangeNotifier()
{
    // The listener holds this object's pointer, so it must go before the object does; the database
    // has to outlive the notifier.
    m_db.removeOpenedListener(m_listener);
    if (g_shared == this)
        g_shared = nullptr;
}

ChangeNotifier& ChangeNotifier::shared()
{
    if (!g_shared) {
        g_shared = new ChangeNotifier(Database::shared());
        qAddPostRoutine([] { delete g_shared; });
    }
    return *g_shared;
}

void ChangeNotifier::subscribe()
{
    m_listening = false;
    QSqlDriver* driver = m_db.connection().driver();
    if (!driver || m_db.isSqlite())
        return;
    // Subscribing again on the same driver must not connect twice, or each notice would arrive
    // twice.
    connect(driver, &QSqlDriver::notification, this, &ChangeNotifier::received, Qt::UniqueConnection);
    m_listening = driver->subscribeToNotification(QLatin1String(Channel));
    if (!m_listening)
        WriteErrorLog(QStringLiteral("change notices not received: ") + errorText(driver->lastError()));
    // What the other desks changed while this connection was away was
    // announced to nobody here.
    if (m_subscribedBefore) {
        for (const QString& table : tables())
            noteTableChanged(table);
        add(Everything);
    }
    m_subscribedBefore = true;
}

void ChangeNotifier::received(const QString& name, QSqlDriver::NotificationSource, const QVariant& payload)
{
    if (name != QLatin1String(Channel))
        return;
    // "table statement desk"; the desk is empty for a session without one.
    const QStringList parts = payload.toString().split(QLatin1Char(' '));
    const QString table = parts.value(0);
    const QString desk = parts.value(2);
    // This console's own changes are in its windows and caches already.
    if (!desk.isEmpty() && desk == Database::deskId())
        return;
    const Changes what = changesOf(table, parts.value(1));
    if (!what)
        return;
    // Done before the gathering, so a hold or a running interval never delays it.
    noteTableChanged(table);
    add(what);
}

void ChangeNotifier::add(Changes what)
{
    m_pending |= what;
    if (m_timer.isActive())
        return;
    // With 500 ms and a last delivery 200 ms ago the timer waits 300 ms; after 900 ms, or before
    // any delivery, it waits 0. A running timer is left alone above, so a steady burst cannot push
    // the signal back.
    const qint64 since = m_lastDelivery.isValid() ? m_lastDelivery.elapsed() : m_intervalMs;
    m_timer.start(int(qMax<qint64>(0, m_intervalMs - since)));
}

void ChangeNotifier::deliver()
{
    if (!m_pending)
        return;
    if (m_hold && m_hold()) {
        // The pending flags stay, and the hold is asked again after each interval.
        m_timer.start(m_intervalMs);
        return;
    }
    const Changes what = m_pending;
    // Cleared before the signal, so changes added while a slot runs are kept for the next
    // delivery.
    m_pending = {};
    m_lastDelivery.start();
    emit changed(what);
}

} // namespace pbx
