#pragma once

#include "programming/extensionsetters.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace pbx {

class AckWait;
class Board;
class Database;
class TrunkGridModel;

// The operations behind the trunk grid of the parameter window, one per
// column, each run the way every setter runs (carryOut): ask → validate
// (refuse with the operation's message, send nothing) → build the command →
// send → write trk with bound statements → show the new values in the grid
// only when the write succeeded → start the acknowledgement wait.
class TrunkSetters {
public:
    using Sender = std::function<void(const QString& hex)>;
    // The billing type changed: true for polarity reversal.
    using BillingTypeChanged = std::function<void(bool reversal)>;
    static const QString NoSuchExtensionText;

    // board: the extension number list typed extensions are checked against.
    TrunkSetters(Database& db, TrunkGridModel& grid, AckWait& ack, Sender send, const Board& board,
        BillingTypeChanged billingTypeChanged = nullptr);

    // The double-click on a cell; false for column 0 (nothing to set).
    bool run(int column, int row);

    void Setxllb(int row);
    void Setwxh(int row);
    void setWxj(int row);
    void SetWxz(int row);
    void SetWxqz(int row);
    void SetXNZJ(int row, int column);
    void SetQXXNZJ(int row);
    void SetWxip(int row);
    void SetQXIP(int row);
    void SetZXFJ(int row, int column);
    void SetQXZX(int row);

private:
    struct Cell {
        int column;
        QVariant value;
    };
    // The trunk of a grid row, 0 when the row holds none.
    int trunkAt(int row) const;
    bool knownExtension(const QString& number) const;
    std::optional<QString> askExtension(const QString& title, const QString& prompt) const;
    void clearSlots(int row, int trunk, const QString& command, const char* stem, int firstColumn);
    // carryOut, then the cells into the row (every row when allRows).
    bool apply(int row, const SetterChange& change, const QList<Cell>& cells, bool allRows = false);
    // Sends the on-list of the group of eight that holds the row's trunk,
    // with the row's switch shown as `state`.
    SetterChange onListChange(int row, const QString& state) const;

    Database& m_db;
    TrunkGridModel& m_grid;
    AckWait& m_ack;
    Sender m_send;
    const Board& m_board;
    BillingTypeChanged m_billingTypeChanged;
};

} // namespace pbx
