/*
 * Holds the result of one document read, with optional fields: without them GetData() gives an
 * empty map, and Get() gives null both then and for a field that is not there.
 */
#include "firebase/firestore/document_snapshot.h"

namespace firebase::firestore {

DocumentSnapshot::DocumentSnapshot(DocumentReference reference, std::optional<MapFieldValue> data,
                                   SnapshotMetadata metadata)
    : m_reference(std::move(reference))
    , m_data(std::move(data))
    , m_metadata(metadata)
{
}

MapFieldValue DocumentSnapshot::GetData() const
{
    return m_data.value_or(MapFieldValue());
}

FieldValue DocumentSnapshot::Get(const std::string &field) const
{
    if (!m_data)
        return FieldValue::Null();
    const auto it = m_data->find(field);
    return it == m_data->end() ? FieldValue::Null() : it->second;
}

} // namespace firebase::firestore
