#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace pbx {

class Database;
class RecordStore;

// Deposit control (YaJin): after a record is stored for a calling party,
// sums all its stored charges; at or past the extension's limitmoney the
// extension is set to level 0, at the exchange and in yonghu. A limit of 0
// or less, or a party with no yonghu row, is not controlled. Sums are exact
// in ten-thousandths.
class Deposit
{
public:
    using Sender = std::function<void(const QString &hexText)>;
    // store: where the level change is written (with the records of the
    // same block); without one it is written on its own.
    Deposit(Database &db, Sender sender, RecordStore *store = nullptr);

    void YaJin(const QString &calling);

    // A record of `total` for `calling` was written by the record path: the
    // party's sum, when known, grows by it instead of being read again.
    void recordAdded(const QString &calling, qint64 total);
    // The sums are read from the database again (a record was given up).
    void forgetSums() { m_spent.clear(); }

private:
    // The party's stored charges in ten-thousandths; -1 when they cannot be read.
    qint64 spentBy(const QString &calling);

    Database &m_db;
    Sender m_send;
    RecordStore *m_store;
    // Each party's stored charges, read once and then kept up to date, so
    // the check does not grow with the party's history. Dropped whenever
    // huadan changed elsewhere (huadanChanges) or storing failed.
    QHash<QString, qint64> m_spent;
    quint64 m_changes = 0;
};

} // namespace pbx
