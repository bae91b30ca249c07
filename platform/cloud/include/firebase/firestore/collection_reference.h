#pragma once

#include "firebase/firestore/document_reference.h"
#include "firebase/firestore/query.h"

#include <string>

namespace firebase::firestore {

// A collection: the query of all its documents, and the parent of their references.
class CollectionReference : public Query
{
public:
    CollectionReference() = default;
    CollectionReference(Firestore *firestore, const std::string &path);

    // The last segment of the path.
    std::string id() const;
    std::string path() const;

    DocumentReference Document(const std::string &document_path) const;
};

} // namespace firebase::firestore
