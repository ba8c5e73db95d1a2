#pragma once

#include "programming/unconfirmed.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <variant>

namespace pbx {

class AckWait;
class Board;
class Database;
class ExtensionGridModel;

// What a setter does once its value is accepted.
struct SetterChange {
    struct Statement {
        QString sql;
        QVariantList params;
    };
    // Asked with No preselected before anything is sent; No ends the setter.
    QString confirm;
    QStringList commands; // sent in order; the wait follows the last
    QList<Statement> statements; // all must succeed for the grid to change
    QVariant shown; // the setter's cell in the shown row
    bool shownInAllRows = false; // ... and in every row
    std::function<void()> stored; // after the statements succeeded
    QString doneMessage; // shown when stored (setters without a command)
};

// The common tail of every setter once its change is accepted: arms the
// acknowledgement wait for the last command, sends the commands, runs the
// statements. False when the link is down (nothing sent, nothing written,
// the operator told) or a statement failed (the wait called off, the failure
// reported with ExtensionSetters::StoreFailedText); the caller then leaves
// its grid row as it was. values: what the change shows, marked unconfirmed
// if the exchange does not answer.
bool carryOut(const SetterChange& change, Database& db, AckWait& ack,
    const std::function<void(const QString& hex)>& send, const QList<UnconfirmedValues::Key>& values = {});

// The row a setter works on, as the grid shows it.
struct SetterRow {
    int row = -1;
    int port = 0; // column 0
    QString number; // column 1
    QVariant current; // the setter's own column
};

// SetJB's answer: class of service A (or B) of the row's extension set to
// the level typed (0..12), or the message that refuses it.
std::variant<SetterChange, QString> classOfServicePlan(
    Database& db, const SetterRow& row, bool classB, const QString& typed);

// A setter of the extension parameter tab: how it asks, and what an answer
// (or, for a toggle, the current value) turns into. Either a change or the
// message that refuses the answer.
struct Setter {
    QString name; // SetFJH, SetJB...
    int column = -1;
    QString title; // empty: a toggle, nothing asked
    std::function<QString(const SetterRow&)> prompt;
    std::function<std::variant<SetterChange, QString>(const SetterRow&, const QString& answer)> plan;
    bool trimsAnswer = false; // blanks around the answer are cut before the empty test
};

// The setters behind the extension parameter grid, each run the same way:
// ask (InputBox) → validate (refuse with the setter's message, send nothing)
// → build the command → send → write with bound statements → update the
// shown row only when the write succeeded → start the acknowledgement wait.
// A write that fails is reported and no success is shown; the command has
// gone out, and the next parameter fetch brings the database in line.
class ExtensionSetters {
public:
    using Sender = std::function<void(const QString& hex)>;
    static const QString StoreFailedText;

    ExtensionSetters(
        Database& db, ExtensionGridModel& grid, AckWait& ack, Sender send, Board* board = nullptr);

    // The setter of a grid column (the double-click); null for columns 0 and 12.
    const Setter* setterFor(int column) const;
    // Runs the setter of the column on the row; false when the column has none.
    bool run(int column, int row);
    void run(const Setter& setter, int row);

    // One per setter, for callers that name them.
    void SetFJH(int row);
    void SetMC(int row);
    void SetJB(int row, bool classB);
    void SetCJ(int row);
    void SetFZ(int row);
    void SetZY(int row);
    void SetSuoW(int row);
    void SetJianT(int row);
    void SetFJZX(int row);
    void SetFJYJ(int row);
    void SetHuchu(int row);

private:
    void build();
    SetterRow rowAt(int row, int column) const;
    bool numberTaken(const QString& number) const;

    Database& m_db;
    ExtensionGridModel& m_grid;
    AckWait& m_ack;
    Sender m_send;
    Board* m_board;
    QList<Setter> m_setters;
};

} // namespace pbx
