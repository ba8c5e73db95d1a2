/*
 * Changes trunk settings from the cells of the trunk grid. run() maps a column to its setter; the
 * setter finds the trunk with trunkAt(), asks the operator or flips the shown value, and builds a
 * SetterChange of commands and statements. apply() hands that to carryOut() and updates the shown
 * cells only when it succeeds. A cancelled or refused question ends the setter with nothing sent
 * or stored. Toggles, on-lists and virtual operator slots are worked out from the shown cells, so
 * the grid must be loaded before a setter runs.
 */
#include "programming/trunksetters.h"

#include "core/messages.h"
#include "core/settings.h"
#include "db/database.h"
#include "monitor/board.h"
#include "programming/ackwait.h"
#include "programming/commands.h"
#include "programming/inputbox.h"
#include "programming/trunkcommands.h"
#include "programming/trunkgrid.h"

namespace pbx {

namespace {
using G = TrunkGridModel;
using Statement = SetterChange::Statement;

// On, Off and the two duty texts must stay the same as those the trunk reports write into trk,
// because the setters compare shown cells with them.
const QString On = QStringLiteral("开");
const QString Off = QStringLiteral("关");
const QString Delay = QStringLiteral("延时");
const QString Reversal = QStringLiteral("反极");
const QString ComputerDuty = QStringLiteral("电脑值班");
const QString ManualDuty = QStringLiteral("人工值班");
const QString Empty = QStringLiteral("0");

// Builds a bound update of one trunk's row. Columns and values must have the same length and
// order, as placeholders are matched by position and the trunk fills the last one. The column
// names become part of the SQL text, so they must be fixed names and never typed input.
Statement updateTrunk(Database& db, const QStringList& columns, const QVariantList& values, int trunk)
{
    QStringList sets;
    for (const QString& c : columns)
        sets << db.name(c) + QStringLiteral("=?");
    QVariantList params = values;
    params << trunk;
    return { QStringLiteral("update trk set %1 where part=?").arg(sets.join(QLatin1Char(','))), params };
}

// An empty command is left out, which is how Setxllb() stores a value without telling the
// exchange. The command builders also return an empty text for input they cannot code, so callers
// check trunk and value first; otherwise the change would hold the table update alone.
SetterChange commandAndUpdate(
    Database& db, const QString& command, const QStringList& columns, const QVariantList& values, int trunk)
{
    SetterChange c;
    if (!command.isEmpty())
        c.commands << command;
    c.statements << updateTrunk(db, columns, values, trunk);
    return c;
}

QStringList slotColumns(const char* stem)
{
    QStringList out;
    for (int k = 1; k <= 4; ++k)
        out << QLatin1String(stem) + QString::number(k);
    return out;
}
} // namespace

const QString TrunkSetters::NoSuchExtensionText = QStringLiteral("对不起,没有此分机号");

TrunkSetters::TrunkSetters(Database& db, TrunkGridModel& grid, AckWait& ack, Sender send, const Board& board,
    BillingTypeChanged billingTypeChanged)
    : m_db(db)
    , m_grid(grid)
    , m_ack(ack)
    , m_send(std::move(send))
    , m_board(board)
    , m_billingTypeChanged(std::move(billingTypeChanged))
{
}

// False means that the column has no setter, as with Part. True means only that a setter was
// called; it may have ended without changing anything.
bool TrunkSetters::run(int column, int row)
{
    switch (column) {
    case G::Xllb:
        Setxllb(row);
        return true;
    case G::On:
        Setwxh(row);
        return true;
    case G::JifeiType:
        setWxj(row);
        return true;
    case G::HuruType:
        SetWxz(row);
        return true;
    case G::SpecGroup:
        SetWxqz(row);
        return true;
    case G::Xunizongji1:
    case G::Xunizongji2:
    case G::Xunizongji3:
    case G::Xunizongji4:
        SetXNZJ(row, column);
        return true;
    case G::CancelOperator:
        SetQXXNZJ(row);
        return true;
    case G::FahaoType:
        SetWxip(row);
        return true;
    case G::CancelIp:
        SetQXIP(row);
        return true;
    case G::Zx1:
    case G::Zx2:
    case G::Zx3:
    case G::Zx4:
        SetZXFJ(row, column);
        return true;
    case G::CancelLines:
        SetQXZX(row);
        return true;
    }
    return false;
}

// Returns 0 for a row outside the grid or a Part value outside 1..32, and the setters take 0 as
// nothing to do.
int TrunkSetters::trunkAt(int row) const
{
    if (row < 0 || row >= m_grid.rowCount())
        return 0;
    const int trunk = m_grid.shown(row, G::Part).toInt();
    return trunk >= 1 && trunk <= 32 ? trunk : 0;
}

bool TrunkSetters::knownExtension(const QString& number) const
{
    if (!isExtensionNumber(number))
        return false;
    for (int port = 1; port <= Board::PortCount; ++port)
        if (m_board.extensionNumber(port) == number)
            return true;
    return false;
}

// Asks for an extension number; an empty answer ends quietly, an unknown
// number is refused with the usual warning.
std::optional<QString> TrunkSetters::askExtension(const QString& title, const QString& prompt) const
{
    const std::optional<QString> typed = InputBox(title, prompt);
    if (!typed || typed->isEmpty())
        return std::nullopt;
    const QString number = typed->trimmed();
    if (!knownExtension(number)) {
        MsgWarning(NoSuchExtensionText);
        return std::nullopt;
    }
    return number;
}

// Sends command and empties the four slot columns named stem1..stem4, which
// the grid shows from firstColumn on.
void TrunkSetters::clearSlots(int row, int trunk, const QString& command, const char* stem, int firstColumn)
{
    QList<Cell> cells;
    for (int c = firstColumn; c < firstColumn + 4; ++c)
        cells << Cell { c, Empty };
    apply(row, commandAndUpdate(m_db, command, slotColumns(stem), { Empty, Empty, Empty, Empty }, trunk), cells);
}

// Carries a change out and then mirrors it in the grid. The cells are set after carryOut() has
// succeeded, so a change that fails leaves the old values showing. With allRows the cells are set
// in every row and row itself plays no part, which suits a statement that has no where clause.
bool TrunkSetters::apply(int row, const SetterChange& change, const QList<Cell>& cells, bool allRows)
{
    QList<int> columns;
    for (const Cell& cell : cells)
        columns << cell.column;
    if (!carryOut(change, m_db, m_ack, m_send, m_grid.unconfirmedKeys(allRows ? -1 : row, columns)))
        return false;
    for (const Cell& cell : cells) {
        if (!allRows) {
            m_grid.setShown(row, cell.column, cell.value);
            continue;
        }
        for (int r = 0; r < m_grid.rowCount(); ++r)
            m_grid.setShown(r, cell.column, cell.value);
    }
    return true;
}

void TrunkSetters::Setxllb(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    // The category is the console's own note: nothing goes to the exchange.
    // Cancel keeps it; an empty answer clears it.
    const std::optional<QString> typed
        = InputBox(QStringLiteral("系统提示"), QStringLiteral("请输入线路类别."));
    if (!typed)
        return;
    apply(row, commandAndUpdate(m_db, QString(), { QStringLiteral("xllb") }, { *typed }, trunk),
        { { G::Xllb, *typed } });
}

// The exchange takes the trunks that are on in a group of eight as one list, so switching one
// trunk means sending all of them. The trunk itself counts with its new state, the other seven
// with their shown one. Trunk 10 is place 2 of group 1: if 9 and 12 show as on and 10 is being
// switched on, the list is 124. The row must hold a valid trunk, which Setwxh() checks before the
// call.
SetterChange TrunkSetters::onListChange(int row, const QString& state) const
{
    const int trunk = trunkAt(row);
    const int group = (trunk - 1) / 8;
    QString onList;
    for (int place = 1; place <= 8; ++place) {
        const int other = group * 8 + place;
        const int otherRow = other == trunk ? row : m_grid.rowOf(other);
        const QString value = other == trunk ? state : m_grid.shown(otherRow, G::On).toString();
        if (value == On)
            onList += QString::number(place);
    }
    SetterChange c;
    c.commands << trunkOnListCommand(group, onList);
    return c;
}

void TrunkSetters::Setwxh(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    // Only a shown 关 leads to on; any other text, an empty cell included, is switched off.
    const QString state = m_grid.shown(row, G::On).toString() != Off ? Off : On;
    // setTiao: the exchange is told the whole group of eight at once.
    SetterChange c = onListChange(row, state);
    c.statements << updateTrunk(m_db, { QStringLiteral("on") }, { state }, trunk);
    apply(row, c, { { G::On, state } });
}

void TrunkSetters::setWxj(int row)
{
    if (!trunkAt(row))
        return;
    // Delay is the one value that leads to reversal; anything else, an empty cell included, leads
    // to delay.
    const bool reversal = m_grid.shown(row, G::JifeiType).toString() == Delay;
    const QString type = reversal ? Reversal : Delay;
    SetterChange c;
    c.commands << billingTypeCommand(reversal);
    // Neither the command nor this update names a trunk, so the whole column changes, and apply()
    // is told to set every row.
    c.statements << Statement { QStringLiteral("update trk set jifeitype=?"), { type } };
    apply(row, c, { { G::JifeiType, type } }, true);
    // The exchange now bills this way whatever became of the table, so the
    // running billing follows the command, and so does the next start.
    Settings().setBillingMode(type);
    if (m_billingTypeChanged)
        m_billingTypeChanged(reversal);
}

void TrunkSetters::SetWxz(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    const bool computer = m_grid.shown(row, G::HuruType).toString() != ComputerDuty;
    const QString mode = computer ? ComputerDuty : ManualDuty;
    apply(row,
        commandAndUpdate(
            m_db, trunkIncomingModeCommand(trunk, computer), { QStringLiteral("hurutype") }, { mode }, trunk),
        { { G::HuruType, mode } });
}

void TrunkSetters::SetWxqz(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    const std::optional<QString> typed
        = InputBox(QStringLiteral("外线群组"), QStringLiteral("外线%1加入群组(0至9之间)").arg(trunk));
    if (!typed || typed->isEmpty())
        return;
    bool ok = false;
    // toInt() gives 0 for text that is not a number, and 0 is a valid group, so ok is needed to
    // tell the two apart.
    const int group = typed->trimmed().toInt(&ok, 10);
    if (!ok || group < 0 || group > 9) {
        MsgWarning(QStringLiteral("对不起，只能是0到9组"));
        return;
    }
    apply(row,
        commandAndUpdate(
            m_db, trunkGroupCommand(trunk, group), { QStringLiteral("specgroup") }, { group }, trunk),
        { { G::SpecGroup, group } });
}

void TrunkSetters::SetXNZJ(int row, int column)
{
    const int trunk = trunkAt(row);
    if (!trunk || column < G::Xunizongji1 || column > G::Xunizongji4)
        return;
    const std::optional<QString> asked = askExtension(
        QStringLiteral("虚拟总机"), QStringLiteral("请输入人工值班模式外线%1的响铃分机.").arg(trunk));
    if (!asked)
        return;
    const QString number = *asked;
    // The command carries no slot: the table keeps the four as the row shows them.
    QVariantList slotValues;
    // The picked column takes the new number and the other three are written back as shown. With
    // 801, 802, 0, 0 in the row and the second slot picked, entering 805 stores 801, 805, 0, 0.
    for (int c = G::Xunizongji1; c <= G::Xunizongji4; ++c)
        slotValues << (c == column ? QVariant(number) : QVariant(m_grid.shown(row, c).toString()));
    apply(row,
        commandAndUpdate(
            m_db, virtualOperatorCommand(trunk, number), slotColumns("xunizongji"), slotValues, trunk),
        { { column, number } });
}

void TrunkSetters::SetQXXNZJ(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    if (MsgYesNo(QStringLiteral("取消外线%1的虚拟总机,确定?").arg(trunk), QStringLiteral("取消虚拟总机"))
        != MsgResult::Yes)
        return;
    clearSlots(row, trunk, cancelVirtualOperatorCommand(trunk), "xunizongji", G::Xunizongji1);
}

void TrunkSetters::SetWxip(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    const std::optional<QString> typed
        = InputBox(QStringLiteral("IP加拨"), QStringLiteral("请输入外线%1的IP号码").arg(trunk));
    if (!typed || typed->isEmpty())
        return;
    // Digits only, kept as text: a leading 0 is dialled.
    const QString digits = typed->trimmed();
    if (!isIpPrefix(digits)) {
        MsgWarning(QStringLiteral("对不起，只能是1到6位数"));
        return;
    }
    apply(row,
        commandAndUpdate(
            m_db, trunkIpPrefixCommand(trunk, digits), { QStringLiteral("fahaotype") }, { digits }, trunk),
        { { G::FahaoType, digits } });
}

void TrunkSetters::SetQXIP(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    if (MsgYesNo(QStringLiteral("取消外线%1的IP,确认吗").arg(trunk), QStringLiteral("init info"))
        != MsgResult::Yes)
        return;
    // The exchange is sent an empty prefix, while the table and the grid get 0, their mark for no
    // prefix, which the grid then displays as AIR.
    apply(row,
        commandAndUpdate(
            m_db, trunkIpPrefixCommand(trunk, QString()), { QStringLiteral("fahaotype") }, { Empty }, trunk),
        { { G::FahaoType, Empty } });
}

void TrunkSetters::SetZXFJ(int row, int column)
{
    const int trunk = trunkAt(row);
    if (!trunk || column < G::Zx1 || column > G::Zx4)
        return;
    const std::optional<QString> asked
        = askExtension(QStringLiteral("专线分机"), QStringLiteral("请输入外线%1的专线分机.").arg(trunk));
    if (!asked)
        return;
    const QString number = *asked;
    // The slot number follows from the column: Zx3 lies two past Zx1, which gives zx3. Unlike
    // SetXNZJ(), this writes the picked slot alone and leaves the other three untouched in the
    // table.
    const QString slot = QStringLiteral("zx%1").arg(column - G::Zx1 + 1);
    apply(row, commandAndUpdate(m_db, dedicatedLineCommand(trunk, number), { slot }, { number }, trunk),
        { { column, number } });
}

void TrunkSetters::SetQXZX(int row)
{
    const int trunk = trunkAt(row);
    if (!trunk)
        return;
    if (MsgYesNo(QStringLiteral("取消专线%1,确认?").arg(trunk), QStringLiteral("取消专线分机"))
        != MsgResult::Yes)
        return;
    // One command drops all dedicated lines of the trunk, so zx1 to zx4 are emptied together.
    clearSlots(row, trunk, cancelDedicatedLinesCommand(trunk), "zx", G::Zx1);
}

} // namespace pbx
