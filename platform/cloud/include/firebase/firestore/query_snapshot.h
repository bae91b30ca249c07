#pragma once

#include "firebase/firestore/document_snapshot.h"
#include "firebase/firestore/snapshot_metadata.h"

#include <cstddef>
#include <vector>

namespace localcloud {
class DocumentEngine;
}

namespace firebase::firestore {

// The documents of a query as a read or a listener saw them, in the query's order.
class QuerySnapshot
{
public:
    QuerySnapshot() = default;

    const std::vector<DocumentSnapshot> &documents() const { return m_documents; }
    const SnapshotMetadata &metadata() const { return m_metadata; }
    std::size_t size() const { return m_documents.size(); }
    bool empty() const { return m_documents.empty(); }

private:
    friend class localcloud::DocumentEngine;
    QuerySnapshot(std::vector<DocumentSnapshot> documents, SnapshotMetadata metadata)
        : m_documents(std::move(documents))
        , m_metadata(metadata)
    {
    }

    std::vector<DocumentSnapshot> m_documents;
    SnapshotMetadata m_metadata;
};

} // namespace firebase::firestore
