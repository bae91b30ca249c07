/*
 * Looks up members of a Firestore map and narrows integers to int, so that one kind check covers
 * both missing and mistyped members.
 */
#include "GMFirestoreFields.h"

#include <limits>

namespace GMFirestoreFields {

firebase::firestore::FieldValue member(const firebase::firestore::MapFieldValue &fields,
                                       const QString &key)
{
    const auto it = fields.find(key.toStdString());
    return it == fields.end() ? firebase::firestore::FieldValue::Null() : it->second;
}

std::optional<int> intOf(const firebase::firestore::FieldValue &value)
{
    if (!value.is_integer())
        return std::nullopt;
    const int64_t number = value.integer_value();
    // Compared in 64 bits before the cast: 2147483648 gives nothing instead of a wrapped number.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

} // namespace GMFirestoreFields
