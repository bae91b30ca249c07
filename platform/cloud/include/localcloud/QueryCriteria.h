#pragma once

#include "firebase/firestore/field_value.h"

#include <QString>

#include <string>
#include <vector>

namespace localcloud {

// What a query asks for: the documents directly in one collection that pass every filter,
// in the order of its sort keys, then by path.
struct QueryCriteria
{
    enum class Comparison {
        Equal,
        Greater,
    };

    struct Filter
    {
        std::string field;
        Comparison comparison = Comparison::Equal;
        firebase::firestore::FieldValue value;
    };

    struct Order
    {
        std::string field;
        bool descending = false;
    };

    QString collection;
    std::vector<Filter> filters;
    std::vector<Order> orders;

    // A document passes when every filtered and ordered field is present and comparable with
    // the value: of the same type, or both numbers.
    bool matches(const firebase::firestore::MapFieldValue &fields) const;
    // The order of two documents that both match.
    bool lessThan(const QString &leftPath, const firebase::firestore::MapFieldValue &left, const QString &rightPath,
                  const firebase::firestore::MapFieldValue &right) const;
    // The owner filter, when the query has one: the value of an equality filter on field.
    const firebase::firestore::FieldValue *equalityValue(const std::string &field) const;
};

} // namespace localcloud
