#pragma once

#include "programming/extensionsetters.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace pbx {

class Board;
class Database;

// The fields of the batch window as the operator left them.
struct BatchFields {
    QString deposit; // cbb2: amount, "取消" = 0, empty leaves deposits alone
    QString group; // RzComboBox6: 0..9
    QString talkLimit; // cbb1: 1..99, "取消"; empty or 0 nothing
    QString outgoingMode; // RzComboBox1: "直拨" / "拨0"
    QString classA; // RzComboBox2: 0..10
    QString classB; // RzComboBox3: 0..10
    QString monitoring; // RzComboBox4: "开" / "关"
    QString abbreviated; // RzComboBox5: "开" / "关"
    bool clearNumbers = false; // RzCheckBox9
    bool cancelSecondTransfer = false; // RzCheckBox8
    bool cancelDedicatedPhone = false; // RzCheckBox5
    bool cancelDedicatedTrunk = false; // RzCheckBox7
    bool restoreNumbers = false; // RzCheckBox4
};

// One step of a batch: its commands and statements, in the order they run.
struct BatchStep {
    using Statement = SetterChange::Statement;
    QStringList commands;
    QList<Statement> statements;
    bool statementsFirst = false;
    bool restoresNumbers = false; // also rewrites the extension number list
};

// Everything a batch will do, worked out before anything is sent. A field
// that holds a value the exchange cannot be told refuses the whole batch.
struct BatchPlan {
    QString refusal; // not empty: nothing may be sent or stored
    QList<BatchStep> steps;
    // Clearing or restoring all numbers is asked about first.
    bool touchesNumbers = false;
};

BatchPlan planBatch(const BatchFields& fields, Database& db);

// Sends and stores the steps in order. Failing statements are logged and do
// not stop the batch; false when any failed.
bool applyBatch(
    const BatchPlan& plan, Database& db, const std::function<void(const QString&)>& send, Board* board);

// The factory number of a port: 8 and the port as three digits (8001..8256).
QString factoryNumber(int port);

} // namespace pbx
