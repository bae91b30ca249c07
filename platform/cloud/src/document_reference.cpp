/*
 * Turns calls on a document reference into requests to the document engine. A reference is only a
 * Firestore pointer and a path, so making one reads nothing. Each operation first builds a
 * DocumentAccess: when that is refused, it supplies the future or registration to return, and
 * otherwise the engine gets the device, the path and the request. The writes share queueWrite()
 * and differ in kind and data.
 */
#include "firebase/firestore/document_reference.h"

#include "firebase/firestore/collection_reference.h"
#include "localcloud/DocumentAccess.h"

namespace firebase::firestore {

namespace {

Future<void> queueWrite(const Firestore *firestore, localcloud::DocumentWrite write)
{
    const localcloud::DocumentAccess access(firestore);
    // This check has to come before engine() and device() are used.
    if (access.isRefused())
        return access.refusal<void>();
    return access.engine().write(access.device(), std::move(write));
}

} // namespace

DocumentReference::DocumentReference(Firestore *firestore, std::string path)
    : m_firestore(firestore)
    , m_path(std::move(path))
{
}

std::string DocumentReference::id() const
{
    // For "rooms/r1" this gives "r1"; a path without a slash is its own id.
    const std::size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

CollectionReference DocumentReference::Collection(const std::string &collection_path) const
{
    // "rooms/r1" with "messages" gives "rooms/r1/messages"; the joined path is not checked here.
    return CollectionReference(m_firestore, m_path + '/' + collection_path);
}

Future<DocumentSnapshot> DocumentReference::Get(Source source) const
{
    const localcloud::DocumentAccess access(m_firestore);
    if (access.isRefused())
        return access.refusal<DocumentSnapshot>();
    return access.engine().get(m_firestore, access.device(), QString::fromStdString(m_path), source);
}

Future<void> DocumentReference::Set(const MapFieldValue &data, const SetOptions &options) const
{
    using Kind = localcloud::DocumentWrite::Kind;
    // The kind alone tells a merge from a replacement, as the options themselves are not passed
    // on.
    return queueWrite(m_firestore, {options.is_merge() ? Kind::Merge : Kind::Set, QString::fromStdString(m_path), data, {}});
}

Future<void> DocumentReference::Update(const MapFieldValue &data) const
{
    return queueWrite(m_firestore, {localcloud::DocumentWrite::Kind::Update, QString::fromStdString(m_path), data, {}});
}

Future<void> DocumentReference::Delete() const
{
    return queueWrite(m_firestore, {localcloud::DocumentWrite::Kind::Delete, QString::fromStdString(m_path), {}, {}});
}

ListenerRegistration DocumentReference::AddSnapshotListener(Listener callback) const
{
    return AddSnapshotListener(MetadataChanges::kExclude, std::move(callback));
}

ListenerRegistration DocumentReference::AddSnapshotListener(MetadataChanges metadata_changes, Listener callback) const
{
    const localcloud::DocumentAccess access(m_firestore);
    // The refusal takes over the callback, and the engine never sees this listener.
    if (access.isRefused())
        return access.refusedListener<DocumentSnapshot>(std::move(callback));
    return access.engine().listen(m_firestore, access.device(), QString::fromStdString(m_path),
                                  metadata_changes == MetadataChanges::kInclude, std::move(callback));
}

} // namespace firebase::firestore
