/*
 * Builds queries as immutable values and runs them through the local engine. Each filter or order
 * yields a new Query with its own changed copy of the criteria, and Get or AddSnapshotListener
 * passes the shared criteria on once DocumentAccess has not refused. A collection reference is
 * itself a query, one that starts with a path and no filters or orders.
 */
#include "firebase/firestore/query.h"

#include "firebase/firestore/collection_reference.h"
#include "localcloud/DocumentAccess.h"
#include "localcloud/QueryCriteria.h"

namespace firebase::firestore {

namespace {

// Changes a copy, so queries and listeners that share the old criteria are not affected. If q has
// no filters, q.WhereEqualTo("a", x).OrderBy("b") copies twice: the first result has one filter,
// the second that filter and one order, and q still has none.
Query narrowed(Firestore *firestore, const localcloud::QueryCriteria &criteria,
               const std::function<void(localcloud::QueryCriteria &)> &change)
{
    auto next = std::make_shared<localcloud::QueryCriteria>(criteria);
    change(*next);
    return Query(firestore, std::move(next));
}

} // namespace

Query::Query(Firestore *firestore, std::shared_ptr<const localcloud::QueryCriteria> criteria)
    : m_firestore(firestore)
    , m_spec(std::move(criteria))
{
}

Query Query::WhereEqualTo(const std::string &field, const FieldValue &value) const
{
    return narrowed(m_firestore, *m_spec, [&](localcloud::QueryCriteria &criteria) {
        criteria.filters.push_back({field, localcloud::QueryCriteria::Comparison::Equal, value});
    });
}

Query Query::WhereGreaterThan(const std::string &field, const FieldValue &value) const
{
    return narrowed(m_firestore, *m_spec, [&](localcloud::QueryCriteria &criteria) {
        criteria.filters.push_back({field, localcloud::QueryCriteria::Comparison::Greater, value});
    });
}

Query Query::OrderBy(const std::string &field, Direction direction) const
{
    return narrowed(m_firestore, *m_spec, [&](localcloud::QueryCriteria &criteria) {
        // Orders are appended, so an earlier OrderBy stays in front of a later one.
        criteria.orders.push_back({field, direction == Direction::kDescending});
    });
}

Future<QuerySnapshot> Query::Get(Source source) const
{
    const localcloud::DocumentAccess access(m_firestore);
    if (access.isRefused())
        return access.refusal<QuerySnapshot>();
    return access.engine().query(m_firestore, access.device(), m_spec, source);
}

ListenerRegistration Query::AddSnapshotListener(Listener callback) const
{
    return AddSnapshotListener(MetadataChanges::kExclude, std::move(callback));
}

ListenerRegistration Query::AddSnapshotListener(MetadataChanges metadata_changes, Listener callback) const
{
    const localcloud::DocumentAccess access(m_firestore);
    // The callback goes along with the refusal, because a listener has no future that could carry
    // the error.
    if (access.isRefused())
        return access.refusedListener<QuerySnapshot>(std::move(callback));
    return access.engine().listen(m_firestore, access.device(), m_spec, metadata_changes == MetadataChanges::kInclude,
                                  std::move(callback));
}

CollectionReference::CollectionReference(Firestore *firestore, const std::string &path)
    : Query(firestore, std::make_shared<const localcloud::QueryCriteria>(
                           localcloud::QueryCriteria{QString::fromStdString(path), {}, {}}))
{
}

std::string CollectionReference::id() const
{
    // The id is the last path segment: "rooms/r1/messages" gives "messages", and "rooms", which
    // has no slash, is returned whole.
    const std::string full = path();
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string CollectionReference::path() const
{
    return m_spec->collection.toStdString();
}

DocumentReference CollectionReference::Document(const std::string &document_path) const
{
    // The argument may hold several segments: "r1/messages/m1" on "rooms" gives
    // "rooms/r1/messages/m1".
    return DocumentReference(m_firestore, path() + '/' + document_path);
}

} // namespace firebase::firestore
