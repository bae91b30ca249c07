#pragma once

#include "firebase/future.h"
#include "firebase/firestore/field_value.h"
#include "firebase/firestore/firestore_errors.h"
#include "firebase/firestore/listener_registration.h"
#include "firebase/firestore/metadata_changes.h"
#include "firebase/firestore/source.h"

#include <functional>
#include <memory>
#include <string>

namespace localcloud {
struct QueryCriteria;
}

namespace firebase::firestore {

class Firestore;
class QuerySnapshot;

// The documents of one collection that pass every filter, in the order asked for. A document
// whose filtered or ordered field is missing, or holds another type than the compared value,
// is left out.
class Query
{
public:
    enum class Direction {
        kAscending,
        kDescending,
    };

    using Listener = std::function<void(const QuerySnapshot &, Error, const std::string &)>;

    Query() = default;
    Query(Firestore *firestore, std::shared_ptr<const localcloud::QueryCriteria> criteria);
    virtual ~Query() = default;

    bool is_valid() const { return m_firestore != nullptr; }
    Firestore *firestore() const { return m_firestore; }

    Query WhereEqualTo(const std::string &field, const FieldValue &value) const;
    Query WhereGreaterThan(const std::string &field, const FieldValue &value) const;
    Query OrderBy(const std::string &field, Direction direction = Direction::kAscending) const;

    Future<QuerySnapshot> Get(Source source = Source::kDefault) const;

    ListenerRegistration AddSnapshotListener(Listener callback) const;
    ListenerRegistration AddSnapshotListener(MetadataChanges metadata_changes, Listener callback) const;

protected:
    Firestore *m_firestore = nullptr;
    std::shared_ptr<const localcloud::QueryCriteria> m_spec;
};

} // namespace firebase::firestore
