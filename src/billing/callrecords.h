#pragma once

#include "billing/charge.h"
#include "billing/deposit.h"
#include "billing/exchangerecord.h"
#include "billing/forwarder.h"
#include "billing/recordstore.h"

#include <QObject>
#include <QString>

#include <memory>

namespace pbx {

class Board;
class Database;
class Dispatcher;
class Settings;
struct TTRK;

// The three messages that end a call and store a call record: the trunk
// release (EA17), priced from the console's own timing, and the exchange's
// own records (EA62, EA69). Each record is followed by the grid reload and
// the deposit check of its calling party; its record line is forwarded
// once the record has committed (RecordStore).
class CallRecords : public QObject
{
    Q_OBJECT
public:
    using Sender = Deposit::Sender;
    // settings: the forwarding port is read from it once, here. store: where
    // the rows go (the console's, shared with the other handlers); without
    // one every row commits on its own.
    CallRecords(Board &board, Database &db, Sender sender, const Settings &settings, RecordStore *store = nullptr,
                QObject *parent = nullptr);

    void registerWith(Dispatcher &dispatcher);

    void ChuLiZJG(const QString &message);     // EA17 trunk released
    void ShouHua(const QString &message);      // EA62 exchange call record
    void ShouHuaZhang(const QString &message); // EA69 exchange call record with account

    // The link to the exchange dropped: every outgoing call in charge is
    // stored now with the seconds counted so far and the place name marked
    // (linkDropMark()), and its slot returns to idle. The board forgets the
    // rest (Board::linkLost).
    // lastHeard: when the exchange was last heard; a call is counted up to
    // then, not up to the moment the silence was taken for a loss.
    void linkLost(const QDateTime &lastHeard = QDateTime());

    Deposit &deposit() { return m_deposit; }
    RecordStore &store() { return *m_store; }
    RecordForwarder &forwarder() { return m_forwarder; }

    // Sends, in order, the record lines this desk still owes from before
    // (a crash between a record's commit and its line): lines hd.txt already
    // ends with are not sent again. Run when this is made.
    void sendOwedLines();
    // This desk's name in record_lines: the machine and the program folder.
    static QString deskName();

signals:
    // A huadan row was written (or tried): the current-records grid reloads.
    void recordsChanged();
    // A missed call was added to laidian: the caller-log grid reloads.
    void callerLogChanged();
    // EA17 closed an incoming call: its number is the last caller number.
    void lastCallerNumberChanged(const QString &number);
    // A record could not be stored; the text is for the status bar.
    void recordStoreFailed(const QString &text);
    // An exchange record that is no call was kept in rejected_records.
    void recordRejected();

private:
    struct Record {
        QString calling, endTime, digits, place;
        int type = 1;
        Money price = 0, total = 0;
        qint64 seconds = 0;
        int flag = 0;
        std::optional<int> account; // written for the console's own calls only
        // The exchange's records only: the same record sent again has the
        // same key (see exchangeRecord).
        QString key;
    };
    void exchangeRecord(const QString &message, RecordKind kind);
    // Prices and stores the outgoing call held by slot `trunk`, with mark
    // appended to its place name, and returns the slot to idle.
    void storeTrunkCall(int trunk, TTRK &slot, const QString &mark, const QDateTime &end = QDateTime());
    static void setCharge(Record &r, const std::optional<ChargeResult> &charge);
    // Queues the row; the record line is forwarded once it has committed.
    void store(const Record &r, bool keepOpen);
    // True when a record with either key is stored (or written in the open
    // block): its own, or the year form records were keyed by before.
    bool alreadyStored(const QString &key, const QString &yearKey);
    void forward(const QString &line, bool keepOpen);
    // The line of seq went out: its owed row is removed with the next block.
    void lineSent(int seq);
    // Keeps an exchange record that is no call in rejected_records, logged
    // once; nothing is billed.
    void reject(const QString &code, const QString &calling, const QString &digits, const QString &message,
                const QString &reason);
    void rowGivenUp(const QString &sql, const QVariantList &params);
    static void setIdle(TTRK &slot);

    Board &m_board;
    Database &m_db;
    std::unique_ptr<RecordStore> m_ownStore;
    RecordStore *m_store;
    Deposit m_deposit;
    RecordForwarder m_forwarder;
    QString m_desk;
    int m_lineSeq = 0; // the last owed line's number
};

} // namespace pbx
