#pragma once

#include "firebase/future.h"
#include "firebase/firestore/field_value.h"
#include "firebase/firestore/firestore_errors.h"
#include "firebase/firestore/listener_registration.h"
#include "firebase/firestore/metadata_changes.h"
#include "firebase/firestore/set_options.h"
#include "firebase/firestore/source.h"

#include <functional>
#include <string>

namespace firebase::firestore {

class CollectionReference;
class DocumentSnapshot;
class Firestore;

// The path of one document, from which it is read, written and listened to.
class DocumentReference
{
public:
    using Listener = std::function<void(const DocumentSnapshot &, Error, const std::string &)>;

    DocumentReference() = default;
    DocumentReference(Firestore *firestore, std::string path);

    bool is_valid() const { return m_firestore != nullptr; }
    Firestore *firestore() const { return m_firestore; }
    // The last segment of the path.
    std::string id() const;
    const std::string &path() const { return m_path; }

    CollectionReference Collection(const std::string &collection_path) const;

    Future<DocumentSnapshot> Get(Source source = Source::kDefault) const;
    Future<void> Set(const MapFieldValue &data, const SetOptions &options = SetOptions()) const;
    // Replaces the named top-level fields of an existing document; 5 when it does not exist.
    Future<void> Update(const MapFieldValue &data) const;
    Future<void> Delete() const;

    ListenerRegistration AddSnapshotListener(Listener callback) const;
    ListenerRegistration AddSnapshotListener(MetadataChanges metadata_changes, Listener callback) const;

    friend bool operator==(const DocumentReference &, const DocumentReference &) = default;

private:
    Firestore *m_firestore = nullptr;
    std::string m_path;
};

} // namespace firebase::firestore
