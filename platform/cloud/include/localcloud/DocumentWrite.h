#pragma once

#include "firebase/firestore/field_value.h"

#include <QString>

#include <optional>

namespace localcloud {

// One write of a document, as a device queues it and the backend applies it.
struct DocumentWrite
{
    enum class Kind {
        Set,
        Merge,
        Update,
        Delete,
    };

    Kind kind = Kind::Set;
    QString path;
    firebase::firestore::MapFieldValue fields;
    // Who was signed in when the write was made; it reaches the backend only under their
    // sign-in, as the backend would otherwise judge it by someone else's rights.
    QString author;

    // The operation name faults and gates know this write by.
    QString operation() const;

    // The document after this write; nothing when the write deletes it, or when it updates a
    // document that does not exist (updateMissing is then set). Server timestamps become
    // serverTime.
    std::optional<firebase::firestore::MapFieldValue>
    applyTo(const std::optional<firebase::firestore::MapFieldValue> &document,
            const firebase::firestore::FieldValue &serverTime, bool *updateMissing = nullptr) const;

    // fields with every server timestamp, at any depth, replaced by serverTime.
    static firebase::firestore::MapFieldValue resolved(const firebase::firestore::MapFieldValue &fields,
                                                       const firebase::firestore::FieldValue &serverTime);
};

} // namespace localcloud
