#pragma once

#include "firebase/firestore/document_reference.h"
#include "firebase/firestore/field_value.h"
#include "firebase/firestore/snapshot_metadata.h"

#include <optional>
#include <string>

namespace localcloud {
class DocumentEngine;
}

namespace firebase::firestore {

// One document as a read or a listener saw it; it may not exist.
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;

    std::string id() const { return m_reference.id(); }
    const DocumentReference &reference() const { return m_reference; }
    const SnapshotMetadata &metadata() const { return m_metadata; }
    bool exists() const { return m_data.has_value(); }

    // The fields; empty when the document does not exist. Server timestamps that the backend
    // has not set yet read as null.
    MapFieldValue GetData() const;
    // The top-level field, or a null value when it is missing.
    FieldValue Get(const std::string &field) const;

private:
    friend class localcloud::DocumentEngine;
    DocumentSnapshot(DocumentReference reference, std::optional<MapFieldValue> data, SnapshotMetadata metadata);

    DocumentReference m_reference;
    std::optional<MapFieldValue> m_data;
    SnapshotMetadata m_metadata;
};

} // namespace firebase::firestore
