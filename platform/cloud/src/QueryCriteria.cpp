/*
 * Decides which documents a query returns and in what order. Filters and sort orders share one
 * comparison of field values, which can also find that two values have no order. Documents must go
 * through matches before lessThan sorts them.
 */
#include "localcloud/QueryCriteria.h"

#include <optional>

namespace localcloud {

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

bool isNumber(const FieldValue &value)
{
    return value.is_integer() || value.is_double();
}

// -1, 0 or 1; nothing when the two cannot be compared.
std::optional<int> compare(const FieldValue &left, const FieldValue &right)
{
    const auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    if (isNumber(left) && isNumber(right)) {
        // Two integers are compared as integers, since large ones lose digits as doubles. In a
        // mixed pair the integer is converted, so 3 equals 3.0.
        if (left.is_integer() && right.is_integer())
            return sign(left.integer_value(), right.integer_value());
        const double a = left.is_integer() ? double(left.integer_value()) : left.double_value();
        const double b = right.is_integer() ? double(right.integer_value()) : right.double_value();
        return sign(a, b);
    }
    if (left.type() != right.type())
        return std::nullopt;
    switch (left.type()) {
    case FieldValue::Type::kNull:
        return 0;
    case FieldValue::Type::kBoolean:
        return sign(left.boolean_value(), right.boolean_value());
    case FieldValue::Type::kString:
        return sign(left.string_value(), right.string_value());
    case FieldValue::Type::kTimestamp:
        // Seconds decide first, and nanoseconds only between equal seconds.
        return sign(std::pair(left.timestamp_value().seconds(), left.timestamp_value().nanoseconds()),
                    std::pair(right.timestamp_value().seconds(), right.timestamp_value().nanoseconds()));
    default:
        // Other types can only be found equal; unequal values have no order and so fail a filter.
        return left == right ? std::optional(0) : std::nullopt;
    }
}

const FieldValue *field(const MapFieldValue &fields, const std::string &name)
{
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

} // namespace

bool QueryCriteria::matches(const MapFieldValue &fields) const
{
    // Every filter must pass, and a missing field or a value of another type fails it.
    for (const Filter &filter : filters) {
        const FieldValue *value = field(fields, filter.field);
        if (!value)
            return false;
        const std::optional<int> order = compare(*value, filter.value);
        if (!order)
            return false;
        // Anything but Equal means strictly greater: for a filter value of 3, a field of 3 fails
        // and 4 passes.
        const bool passes = filter.comparison == Comparison::Equal ? *order == 0 : *order > 0;
        if (!passes)
            return false;
    }
    // A document without a sort field is left out of the result. lessThan relies on this, as it
    // reads the fields without checking for null.
    for (const Order &order : orders) {
        if (!field(fields, order.field))
            return false;
    }
    return true;
}

bool QueryCriteria::lessThan(const QString &leftPath, const MapFieldValue &left, const QString &rightPath,
                         const MapFieldValue &right) const
{
    for (const Order &order : orders) {
        const FieldValue *a = field(left, order.field);
        const FieldValue *b = field(right, order.field);
        // Values of different types sort by type, as the backend keeps one order for all.
        const int result = compare(*a, *b).value_or(int(a->type()) < int(b->type()) ? -1 : 1);
        if (result != 0)
            return order.descending ? result > 0 : result < 0;
    }
    // Documents equal in all sort fields go by path, ascending even when the orders descend.
    return leftPath < rightPath;
}

// Gives the first equality filter's value, or null. The pointer leads into filters and is valid
// only while they stay unchanged.
const FieldValue *QueryCriteria::equalityValue(const std::string &name) const
{
    for (const Filter &filter : filters) {
        if (filter.field == name && filter.comparison == Comparison::Equal)
            return &filter.value;
    }
    return nullptr;
}

} // namespace localcloud
