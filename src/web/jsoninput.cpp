/*
 * Checks a request body against the list of fields its endpoint takes and hands back the parsed
 * object, or stops at the first fault with a Chinese message: size first, then syntax, then the
 * fields present, then the required ones that are absent.
 */
#include "web/jsoninput.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace pbx {

namespace {
// Names the expected type for the error text; Double reads as a whole number because fractions are
// refused below.
QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::String:
        return QStringLiteral("文字");
    case QJsonValue::Double:
        return QStringLiteral("整数");
    case QJsonValue::Bool:
        return QStringLiteral("true或false");
    default:
        return QStringLiteral("其他");
    }
}
} // namespace

std::optional<QJsonObject> readJsonBody(
    const QByteArray& body, const QList<JsonField>& fields, QString* error)
{
    if (body.size() > kMaxWebBody) {
        *error = QStringLiteral("请求内容过大");
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("请求内容不是有效的JSON对象");
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto known = std::find_if(
            fields.begin(), fields.end(), [&it](const JsonField& f) { return f.name == it.key(); });
        if (known == fields.end()) {
            *error = QStringLiteral("未知字段: %1").arg(it.key().left(40));
            return std::nullopt;
        }
        const QJsonValue value = it.value();
        // A JSON null has a type of its own, so it fails even for an optional field, which can
        // only be left out.
        bool ok = value.type() == known->type;
        if (ok && known->type == QJsonValue::Double) {
            const double d = value.toDouble();
            // Below 1e9 the value fits an int, so callers may use toInt: 7 passes, 7.5 and
            // 1000000000 are refused.
            ok = std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e9;
        }
        if (!ok) {
            *error = QStringLiteral("字段 %1 应为%2").arg(known->name, typeName(known->type));
            return std::nullopt;
        }
    }
    for (const JsonField& f : fields) {
        if (f.required && !object.contains(f.name)) {
            *error = QStringLiteral("缺少字段: %1").arg(f.name);
            return std::nullopt;
        }
    }
    return object;
}

} // namespace pbx
