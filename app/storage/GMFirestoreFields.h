#pragma once

#include "firebase/firestore/field_value.h"

#include <QString>

#include <optional>

// Reading help for the cloud form of the case records, where any member may be missing or of
// another kind than the writer gave it.
namespace GMFirestoreFields {

// The member stored under key; a null value when there is none.
firebase::firestore::FieldValue member(const firebase::firestore::MapFieldValue &fields,
                                       const QString &key);

// The value of an integer that fits an int; nothing for any other value.
std::optional<int> intOf(const firebase::firestore::FieldValue &value);

} // namespace GMFirestoreFields
