#include "billing/callrecords.h"

#include <algorithm>

#include "billing/recordline.h"
#include "core/gbk.h"
#include "core/programfolder.h"
#include "core/clock.h"
#include "core/errorlog.h"
#include "db/database.h"
#include "link/dispatcher.h"
#include "link/messagefields.h"
#include "monitor/board.h"

#include <QFile>
#include <QSysInfo>

namespace pbx {

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

CallRecords::CallRecords(Board &board, Database &db, Sender sender, const Settings &settings, RecordStore *store,
                         QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_db(db)
    , m_ownStore(store ? nullptr : std::make_unique<RecordStore>(db))
    , m_store(store ? store : m_ownStore.get())
    , m_deposit(db, std::move(sender), m_store)
    , m_forwarder(settings)
{
    connect(m_store, &RecordStore::rowGivenUp, this, &CallRecords::rowGivenUp);
    if (m_forwarder.enabled()) {
        m_desk = deskName();
        sendOwedLines();
    }
}

QString CallRecords::deskName()
{
    return QSysInfo::machineHostName() + QLatin1Char(':') + ProgramFolder::path();
}

void CallRecords::sendOwedLines()
{
    struct Owed {
        int seq;
        QString line;
    };
    std::vector<Owed> owed;
    if (auto q = m_db.query(QStringLiteral("select seq, line from record_lines where desk=? order by seq"), { m_desk })) {
        while (q->next())
            owed.push_back({ q->value(0).toInt(), q->value(1).toString() });
    }
    if (owed.empty())
        return;
    m_lineSeq = std::max(m_lineSeq, owed.back().seq);
    // Lines go to the device before hd.txt: whatever hd.txt ends with went
    // out before the crash. The longest run of owed lines it ends with is
    // skipped.
    QByteArray tail;
    QFile file(ProgramFolder::file(QStringLiteral("hd.txt")));
    if (file.open(QIODevice::ReadOnly)) {
        constexpr qint64 TailBytes = 256 * 1024;
        file.seek(std::max<qint64>(0, file.size() - TailBytes));
        tail = file.readAll();
    }
    size_t done = 0;
    QByteArray run;
    for (size_t i = 0; i < owed.size(); ++i) {
        run += Gbk::encode(owed[i].line) + "\r\n";
        if (run.size() > tail.size())
            break;
        if (tail.endsWith(run))
            done = i + 1;
    }
    for (size_t i = done; i < owed.size(); ++i)
        forward(owed[i].line, false);
    WriteErrorLog(QStringLiteral("record lines owed from the last run: %1 sent, %2 found in hd.txt already")
                      .arg(owed.size() - done)
                      .arg(done));
    m_store->write(RecordStore::Kind::Other, QStringLiteral("delete from record_lines where desk=? and seq<=?"),
                   { m_desk, owed.back().seq });
}

void CallRecords::registerWith(Dispatcher &d)
{
    d.registerHandler(QStringLiteral("EA17"), QStringLiteral("ChuLiZJG"), [this](const QString &m) { ChuLiZJG(m); });
    d.registerHandler(QStringLiteral("EA62"), QStringLiteral("ShouHua"), [this](const QString &m) { ShouHua(m); });
    d.registerHandler(QStringLiteral("EA69"), QStringLiteral("ShouHuaZhang"),
                      [this](const QString &m) { ShouHuaZhang(m); });
}

void CallRecords::setIdle(TTRK &s)
{
    s.calling.clear();
    s.digits.clear();
    s.callerNumber.clear();
    s.incomingMarker.clear();
    s.billableSeconds = 0;
    s.account = 0;
    s.reversal = 0;
    s.startTime = Clock::now();
}

void CallRecords::ChuLiZJG(const QString &message)
{
    const auto t = trunkNumber(message, 1);
    if (!t)
        return;
    m_board.clearTrunkCell(*t);
    TTRK &s = *m_board.slot(*t);
    const QString tag = Board::trunkTag(*t);
    // An incoming call is never charged, whatever else the slot holds.
    const bool incoming = !s.incomingMarker.isEmpty() || s.account == TTRK::AnsweredMarker;

    if (!s.callerNumber.isEmpty()) {
        m_board.Guatu(tag);
        QString number = s.callerNumber;
        if (number.endsWith(QLatin1Char('C')))
            number.chop(1);
        if (s.account != TTRK::AnsweredMarker) {
            m_store->write(RecordStore::Kind::Other,
                           QStringLiteral("insert into laidian(ldlx,calling,callendo) values(?,?,?)"),
                           { QStringLiteral("未接来电"), number, QString::number(*t) });
            emit callerLogChanged();
        }
        emit lastCallerNumberChanged(number);
        s.callerNumber.clear();
    }
    m_board.Guatu(tag + QStringLiteral("-外线呼入"));
    m_board.Guatu(tag);

    if (incoming || s.billableSeconds <= 0 || s.digits.isEmpty()) {
        setIdle(s);
        return;
    }
    if (!isDialledNumber(s.digits)) {
        reject(QStringLiteral("EA17"), s.calling, s.digits, message, QStringLiteral("拨出号码含非数字"));
        setIdle(s);
        return;
    }
    storeTrunkCall(*t, s, QString());
}

void CallRecords::linkLost(const QDateTime &lastHeard)
{
    const QDateTime now = Clock::now();
    // The seconds counted since the exchange fell silent are not the call's.
    const qint64 unheard = lastHeard.isValid() && lastHeard < now ? lastHeard.secsTo(now) : 0;
    const QDateTime end = unheard > 0 ? lastHeard : now;
    for (int t = 1; t <= Board::SlotCount; ++t) {
        TTRK &s = *m_board.slot(t);
        if (unheard > 0 && s.billableSeconds > 0)
            s.billableSeconds = int(std::max<qint64>(0, s.billableSeconds - unheard));
        // Only what the exchange reported before the drop is certain: the
        // caller, the digits and the seconds counted until then. Whether
        // and when the call ended after that is not known.
        if (s.incomingMarker.isEmpty() && s.account != TTRK::AnsweredMarker && s.billableSeconds > 0
            && !s.digits.isEmpty())
            storeTrunkCall(t, s, linkDropMark(), end);
    }
}

void CallRecords::storeTrunkCall(int trunk, TTRK &s, const QString &mark, const QDateTime &end)
{
    const QDateTime now = end.isValid() ? end : Clock::now();
    const auto charge = computeCharge(m_db, s.digits, s.billableSeconds, ChargeSource::TrunkRelease, now.date());
    if (!charge)
        WriteErrorLog(QStringLiteral("call of %1 to %2 (%3 s) on trunk %4 could not be priced: stored unpriced")
                          .arg(s.calling, s.digits)
                          .arg(s.billableSeconds)
                          .arg(trunk));
    Record r;
    r.calling = s.calling;
    r.endTime = now.toString(DateTimeFormat);
    r.type = trunk;
    r.digits = s.digits;
    r.seconds = s.billableSeconds;
    r.account = s.account;
    setCharge(r, charge);
    r.place += mark;
    // The slot is idle before anything else can go wrong: the next call on
    // the trunk must not inherit these digits.
    setIdle(s);
    store(r, false);
    m_deposit.recordAdded(r.calling, r.total);
    m_deposit.YaJin(r.calling);
    emit recordsChanged();
}

void CallRecords::setCharge(Record &r, const std::optional<ChargeResult> &charge)
{
    if (charge) {
        r.price = charge->price;
        r.total = charge->total;
        r.place = charge->place;
        r.flag = charge->tariffType;
    } else {
        // A call that happened is money: it is kept at 0 under a name the
        // operator sees, and priced again once the tariff can be read.
        r.price = r.total = 0;
        r.place = unpricedPlace();
        r.flag = 0;
    }
}

void CallRecords::ShouHua(const QString &message)
{
    exchangeRecord(message, RecordKind::Plain);
}

void CallRecords::ShouHuaZhang(const QString &message)
{
    exchangeRecord(message, RecordKind::WithAccount);
}

void CallRecords::exchangeRecord(const QString &message, RecordKind kind)
{
    const auto rec = decodeExchangeRecord(message, kind);
    if (!rec)
        return;
    const QString fault = recordDigitsFault(rec->field);
    if (!fault.isEmpty()) {
        reject(message.left(4), m_board.extensionNumber(rec->position), rec->field, message, fault);
        return;
    }
    const QDateTime now = Clock::now();
    const qint64 seconds = qint64(rec->minutes) * 60;
    const auto charge = computeCharge(m_db, rec->digits, seconds, ChargeSource::ExchangeRecord, now.date());
    if (!charge)
        logBadMessage(message, QStringLiteral("dialled digits \"%1\" cannot be priced: stored unpriced").arg(rec->digits));
    Record r;
    r.calling = m_board.extensionNumber(rec->position);
    bool isDate = true;
    r.endTime = recordEndTime(*rec, now, &isDate);
    r.type = 1;
    r.digits = rec->digits;
    r.seconds = seconds;
    setCharge(r, charge);
    if (!isDate)
        r.place += badDateMark();
    // The exchange sends a record again when the link dropped before the
    // console confirmed it (its reply to the next poll). Nothing in the
    // record is unique, so the whole message is its key, with when it ended:
    // a record met again is neither stored, charged against the deposit nor
    // forwarded a second time. Keyed by its end time first, a new record's
    // key goes in beside the last ones instead of anywhere among millions
    // (one page written per block of records, not one per record). A record
    // whose date cannot be read ends "now", which differs when it comes
    // again: it is keyed by the year, as every record was before, and a
    // record is looked for under that form too. The lookup sees the rows of
    // the open block (same connection); the unique index behind the insert
    // keeps a second row out even when the first still waits.
    const QString yearKey = r.endTime.left(4) + QLatin1Char(' ') + message;
    r.key = isDate ? r.endTime + QLatin1Char(' ') + message : yearKey;
    if (alreadyStored(r.key, yearKey))
        return;
    store(r, kind == RecordKind::WithAccount);
    m_deposit.recordAdded(r.calling, r.total);
    emit recordsChanged();
    m_deposit.YaJin(r.calling);
}

void CallRecords::store(const Record &r, bool keepOpen)
{
    QString sql = QStringLiteral("insert into huadan(calling,endtime,\"type\",price,totalfee,calledno,handlefee,addr,"
                                 "usetime,flag");
    QVariantList params { r.calling, r.endTime, r.type, moneyValue(r.price), moneyValue(r.total), r.digits, 1,
                          r.place, r.seconds, r.flag };
    QString marks = QStringLiteral("?,?,?,?,?,?,?,?,?,?");
    if (r.account) {
        sql += QStringLiteral(",zhanghao");
        marks += QStringLiteral(",?");
        params << *r.account;
    }
    if (!r.key.isEmpty()) {
        sql += QStringLiteral(",recordkey");
        marks += QStringLiteral(",?");
        params << r.key;
    }
    sql += QStringLiteral(")values(") + marks + QLatin1Char(')');
    // The unique key index turns a second insert into nothing.
    if (!r.key.isEmpty())
        sql += QStringLiteral(" on conflict do nothing");
    // The store logs a refused row whole, so that the charge can be entered
    // again; the line is forwarded all the same.
    if (!m_forwarder.enabled()) {
        m_store->write(RecordStore::Kind::Record, sql, params);
        return;
    }
    // The line is owed from the record's commit on: its row goes into the
    // same transaction, and goes once the line has been sent.
    const QString line = recordLine(r.calling, r.digits, r.endTime, r.seconds, r.price, r.total);
    const int seq = ++m_lineSeq;
    m_store->beginBlock();
    m_store->write(RecordStore::Kind::Other, QStringLiteral("insert into record_lines(desk,seq,line) values(?,?,?)"),
                   { m_desk, seq, line });
    m_store->write(RecordStore::Kind::Record, sql, params, [this, line, seq, keepOpen] {
        forward(line, keepOpen);
        lineSent(seq);
    });
    m_store->endBlock();
}

void CallRecords::lineSent(int seq)
{
    m_store->writeSoon(QStringLiteral("delete from record_lines where desk=? and seq=?"), { m_desk, seq });
}

void CallRecords::reject(const QString &code, const QString &calling, const QString &digits, const QString &message,
                         const QString &reason)
{
    // The exchange sends a record again when its confirmation was lost:
    // one row and one log line per record.
    if (!message.isEmpty()) {
        QSqlError error;
        if (QSqlQuery *q = m_db.cachedRun(QStringLiteral("select 1 from rejected_records where message=?"), { message },
                                          &error)) {
            const bool seen = q->next();
            q->finish();
            if (seen)
                return;
        }
    }
    logBadMessage(message, QStringLiteral("not a call, kept in rejected_records and not billed: ") + reason);
    m_store->write(RecordStore::Kind::Other,
                   QStringLiteral("insert into rejected_records(code,calling,calledno,message,reason) values(?,?,?,?,?)"),
                   { code, calling, digits, message, reason });
    emit recordRejected();
}

void CallRecords::rowGivenUp(const QString &sql, const QVariantList &params)
{
    if (!sql.startsWith(QLatin1String("insert into huadan")) || params.size() < 6)
        return;
    m_deposit.forgetSums();
    emit recordStoreFailed(QStringLiteral("话单未能存入数据库，已记入错误日志：%1 %2 %3")
                               .arg(params.at(0).toString(), params.at(5).toString(),
                                    moneyText(moneyFromValue(params.at(4)))));
}

bool CallRecords::alreadyStored(const QString &key, const QString &yearKey)
{
    QSqlError error;
    // A record settled since is met again as well: it is not charged twice.
    QSqlQuery *q = m_db.cachedRun(QStringLiteral("select 1 from huadan where recordkey in (?,?)"
                                                 " union all select 1 from huadan_settled where recordkey in (?,?)"),
                                  { key, yearKey, key, yearKey }, &error);
    if (!q)
        return false; // the insert's unique key still keeps a second row out
    const bool found = q->next();
    q->finish();
    return found;
}

void CallRecords::forward(const QString &line, bool keepOpen)
{
    if (!m_forwarder.enabled())
        return;
    if (!m_forwarder.forward(line, keepOpen))
        WriteErrorLog(m_forwarder.errorText());
}

} // namespace pbx
