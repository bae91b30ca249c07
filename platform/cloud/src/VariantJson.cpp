/*
 * Converts between firebase::Variant and Qt's JSON values, recursing through arrays and maps in
 * both directions. JSON has one number type, so fromJson() chooses integer or double by the value,
 * and a whole double such as 2.0 comes back as an integer.
 */
#include "localcloud/VariantJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace localcloud {

QJsonValue VariantJson::toJson(const firebase::Variant &value)
{
    switch (value.type()) {
    case firebase::Variant::kTypeNull:
        return QJsonValue::Null;
    case firebase::Variant::kTypeInt64:
        // The cast names the constructor to use, since int64_t may be a type that QJsonValue has
        // no exact match for.
        return qint64(value.int64_value());
    case firebase::Variant::kTypeDouble:
        return value.double_value();
    case firebase::Variant::kTypeBool:
        return value.bool_value();
    case firebase::Variant::kTypeMutableString:
        return QString::fromUtf8(value.string_value());
    case firebase::Variant::kTypeVector: {
        QJsonArray array;
        for (const firebase::Variant &item : value.vector())
            array.append(toJson(item));
        return array;
    }
    case firebase::Variant::kTypeMap: {
        // JSON keys are text; other keys are written as their text form.
        QJsonObject object;
        // Keys with the same text form share one entry, and the last in map order stays.
        for (const auto &[key, item] : value.map())
            object.insert(QString::fromUtf8(key.AsString().string_value()), toJson(item));
        return object;
    }
    }
    // Any type the switch does not list ends as null.
    return QJsonValue::Null;
}

firebase::Variant VariantJson::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // This is 2^63, exact as a double, while the largest int64_t is not; hence the lower bound
        // is inclusive and the upper exclusive. So 3.0 becomes the integer 3, while 3.5 and 2^63
        // stay doubles.
        constexpr double limit = 9223372036854775808.0;
        if (std::trunc(number) == number && number >= -limit && number < limit)
            return int64_t(number);
        return number;
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        std::vector<firebase::Variant> items;
        for (const QJsonValue &item : value.toArray())
            items.push_back(fromJson(item));
        return items;
    }
    case QJsonValue::Object: {
        std::map<firebase::Variant, firebase::Variant> items;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            items.emplace(it.key().toStdString(), fromJson(it.value()));
        return items;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return firebase::Variant::Null();
}

} // namespace localcloud
