#include "programming/extensionsetters.h"

#include "core/messages.h"
#include "core/settings.h"
#include "db/database.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/commands.h"
#include "programming/extensiongrid.h"
#include "programming/inputbox.h"

#include <QRegularExpression>

namespace pbx {

namespace {
using G = ExtensionGridModel;
using Plan = std::variant<SetterChange, QString>;

const QString NoNumberText = QStringLiteral("对不起,此分机还没有有效的分机号码,请先设置分机号码");

// Gives nothing for text that is not a whole decimal number or lies outside low..high, both ends
// included. With 0..12, " 7 " gives 7, while "13", "-1", "3.5" and an empty text give nothing.
std::optional<int> integerIn(const QString& answer, int low, int high)
{
    bool ok = false;
    const int value = answer.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// The column name is put into the SQL text because a name cannot be bound; value and port are
// bound in the order of the two question marks. Level 3 for port 12 is bound as 3, then 12.
SetterChange::Statement updateRow(Database& db, const char* column, const QVariant& value, int port)
{
    return { QStringLiteral("update yonghu set %1=? where part=?").arg(db.name(QLatin1String(column))),
        { value, port } };
}

// The shape of most setters: one command, one update of the setter's column.
SetterChange commandAndUpdate(
    Database& db, const QString& command, const char* column, const QVariant& value, int port)
{
    // The same value goes to the database and to the shown cell, so the grid matches the row
    // without being read again.
    SetterChange c;
    c.commands << command;
    c.statements << updateRow(db, column, value, port);
    c.shown = value;
    return c;
}
} // namespace

bool carryOut(const SetterChange& change, Database& db, AckWait& ack,
    const std::function<void(const QString& hex)>& send, const QList<UnconfirmedValues::Key>& values)
{
    // The wait is armed before the first command goes out, and a refusal here ends the change with
    // nothing sent or written. A change without commands, such as a new name, skips the wait
    // altogether.
    if (!change.commands.isEmpty() && !ack.expect(change.commands.last(), values))
        return false;
    for (const QString& command : change.commands)
        send(command);
    bool stored = true;
    // exec stands before the && on purpose: every statement is still run after an earlier one has
    // failed, and one failure is enough to make the result false.
    for (const SetterChange::Statement& s : change.statements)
        stored = db.exec(s.sql, s.params) && stored;
    // The commands have already gone out at this point and are not taken back; only the wait is
    // called off and the failure reported.
    if (!stored) {
        ack.cancel();
        MsgError(ExtensionSetters::StoreFailedText);
    }
    return stored;
}

std::variant<SetterChange, QString> classOfServicePlan(
    Database& db, const SetterRow& r, bool classB, const QString& typed)
{
    const std::optional<int> level = integerIn(typed, 0, 12);
    if (!level)
        return QStringLiteral("对不起,只能输入0到12之间的级别,具体级别定义见帮助或者咨询工程师");
    if (!isExtensionNumber(r.number))
        return NoNumberText;
    return commandAndUpdate(
        db, classCommand(classB, r.number, *level), classB ? "levelb" : "level", *level, r.port);
}

const QString ExtensionSetters::StoreFailedText = QStringLiteral("数据库写入失败,参数没有保存");

ExtensionSetters::ExtensionSetters(
    Database& db, ExtensionGridModel& grid, AckWait& ack, Sender send, Board* board)
    : m_db(db)
    , m_grid(grid)
    , m_ack(ack)
    , m_send(std::move(send))
    , m_board(board)
{
    build();
}

// Compares with what the grid shows in each row, so a row's own present number counts as taken
// too. All rows are fetched first because the loop goes no further than rowCount().
bool ExtensionSetters::numberTaken(const QString& number) const
{
    m_grid.fetchAll();
    for (int row = 0; row < m_grid.rowCount(); ++row)
        if (m_grid.shown(row, G::UserNumber).toString() == number)
            return true;
    return false;
}

void ExtensionSetters::build()
{
    Database& db = m_db;
    const auto needsNumber = [](const SetterRow& r) { return isExtensionNumber(r.number); };

    m_setters << Setter { QStringLiteral("SetFJH"), G::UserNumber, QStringLiteral("分机弹性号码设置"),
        [](const SetterRow& r) { return r.number + QStringLiteral("分机号码更改为"); },
        [this](const SetterRow& r, const QString& typed) -> Plan {
            if (!isExtensionNumber(typed))
                return QStringLiteral("对不起,分机号码只能是2到4位数字");
            if (numberTaken(typed))
                return QStringLiteral("对不起,已经有此分机号,不能重复输入");
            const QString digit = typed.left(1);
            const QString setting = Settings().numberLength(digit.toInt());
            int length = 4;
            if (!setting.isEmpty()) {
                bool ok = false;
                length = setting.trimmed().toInt(&ok);
                if (!ok)
                    return QStringLiteral(
                        "对不起,以%1开头的分机号码的字头设置为“%2”,不是位数,不能使用此分机号码")
                        .arg(digit, setting);
            }
            if (typed.size() != length)
                return QStringLiteral("对不起,分机字头只能是%1位").arg(length);
            // The database row follows when the exchange reports
            // the assignment (EA56) or the number (EA30).
            SetterChange c;
            c.commands << numberCommand(r.port, typed);
            c.shown = typed;
            c.stored = [this, port = r.port, typed] {
                if (m_board)
                    m_board->setExtensionNumber(port, typed);
            };
            return c;
        } };

    m_setters << Setter { QStringLiteral("SetMC"), G::UserName, QStringLiteral("分机名称设置"),
        [](const SetterRow&) { return QStringLiteral("请输入用户名称"); },
        [&db](const SetterRow& r, const QString& name) -> Plan {
            SetterChange c;
            c.statements << updateRow(db, "username", name, r.port);
            c.shown = name;
            c.doneMessage = QStringLiteral("设置成功");
            return c;
        },
        true };

    for (const bool classB : { false, true }) {
        m_setters << Setter { QStringLiteral("SetJB"), classB ? G::LevelB : G::Level,
            QStringLiteral("分机等级设置"),
            [](const SetterRow& r) {
                return QStringLiteral("请输入要更改的") + r.number
                    + QStringLiteral("分机等级级别(只能是0到12之间)");
            },
            [&db, classB](const SetterRow& r, const QString& typed) -> Plan {
                return classOfServicePlan(db, r, classB, typed);
            } };
    }

    m_setters << Setter { QStringLiteral("SetCJ"), G::IsZhibo, QString(), nullptr,
        [&db, needsNumber](const SetterRow& r, const QString&) -> Plan {
            if (!needsNumber(r))
                return NoNumberText;
            const bool direct = r.current.toString() == QStringLiteral("拨0");
            return commandAndUpdate(db, outgoingModeCommand(r.number, direct), "iszhibo",
                direct ? QStringLiteral("直拨") : QStringLiteral("拨0"), r.port);
        } };

    m_setters << Setter { QStringLiteral("SetFZ"), G::Wxfz, QStringLiteral("分机群组"),
        [](const SetterRow& r) { return r.number + QStringLiteral("分机加入群组（范围：0至9之间）"); },
        [&db, needsNumber](const SetterRow& r, const QString& typed) -> Plan {
            const std::optional<int> group = integerIn(typed, 0, 9);
            if (!group)
                return QStringLiteral("对不起,只能在0到9之间");
            if (!needsNumber(r))
                return NoNumberText;
            return commandAndUpdate(db, groupCommand(r.number, *group), "wxfz", *group, r.port);
        } };

    struct Right {
        const char* name;
        int column;
        const char* dbColumn;
        QString (*command)(const QString&, bool);
    };
    const Right rights[] = { { "SetZY", G::On, "on", dedicatedPhoneCommand },
        { "SetSuoW", G::IsCityOn, "iscityon", abbreviatedDialCommand },
        { "SetJianT", G::IsPasswordOn, "ispasswordon", monitoringCommand } };
    for (const Right& right : rights) {
        m_setters << Setter { QLatin1String(right.name), right.column, QString(), nullptr,
            [&db, right, needsNumber](const SetterRow& r, const QString&) -> Plan {
                if (!needsNumber(r))
                    return NoNumberText;
                const bool on = !flagValue(r.current);
                return commandAndUpdate(db, right.command(r.number, on), right.dbColumn, on ? -1 : 0, r.port);
            } };
    }

    m_setters << Setter { QStringLiteral("SetFJZX"), G::Yue, QStringLiteral("系统提示"),
        [](const SetterRow& r) {
            return QStringLiteral("请输入") + r.number
                + QStringLiteral("的专用外线端口（范围：1至32之间,0是取消)");
        },
        [&db, needsNumber](const SetterRow& r, const QString& typed) -> Plan {
            const std::optional<int> trunk = integerIn(typed, 0, 32);
            if (!trunk)
                return QStringLiteral("对不起,只能在0到32之间");
            if (!needsNumber(r))
                return NoNumberText;
            SetterChange c
                = commandAndUpdate(db, dedicatedTrunkCommand(r.number, *trunk), "yue", *trunk, r.port);
            if (*trunk == 0) {
                // The exchange only knows how to cancel them all.
                c.confirm = QStringLiteral("取消专用外线会清除所有分机的专用外线,是否继续?");
                c.commands << cancelAllDedicatedTrunksCommand();
                c.statements << SetterChange::Statement {
                    QStringLiteral("update yonghu set %1=0").arg(db.name(QStringLiteral("yue"))), {}
                };
                c.shownInAllRows = true;
            }
            return c;
        } };

    m_setters << Setter { QStringLiteral("SetFJYJ"), G::LimitMoney, QStringLiteral("系统提示"),
        [](const SetterRow& r) { return QStringLiteral("请输入") + r.number + QStringLiteral("分机的押金"); },
        [&db](const SetterRow& r, const QString& typed) -> Plan {
            static const QRegularExpression amount(QStringLiteral("^\\d{1,10}(\\.\\d{1,4})?$"));
            const QString text = typed.trimmed();
            if (!amount.match(text).hasMatch())
                return QStringLiteral("对不起,押金只能是不小于0的金额,最多四位小数");
            SetterChange c;
            c.statements << updateRow(db, "limitmoney", text, r.port);
            c.shown = text;
            return c;
        } };

    m_setters << Setter { QStringLiteral("SetHuchu"), G::HuchuShixian, QStringLiteral("分机通话限时"),
        [](const SetterRow& r) {
            return QStringLiteral("请输入要") + r.number
                + QStringLiteral("分机的通话时间（范围：1至99分钟,0是取消）");
        },
        [&db, needsNumber](const SetterRow& r, const QString& typed) -> Plan {
            const std::optional<int> minutes = integerIn(typed, 0, 99);
            if (!minutes)
                return QStringLiteral("对不起,只能输入1到99之间的数字,具体时长定义见帮助或者咨询工程师");
            if (!needsNumber(r))
                return NoNumberText;
            return commandAndUpdate(
                db, talkLimitCommand(r.number, *minutes), "huchushixian", *minutes, r.port);
        } };
}

// The pointer leads into m_setters, which is filled only by build(), so it stays valid for the
// life of this object.
const Setter* ExtensionSetters::setterFor(int column) const
{
    for (const Setter& s : m_setters)
        if (s.column == column)
            return &s;
    return nullptr;
}

SetterRow ExtensionSetters::rowAt(int row, int column) const
{
    SetterRow r;
    r.row = row;
    r.port = m_grid.shown(row, G::Part).toInt();
    r.number = m_grid.shown(row, G::UserNumber).toString().trimmed();
    r.current = m_grid.shown(row, column);
    return r;
}

// The result tells only whether the column has a setter. It is true even when the operator
// cancels, the answer is refused or the write fails.
bool ExtensionSetters::run(int column, int row)
{
    const Setter* setter = setterFor(column);
    if (!setter)
        return false;
    run(*setter, row);
    return true;
}

void ExtensionSetters::run(const Setter& setter, int row)
{
    if (row < 0 || row >= m_grid.rowCount())
        return;
    const SetterRow r = rowAt(row, setter.column);
    // A row without a port from 1 to 256 is left alone silently, before anything is asked.
    if (r.port < 1 || r.port > 256)
        return;
    QString answer;
    if (!setter.title.isEmpty()) {
        const std::optional<QString> typed = InputBox(setter.title, setter.prompt(r));
        if (!typed)
            return;
        // Only SetMC trims here, so a name of blanks ends quietly. Other setters get the answer as
        // typed: blanks given to SetJB reach its plan and are refused with a message.
        answer = setter.trimsAnswer ? typed->trimmed() : *typed;
        if (answer.isEmpty())
            return;
    }
    Plan plan = setter.plan(r, answer);
    if (const QString* refusal = std::get_if<QString>(&plan)) {
        MsgWarning(*refusal);
        return;
    }
    SetterChange& change = std::get<SetterChange>(plan);
    if (!change.confirm.isEmpty() && MsgNoYes(change.confirm) != MsgResult::Yes)
        return;

    // A row of -1 stands in for the single row when the change covers the whole column.
    if (!carryOut(change, m_db, m_ack, m_send,
            m_grid.unconfirmedKeys(change.shownInAllRows ? -1 : row, { setter.column })))
        return;
    if (change.shownInAllRows)
        m_grid.setShownInAllRows(setter.column, change.shown);
    m_grid.setShown(row, setter.column, change.shown);
    if (change.stored)
        change.stored();
    if (!change.doneMessage.isEmpty())
        MsgInfo(change.doneMessage);
}

// The named entry points go through the column lookup, so they ask, check and refuse just as a run
// by column does.
void ExtensionSetters::SetFJH(int row)
{
    run(G::UserNumber, row);
}
void ExtensionSetters::SetMC(int row)
{
    run(G::UserName, row);
}
void ExtensionSetters::SetJB(int row, bool classB)
{
    run(classB ? G::LevelB : G::Level, row);
}
void ExtensionSetters::SetCJ(int row)
{
    run(G::IsZhibo, row);
}
void ExtensionSetters::SetFZ(int row)
{
    run(G::Wxfz, row);
}
void ExtensionSetters::SetZY(int row)
{
    run(G::On, row);
}
void ExtensionSetters::SetSuoW(int row)
{
    run(G::IsCityOn, row);
}
void ExtensionSetters::SetJianT(int row)
{
    run(G::IsPasswordOn, row);
}
void ExtensionSetters::SetFJZX(int row)
{
    run(G::Yue, row);
}
void ExtensionSetters::SetFJYJ(int row)
{
    run(G::LimitMoney, row);
}
void ExtensionSetters::SetHuchu(int row)
{
    run(G::HuchuShixian, row);
}

} // namespace pbx
