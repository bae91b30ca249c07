/*
 * Converts a Qt map value by value into the map type of the Firebase SDK, choosing each target
 * type from the type the QVariant actually holds.
 */
#include "FirebaseVariant.h"

namespace {

firebase::Variant toFirebaseValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return static_cast<int64_t>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    // An invalid value ends up here as well and gives an empty string, so its key still appears in
    // the result.
    default:
        return value.toString().toStdString();
    }
}

} // namespace

firebase::Variant toFirebaseVariant(const QVariantMap &map)
{
    firebase::Variant result = firebase::Variant::EmptyMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.map().emplace(it.key().toStdString(), toFirebaseValue(it.value()));
    return result;
}
