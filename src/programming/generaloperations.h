#pragma once

#include "core/backgroundwork.h"
#include "programming/unconfirmed.h"

#include <QString>

#include <functional>

namespace pbx {

class AckWait;
class Board;
class Database;
class ParameterQueries;

// The actions of the 综合参数 tab, without widgets: the ACD ringing lists
// (qry4, table zxfj), account roaming (qry5, zhmy), the fax extension and the
// exchange-wide commands. Each runs the setter shape: ask, check (refuse
// with a message, send nothing), send, write with bound statements, reopen
// the grid only when the write succeeded, start the acknowledgement wait.
class GeneralOperations {
public:
    using Sender = std::function<void(const QString& hex)>;

    static const QString NoSuchExtensionText;
    // The fax extension shown on the tab while the exchange has not confirmed it.
    static const UnconfirmedValues::Key FaxExtensionKey;
    static const QString TwoDigitRingText;
    static const QString WaitMinuteText;
    static const QString ClearRecordsQuestion;
    static const QString InitialiseQuestion;
    static const QString StoreFailedText;
    static const QString BackupDoneText;
    static const QString BackupFailedText;
    static const QString BackupCancelledText;

    GeneralOperations(Database& db, ParameterQueries& queries, AckWait& ack, Sender send, const Board& board);

    // "清除" under ACD排队模式: cbb3's text (empty: nothing happens).
    void clearAcd(const QString& trunkText);
    // SetACD: a double-click on cell (row, column) of the ACD grid; column 0
    // (外线) does nothing, 1..8 are 响铃分机1..8.
    void SetACD(int row, int column);
    // "设定" under 帐号漫游: RzComboBox5's text.
    void setRoamingAll(const QString& value);
    // A double-click on a roaming row.
    void toggleRoaming(int row);
    // "设定" (store true) and Enter in RzEdit7 (store false).
    void setFaxExtension(const QString& text, bool store);
    void cancelFaxExtension();
    // Asked first, No preselected: the exchange cannot undo them.
    void clearExchangeRecords();
    void initialiseExchange();
    // "获取交换机参数": the reports follow through the dispatcher.
    void fetchParameters();
    // "参数备份": the database into "switchbak.mdb" in the program folder
    // (parameterbackup.h); "备份成功" with where the file is, or the
    // failure, logged and shown. A server database's pg_dump runs through
    // the runner set here (off the window's thread; "备份已取消" when the
    // user ends it).
    bool backupParameters();
    void setWorkRunner(WorkRunner runner) { m_runner = std::move(runner); }

private:
    bool knownExtension(const QString& number) const;
    bool exec(const QString& sql, const QVariantList& params);

    Database& m_db;
    ParameterQueries& m_queries;
    AckWait& m_ack;
    Sender m_send;
    const Board& m_board;
    WorkRunner m_runner;
};

} // namespace pbx
