/*
 * Turns the operator's batch fields into a list of steps and then carries them out. planBatch
 * checks the fields in a fixed order and pairs exchange commands with the updates that record the
 * same change; it sends and stores nothing itself. One bad field empties the plan and leaves a
 * refusal text. applyBatch walks the finished steps, sending through the caller's function and
 * writing to the database.
 */
#include "programming/batchsettings.h"

#include "db/database.h"
#include "monitor/board.h"
#include "programming/commands.h"

#include <QRegularExpression>

namespace pbx {

namespace {
// Both limits are included. Text that is not a whole decimal number gives nullopt just as a value
// out of range does, so the caller has one case to refuse.
std::optional<int> integerIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// There is no where clause, so the update reaches all rows of yonghu. The column becomes part of
// the SQL text because a placeholder can stand only for a value; the value itself is bound.
BatchStep::Statement allRows(Database& db, const char* column, const QVariant& value)
{
    return { QStringLiteral("update yonghu set %1=?").arg(db.name(QLatin1String(column))), { value } };
}

// An empty command is left out while the statement stays, which is how the deposit is stored
// without telling the exchange. The command builders also return empty text for values out of
// range, so planBatch's limits must stay within theirs, or a value would be stored and never sent.
BatchStep step(const QString& command, const BatchStep::Statement& statement)
{
    BatchStep s;
    if (!command.isEmpty())
        s.commands << command;
    s.statements << statement;
    return s;
}
} // namespace

QString factoryNumber(int port)
{
    // Port 7 gives "8007" and port 256 gives "8256".
    return QStringLiteral("8%1").arg(port, 3, 10, QLatin1Char('0'));
}

BatchPlan planBatch(const BatchFields& f, Database& db)
{
    BatchPlan plan;
    // Drops the steps gathered so far, so a bad field late in the list also cancels the good ones
    // before it.
    const auto refuse = [&plan](const QString& why) {
        plan.steps.clear();
        plan.refusal = why;
        return plan;
    };
    const QString cancel = QStringLiteral("取消");

    // 1. Deposit.
    const QString deposit = f.deposit.trimmed();
    if (!deposit.isEmpty()) {
        // "12" and "12.3456" match; "-1", ".5" and "1.23456" do not. An amount that matches is
        // stored as typed, without going through a floating-point number.
        static const QRegularExpression amount(QStringLiteral("^\\d{1,10}(\\.\\d{1,4})?$"));
        if (deposit != cancel && !amount.match(deposit).hasMatch())
            return refuse(QStringLiteral("对不起,押金只能是不小于0的金额,最多四位小数"));
        plan.steps << step(
            QString(), allRows(db, "limitmoney", deposit == cancel ? QStringLiteral("0") : deposit));
    }
    // 2. Group.
    const QString groupText = f.group.trimmed();
    if (!groupText.isEmpty()) {
        const std::optional<int> group = integerIn(groupText, 0, 9);
        if (!group)
            return refuse(QStringLiteral("对不起,群组只能在0到9之间"));
        plan.steps << step(allGroupCommand(*group), allRows(db, "wxfz", *group));
    }
    // 3. Talk time limit: 0 and empty leave the limits alone.
    const QString talk = f.talkLimit.trimmed();
    // The cancel word sends and stores a limit of 0, whereas a typed 0 passes the checks below and
    // adds no step.
    if (talk == cancel) {
        plan.steps << step(allTalkLimitCommand(0), allRows(db, "huchushixian", 0));
    } else if (!talk.isEmpty()) {
        bool ok = false;
        const int minutes = talk.toInt(&ok, 10);
        if (!ok)
            return refuse(QStringLiteral("对不起,通话限时只能是0到99之间的分钟数"));
        if (minutes < 0 || minutes > 99)
            return refuse(QStringLiteral("对不起,不能大于99"));
        if (minutes > 0)
            plan.steps << step(allTalkLimitCommand(minutes), allRows(db, "huchushixian", minutes));
    }
    // 4. Outgoing mode.
    const QString mode = f.outgoingMode.trimmed();
    if (!mode.isEmpty()) {
        // From here on direct stands for the choice: it selects the command and the wording stored
        // in iszhibo.
        const bool direct = mode == QStringLiteral("直拨");
        if (!direct && mode != QStringLiteral("拨0"))
            return refuse(QStringLiteral("对不起,出局方式只能是直拨或拨0"));
        plan.steps << step(allOutgoingModeCommand(direct),
            allRows(db, "iszhibo", direct ? QStringLiteral("直拨") : QStringLiteral("拨0")));
    }
    // 5, 6. Classes A and B.
    for (const bool classB : { false, true }) {
        // Class A is planned before class B. At level 10 allClassCommand gives the same command
        // for both, while each class still has its own column to update.
        const QString text = (classB ? f.classB : f.classA).trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<int> level = integerIn(text, 0, 10);
        if (!level)
            return refuse(QStringLiteral("对不起,批量设置的等级只能在0到10之间"));
        plan.steps << step(allClassCommand(classB, *level), allRows(db, classB ? "levelb" : "level", *level));
    }
    // 7. Numbers cleared: the statement runs before the command.
    if (f.clearNumbers) {
        BatchStep s = step(clearNumbersCommand(), allRows(db, "usernumber", 0));
        // Reverses the usual order for this step: applyBatch writes the zeros first and sends the
        // command afterwards.
        s.statementsFirst = true;
        plan.steps << s;
        plan.touchesNumbers = true;
    }
    // 8. Second transfer.
    if (f.cancelSecondTransfer) {
        BatchStep s;
        s.commands << cancelSecondTransferCommand();
        plan.steps << s;
    }
    // 9, 10. Monitoring and abbreviated dialling rights.
    const struct {
        // The two rights differ only in field, command builder and column, so one loop checks and
        // plans both.
        QString text;
        QString (*command)(bool);
        const char* column;
    } rights[] = { { f.monitoring.trimmed(), allMonitoringCommand, "ispasswordon" },
        { f.abbreviated.trimmed(), allAbbreviatedDialCommand, "iscityon" } };
    for (const auto& right : rights) {
        if (right.text.isEmpty())
            continue;
        const bool on = right.text == QStringLiteral("开");
        if (!on && right.text != QStringLiteral("关"))
            return refuse(QStringLiteral("对不起,监听权和缩位权只能是开或关"));
        // On is stored as -1 and off as 0.
        plan.steps << step(right.command(on), allRows(db, right.column, on ? -1 : 0));
    }
    // 11. Dedicated phone right.
    if (f.cancelDedicatedPhone)
        plan.steps << step(cancelAllDedicatedPhoneCommand(), allRows(db, "on", 0));
    // 12. Dedicated trunk.
    if (f.cancelDedicatedTrunk)
        plan.steps << step(cancelAllDedicatedTrunksCommand(), allRows(db, "yue", 0));
    // 13. Factory numbering, with the trunks' virtual operators.
    if (f.restoreNumbers) {
        BatchStep s;
        s.commands << restoreNumbersCommand();
        // Ports 1 to 256 get one update each, since every port has its own number: the row with
        // part 7 gets 8007. The numbers are stored as integers.
        for (int port = 1; port <= 256; ++port)
            s.statements << BatchStep::Statement { QStringLiteral(
                                                       "update yonghu set usernumber=? where part=?"),
                { factoryNumber(port).toInt(), port } };
        s.statements << BatchStep::Statement {
            QStringLiteral("update trk set xunizongji1=?, xunizongji2=?, xunizongji3=?, xunizongji4=?"),
            { QStringLiteral("8001"), QStringLiteral("8002"), QStringLiteral("8003"), QStringLiteral("8004") }
        };
        s.restoresNumbers = true;
        plan.steps << s;
        plan.touchesNumbers = true;
    }
    return plan;
}

bool applyBatch(
    const BatchPlan& plan, Database& db, const std::function<void(const QString&)>& send, Board* board)
{
    // A refused plan ends here, before anything is sent or written.
    if (!plan.refusal.isEmpty())
        return false;
    bool ok = true;
    for (const BatchStep& s : plan.steps) {
        const auto sendAll = [&] {
            for (const QString& command : s.commands)
                send(command);
        };
        if (!s.statementsFirst)
            sendAll();
        // The 257 statements of a restore go in one transaction.
        const bool many = s.statements.size() > 1;
        if (many)
            db.transaction();
        // exec stands before && so that it still runs once ok is false; the other way round, the
        // first failure would skip all later statements.
        for (const BatchStep::Statement& statement : s.statements)
            ok = db.exec(statement.sql, statement.params) && ok;
        if (many)
            db.commit();
        if (s.statementsFirst)
            sendAll();
        // A null board is allowed and skips this. The numbers come from factoryNumber, as in the
        // stored rows, so both show the same ones.
        if (s.restoresNumbers && board)
            for (int port = 1; port <= 256; ++port)
                board->setExtensionNumber(port, factoryNumber(port));
    }
    return ok;
}

} // namespace pbx
