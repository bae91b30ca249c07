#pragma once

#include "firebase/firestore/field_value.h"

#include <QByteArray>

#include <optional>

namespace localcloud {

// The stored form of document fields: compact JSON where every value is an object with one
// key naming its type: {"null":true}, {"bool":b}, {"int":"<decimal text>"} (text keeps all 64
// bits), {"double":d}, {"ts":[seconds, nanoseconds]}, {"str":s}, {"arr":[values]},
// {"map":{key: value}} and {"sts":true} for a server timestamp not yet set. A document is the
// "map" object's inner object.
class FieldCodec
{
public:
    static QByteArray encode(const firebase::firestore::MapFieldValue &fields);
    // Nothing when the text is not a stored document.
    static std::optional<firebase::firestore::MapFieldValue> decode(const QByteArray &text);
};

} // namespace localcloud
