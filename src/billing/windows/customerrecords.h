#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace pbx {

// One customer card of table info, as the customer window edits it. All
// columns are text; phone (dh) is the key of lookup, change and delete.
struct Customer
{
    QString name;
    QString sex;
    QString company;
    QString address;
    QString fax;
    QString phone;   // dh
    QString home;
    QString memo;    // bz
    QString memberNo; // khid
    QString likes;   // kouwei
    QString birthday; // yyyy-MM-dd
    QString dislikes; // bz3
};

namespace CustomerRecords {

// The first card with that phone number or name; nothing when there is none
// or the lookup fails (logged).
std::optional<Customer> findByPhone(const QString &phone);
std::optional<Customer> findByName(const QString &name);

// Adds a card dated today; the department, position and sj columns take the
// console's fixed values ("办公室", "经理", "1").
bool save(const Customer &customer, const QDate &today);

// Replaces every card with the customer's phone number by this one, in one
// transaction: when the new card cannot be stored the old ones stay.
bool replace(const Customer &customer, const QDate &today);

// Deletes every card with that phone number.
bool remove(const QString &phone);

// The list grid's statement.
QString listSql();

} // namespace CustomerRecords
} // namespace pbx
