/*
 * Turns Firestore field maps into compact JSON text and back. Each value becomes an object with a
 * single key that names its type, so types that plain JSON would blur together survive the round
 * trip. Maps and arrays recurse on both sides, and one unreadable value at any depth makes the
 * whole decode fail. A tag written by encodeValue needs its match in decodeValue.
 */
#include "localcloud/FieldCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace localcloud {

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

QJsonObject encodeMap(const MapFieldValue &fields);

// The integer 5 becomes {"int":"5"} and the double 5 becomes {"double":5}, so each is read back as
// the type it was.
QJsonObject encodeValue(const FieldValue &value)
{
    switch (value.type()) {
    case FieldValue::Type::kNull:
        // The true is only filler, as the object needs a value; decodeValue goes by the key alone.
        return {{QStringLiteral("null"), true}};
    case FieldValue::Type::kBoolean:
        return {{QStringLiteral("bool"), value.boolean_value()}};
    case FieldValue::Type::kInteger:
        // Written as text to keep all 64 bits: a reader that holds JSON numbers as doubles would
        // turn 9007199254740993 into 9007199254740992.
        return {{QStringLiteral("int"), QString::number(value.integer_value())}};
    case FieldValue::Type::kDouble:
        return {{QStringLiteral("double"), value.double_value()}};
    case FieldValue::Type::kTimestamp:
        // The seconds are 64 bits wide and go as text like the integers; the nanoseconds fit a
        // plain number.
        return {{QStringLiteral("ts"),
                 QJsonArray{QString::number(value.timestamp_value().seconds()), value.timestamp_value().nanoseconds()}}};
    case FieldValue::Type::kString:
        return {{QStringLiteral("str"), QString::fromStdString(value.string_value())}};
    case FieldValue::Type::kArray: {
        QJsonArray array;
        for (const FieldValue &element : value.array_value())
            array.append(encodeValue(element));
        return {{QStringLiteral("arr"), array}};
    }
    case FieldValue::Type::kMap:
        return {{QStringLiteral("map"), encodeMap(value.map_value())}};
    case FieldValue::Type::kServerTimestamp:
        // The placeholder is kept as such, so fields can be stored before their server time is
        // known.
        return {{QStringLiteral("sts"), true}};
    case FieldValue::Type::kBlob:
        // Raw bytes need not be valid text, while base64 is plain ASCII and passes through the
        // Latin-1 conversion unchanged.
        return {{QStringLiteral("blob"),
                 QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(value.blob_value()),
                                                qsizetype(value.blob_size()))
                                         .toBase64())}};
    }
    // An object without keys is refused by decodeValue, so a type without a case above fails on
    // reading.
    return {};
}

QJsonObject encodeMap(const MapFieldValue &fields)
{
    QJsonObject object;
    // QJsonObject keeps its keys sorted, so the text does not depend on the iteration order of the
    // map.
    for (const auto &[key, value] : fields)
        object.insert(QString::fromStdString(key), encodeValue(value));
    return object;
}

std::optional<MapFieldValue> decodeMap(const QJsonObject &object);

std::optional<FieldValue> decodeValue(const QJsonValue &json)
{
    // toObject gives an empty object for anything that is not one, so the size check also turns
    // away bare numbers, strings and arrays.
    const QJsonObject object = json.toObject();
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (type == QLatin1String("null"))
        return FieldValue::Null();
    if (type == QLatin1String("bool") && value.isBool())
        return FieldValue::Boolean(value.toBool());
    if (type == QLatin1String("int") && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        // ok is false for text that is not a number and for numbers beyond 64 bits.
        return ok ? std::optional(FieldValue::Integer(number)) : std::nullopt;
    }
    if (type == QLatin1String("double") && value.isDouble())
        return FieldValue::Double(value.toDouble());
    if (type == QLatin1String("ts") && value.isArray() && value.toArray().size() == 2) {
        bool ok = false;
        const qint64 seconds = value.toArray().at(0).toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return FieldValue::Timestamp(firebase::Timestamp(seconds, value.toArray().at(1).toInt()));
    }
    if (type == QLatin1String("str") && value.isString())
        return FieldValue::String(value.toString().toStdString());
    if (type == QLatin1String("arr") && value.isArray()) {
        std::vector<FieldValue> elements;
        for (const QJsonValue &element : value.toArray()) {
            std::optional<FieldValue> decoded = decodeValue(element);
            // Dropping just the bad element would shift the ones after it, so the whole array is
            // refused.
            if (!decoded)
                return std::nullopt;
            elements.push_back(*decoded);
        }
        return FieldValue::Array(std::move(elements));
    }
    if (type == QLatin1String("map") && value.isObject()) {
        std::optional<MapFieldValue> map = decodeMap(value.toObject());
        return map ? std::optional(FieldValue::Map(std::move(*map))) : std::nullopt;
    }
    if (type == QLatin1String("sts"))
        return FieldValue::ServerTimestamp();
    if (type == QLatin1String("blob") && value.isString()) {
        // The strict option reports illegal characters; the default would skip them and return
        // different bytes.
        const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        const QByteArray &bytes = *decoded;
        return FieldValue::Blob(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    }
    return std::nullopt;
}

std::optional<MapFieldValue> decodeMap(const QJsonObject &object)
{
    MapFieldValue fields;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<FieldValue> value = decodeValue(it.value());
        if (!value)
            return std::nullopt;
        fields.emplace(it.key().toStdString(), std::move(*value));
    }
    return fields;
}

} // namespace

QByteArray FieldCodec::encode(const MapFieldValue &fields)
{
    return QJsonDocument(encodeMap(fields)).toJson(QJsonDocument::Compact);
}

// An empty map is written as {} and comes back as an empty map, which is not the same as nullopt.
// Empty text, broken JSON and a top-level array all give nullopt.
std::optional<MapFieldValue> FieldCodec::decode(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return decodeMap(document.object());
}

} // namespace localcloud
