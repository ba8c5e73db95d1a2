#pragma once

#include <QString>

#include <functional>

namespace pbx {

class Database;

// Deposit control (YaJin): after a record is stored for a calling party,
// sums all its stored charges; at or past the extension's limitmoney the
// extension is set to level 0, at the exchange and in yonghu. A limit of 0
// or less, or a party with no yonghu row, is not controlled. Sums are exact
// in ten-thousandths.
class Deposit
{
public:
    using Sender = std::function<void(const QString &hexText)>;
    Deposit(Database &db, Sender sender);

    void YaJin(const QString &calling);

private:
    Database &m_db;
    Sender m_send;
};

} // namespace pbx
