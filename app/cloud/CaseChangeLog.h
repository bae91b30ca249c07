#pragma once

#include "firebase/future.h"

#include <QString>

namespace firebase::firestore {
class Firestore;
}
namespace firebase::storage {
class StorageReference;
}

// The change log of a cloud case: every file change is one record under the case document,
// numbered by the case's "change_seq" counter.
class CaseChangeLog
{
public:
    // Allocates the next sequence number of the case and writes its record in one transaction,
    // so that two devices recording at once receive distinct numbers. operation is "upload" or
    // "delete"; path is relative to the case folder. object is the path's object in Storage:
    // the record is written only while the object is there after an upload, or gone after a
    // deletion. Otherwise a later transfer of the path has landed since, and the record of that
    // transfer, written after this transaction read the counter, must stay the last word on the
    // path. An invalid object skips that look.
    static firebase::Future<void> append(firebase::firestore::Firestore &firestore, const QString &caseId,
                                         const QString &operation, const QString &path,
                                         const firebase::storage::StorageReference &object);
};
