#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace pbx {

// The statements of the tariff window on table telecode. Region 0 means every
// region type, 1..9 one type; rates are in fen, durations in seconds.
namespace TariffStore {

// The region selector's choices, index 0 ("全部") to 9 ("市话").
QStringList regionNames();

// The tariff columns that a batch edit may set.
enum class Column { FirstTime, FirstRate, EveryTime, EveryRate };
QString columnName(Column column);

// The row key the grid carries so an edited cell finds its row again; the
// table has no key column of its own and may hold the same prefix twice.
QString rowKey();

// The grid's statement: row key, code, addr, firsttime, firstrate, everytime,
// everyrate for the region, narrowed by keyword (code or addr containing it)
// when the keyword is not blank. Values go to params.
QString listSql(int region, const QString &keyword, QVariantList *params);
// The number of rows listSql gives, or -1 when the count fails.
qlonglong count(int region, const QString &keyword);

// Stores a new prefix of the region with its place name; the other columns
// take their defaults.
bool add(int region, const QString &code, const QString &addr);

// A duration or rate as the operator types it, in the stored unit (seconds,
// fen): a whole number of at most nine digits, blanks around it ignored.
// Nothing for anything else. The batch edit and the grid's cells read their
// entries alike through it, so the same keys store the same value.
std::optional<qlonglong> parseAmount(const QString &text);

// Sets one column of every row of the region.
bool setColumn(Column column, qlonglong value, int region);

// Writes one cell of the row found by its row key.
bool setCell(const QVariant &rowKeyValue, const QString &column, const QVariant &value);

} // namespace TariffStore
} // namespace pbx
