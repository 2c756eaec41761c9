/*
 * Parses bytes into a JSON object and reads typed members from it. The member readers fetch the
 * value, test its JSON type and give the fallback, a null text or nothing when the type does not
 * fit, so a text such as "5" is never read as a number.
 */
#include "VHJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

std::optional<QJsonObject> VHJson::parseObject(const QByteArray &json, VHError *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        vhSetError(error, VHJson::parseError(parseError.errorString()));
        return std::nullopt;
    }
    if (!document.isObject()) {
        vhSetError(error, VHJson::parseError(QStringLiteral("The top-level JSON value is not an object")));
        return std::nullopt;
    }
    return document.object();
}

qint64 VHJson::integer(const QJsonObject &object, const QString &key, qint64 fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    // Stands for "no exact integer" below. A stored number equal to it also takes the double
    // route, where -2^63 is still in range and comes out unchanged.
    constexpr qint64 notExact = std::numeric_limits<qint64>::min();
    // Tried before the double, which would round 9007199254740993 to 9007199254740992.
    const qint64 exact = value.toInteger(notExact);
    if (exact != notExact)
        return exact;
    const double number = value.toDouble();
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        return fallback;
    // 2.9 gives 2 and -2.9 gives -2. The range check has to come first, because casting a double
    // that does not fit is undefined.
    return static_cast<qint64>(std::trunc(number));
}

QString VHJson::string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return {};
    QString text = value.toString();
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

std::optional<QJsonObject> VHJson::object(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

VHError VHJson::parseError(const QString &description)
{
    return {QStringLiteral("NSCocoaErrorDomain"), 3840, description};
}
