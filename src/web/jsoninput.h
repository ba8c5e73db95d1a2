#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace pbx {

// The largest request body the API reads.
constexpr int kMaxWebBody = 64 * 1024;

// One field a request body may carry.
struct JsonField {
    QString name;
    QJsonValue::Type type;
    bool required = true;
};

// The body as a JSON object holding only the given fields, each of its type
// (a number must be a whole number when asked for as Double here: the API
// takes no fractions). Nothing, with *error in Chinese, otherwise.
std::optional<QJsonObject> readJsonBody(
    const QByteArray& body, const QList<JsonField>& fields, QString* error);

} // namespace pbx
