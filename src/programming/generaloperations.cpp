/*
 * Carries out the exchange-wide operations: ringing extensions of a trunk, roaming accounts, the
 * fax extension, record clearing, initialisation, parameter fetch and backup. Operations that
 * store a value follow one order: check the input, arm the acknowledgement wait, send, then write
 * to the database or settings. When the write fails the wait is cancelled and the operator told,
 * though the command has already gone. The grids are query models, reopened after a successful
 * update so that they show the stored rows.
 */
#include "programming/generaloperations.h"

#include <QDir>

#include "core/errorlog.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "db/database.h"
#include "link/commands.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/commands.h"
#include "programming/inputbox.h"
#include "programming/parameterbackup.h"
#include "programming/parameterqueries.h"

#include <QDir>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace pbx {

namespace {
// These indexes are passed to both qry() and reopen(), so the query read and the one refreshed
// after an update stay the same.
constexpr int AcdQuery = 4;
constexpr int RoamingQuery = 5;
// Both the text stored in kaiguan and the text compared with it; changing one affects how existing
// rows are read.
const QString On = QStringLiteral("开");
const QString Off = QStringLiteral("关");

std::optional<int> integerIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Row keys are compared as two-character text: trunk 7 has to be looked up as "07", and 12 stays
// "12".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A column that the query does not have gives an empty text, which integerIn then turns down.
QString cell(const QSqlQueryModel& model, int row, const QString& column)
{
    return model.record(row).value(column).toString().trimmed();
}
} // namespace

// Setting and cancelling the fax extension share this key, so either one left unanswered marks the
// same value.
const UnconfirmedValues::Key GeneralOperations::FaxExtensionKey
    = UnconfirmedValues::setting(QStringLiteral("传真识别"), QStringLiteral("分机号"));
const QString GeneralOperations::NoSuchExtensionText = QStringLiteral("对不起,没有此分机号");
const QString GeneralOperations::TwoDigitRingText
    = QStringLiteral("对不起,交换机不能把两位的分机号码设为响铃分机");
const QString GeneralOperations::WaitMinuteText = QStringLiteral("设置成功,此项功能需要等待1分钟.");
const QString GeneralOperations::ClearRecordsQuestion
    = QStringLiteral("清除后交换机里的话单不能恢复,确定要清除交换机话单吗?");
const QString GeneralOperations::InitialiseQuestion
    = QStringLiteral("初始化后交换机的所有参数恢复为出厂设置,不能恢复,确定要初始化交换机吗?");
const QString GeneralOperations::BackupDoneText = QStringLiteral("备份成功");
const QString GeneralOperations::BackupFailedText = QStringLiteral("备份失败");
const QString GeneralOperations::BackupCancelledText = QStringLiteral("备份已取消");
const QString GeneralOperations::StoreFailedText = QStringLiteral("数据库写入失败,参数没有保存");

GeneralOperations::GeneralOperations(
    Database& db, ParameterQueries& queries, AckWait& ack, Sender send, const Board& board)
    : m_db(db)
    , m_queries(queries)
    , m_ack(ack)
    , m_send(std::move(send))
    , m_board(board)
{
}

// Looks through the board's ports, not the database. The empty text is turned away first so that
// it cannot match a port without a number.
bool GeneralOperations::knownExtension(const QString& number) const
{
    if (number.isEmpty())
        return false;
    for (int port = 1; port <= Board::PortCount; ++port)
        if (m_board.extensionNumber(port) == number)
            return true;
    return false;
}

// Called after the command has been sent, so a failed write also has to call off the wait that was
// armed for it.
bool GeneralOperations::exec(const QString& sql, const QVariantList& params)
{
    if (m_db.exec(sql, params))
        return true;
    m_ack.cancel();
    MsgError(StoreFailedText);
    return false;
}

void GeneralOperations::clearAcd(const QString& trunkText)
{
    if (trunkText.trimmed().isEmpty())
        return;
    const std::optional<int> trunk = integerIn(trunkText, 1, 32);
    // Blank, non-numeric and out-of-range trunks all end here without a message.
    if (!trunk)
        return;
    const QString command = clearAcdCommand(*trunk);
    if (!m_ack.expect(command))
        return;
    m_send(command);
    QString sql = QStringLiteral("update zxfj set ");
    // Builds fj1='0' to fj8='0', with a comma after each but the eighth, so the where clause can
    // follow directly.
    for (int i = 1; i <= 8; ++i)
        sql += QStringLiteral("fj%1='0'%2").arg(i).arg(i < 8 ? QStringLiteral(", ") : QString());
    if (exec(sql + QStringLiteral(" where wx=?"), { twoDigits(*trunk) }))
        m_queries.reopen(AcdQuery);
}

// Changes one ringing extension but sends and stores the whole row again. Grid columns 1 to 8
// correspond to fj1 to fj8, and column 0 is not editable here.
void GeneralOperations::SetACD(int row, int column)
{
    const QSqlQueryModel& grid = m_queries.qry(AcdQuery);
    if (row < 0 || row >= grid.rowCount() || column < 1 || column > 8)
        return;
    const std::optional<int> trunk = integerIn(cell(grid, row, QStringLiteral("wx")), 1, 32);
    if (!trunk)
        return;
    const std::optional<QString> typed
        = InputBox(QStringLiteral("系统提示"), QStringLiteral("请输入响铃分机号码."));
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString number = typed->trimmed();
    if (!knownExtension(number)) {
        MsgWarning(NoSuchExtensionText);
        return;
    }
    // The exchange only takes ringing extensions of three or four digits.
    if (number.size() <= 2) {
        MsgWarning(TwoDigitRingText);
        return;
    }
    QStringList cells;
    // The new number replaces the chosen cell and the other seven keep what the grid shows.
    for (int i = 1; i <= 8; ++i)
        cells << (i == column ? number : cell(grid, row, QStringLiteral("fj%1").arg(i)));

    // The trunk is cleared first and then its extensions are added again in cell order; clearing
    // later would wipe what was just added. Cells that yield no command are skipped. The clear
    // command is always in the list, so last() has something to return.
    const QStringList commands = [&] {
        QStringList out { clearAcdCommand(*trunk) };
        for (const QString& c : cells) {
            const QString add = acdExtensionCommand(*trunk, c);
            if (!add.isEmpty())
                out << add;
        }
        return out;
    }();
    if (!m_ack.expect(commands.last()))
        return;
    for (const QString& c : commands)
        m_send(c);
    QString sql = QStringLiteral("update zxfj set ");
    QVariantList params;
    for (int i = 1; i <= 8; ++i) {
        sql += QStringLiteral("fj%1=?%2").arg(i).arg(i < 8 ? QStringLiteral(", ") : QString());
        params << cells.at(i - 1);
    }
    // Ninth parameter, after the eight cells, because the where clause comes last in the
    // statement.
    params << twoDigits(*trunk);
    if (exec(sql + QStringLiteral(" where wx=?"), params))
        m_queries.reopen(AcdQuery);
}

void GeneralOperations::setRoamingAll(const QString& value)
{
    // Any value other than "开" switches roaming off, and Off is what gets stored, whatever text
    // was passed.
    const bool on = value == On;
    const QString command = roamingAllCommand(on);
    if (!m_ack.expect(command))
        return;
    m_send(command);
    // Without a where clause, every account row takes the new state, matching the command for all
    // accounts.
    if (exec(QStringLiteral("update zhmy set kaiguan=?"), { on ? On : Off }))
        m_queries.reopen(RoamingQuery);
}

void GeneralOperations::toggleRoaming(int row)
{
    const QSqlQueryModel& grid = m_queries.qry(RoamingQuery);
    if (row < 0 || row >= grid.rowCount())
        return;
    const std::optional<int> account = integerIn(cell(grid, row, QStringLiteral("zhanhao")), 1, 99);
    if (!account)
        return;
    // The state to change to, not the present one: a row showing "开" is switched off, and one
    // showing "关" or nothing is switched on.
    const bool on = cell(grid, row, QStringLiteral("kaiguan")) != On;
    const QString command = roamingAccountCommand(*account, on);
    if (!m_ack.expect(command))
        return;
    m_send(command);
    if (exec(QStringLiteral("update zhmy set kaiguan=? where zhanhao=?"),
            { on ? On : Off, twoDigits(*account) }))
        m_queries.reopen(RoamingQuery);
}

// With store false the command is still sent and awaited, but the settings file is left as it was.
void GeneralOperations::setFaxExtension(const QString& text, bool store)
{
    const QString number = text.trimmed();
    if (!knownExtension(number) || !isExtensionNumber(number)) {
        MsgWarning(NoSuchExtensionText);
        return;
    }
    const QString command = faxExtensionCommand(number);
    if (!m_ack.expect(command, { FaxExtensionKey }))
        return;
    m_send(command);
    // The number goes to the settings file rather than through exec(), so the failure handling is
    // repeated here.
    if (store && !Settings().setFaxExtension(number)) {
        m_ack.cancel();
        MsgError(StoreFailedText);
    }
}

void GeneralOperations::cancelFaxExtension()
{
    const QString command = cancelFaxExtensionCommand();
    if (!m_ack.expect(command, { FaxExtensionKey }))
        return;
    m_send(command);
    // A stored "0" stands for no fax extension.
    if (!Settings().setFaxExtension(QStringLiteral("0"))) {
        m_ack.cancel();
        MsgError(StoreFailedText);
    }
}

void GeneralOperations::clearExchangeRecords()
{
    if (MsgNoYes(ClearRecordsQuestion) != MsgResult::Yes)
        return;
    const QString command = clearExchangeRecordsCommand();
    if (!m_ack.expect(command))
        return;
    m_send(command);
}

void GeneralOperations::initialiseExchange()
{
    // The link is checked only after a Yes. No acknowledgement wait is armed for this command; the
    // operator is told to wait a minute instead.
    if (MsgNoYes(InitialiseQuestion) != MsgResult::Yes || !m_ack.ready())
        return;
    m_send(initialiseExchangeCommand());
    MsgInfo(WaitMinuteText);
}

// Sends without arming a wait, as initialising does, but needs no confirmation.
void GeneralOperations::fetchParameters()
{
    if (!m_ack.ready())
        return;
    m_send(parameterFetchCommand());
    MsgInfo(WaitMinuteText);
}

bool GeneralOperations::backupParameters()
{
    // A server database's backup is a pg_dump archive, not a database file.
    const QString file = m_db.isSqlite() ? QStringLiteral("switchbak.mdb") : QStringLiteral("switchbak.dump");
    const BackupResult result = backupDatabase(m_db, ProgramFolder::file(file), m_runner);
    // Cancelling is tested before failure, so a backup the operator stopped is neither logged nor
    // reported as an error.
    if (result.cancelled) {
        MsgInfo(BackupCancelledText);
        return false;
    }
    if (!result.ok) {
        // The cause goes to the error log only; the operator sees the fixed text.
        WriteErrorLog(QStringLiteral("Parameter backup failed: %1").arg(result.error));
        MsgError(BackupFailedText);
        return false;
    }
    // Where the copy went, so that it can be found again for a restore.
    MsgInfo(BackupDoneText + QStringLiteral("\n备份文件：")
        + QDir::toNativeSeparators(ProgramFolder::file(file)));
    return true;
}

} // namespace pbx
