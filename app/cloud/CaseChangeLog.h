#pragma once

#include "firebase/future.h"

#include <QString>

namespace firebase::firestore {
class Firestore;
}

// The change log of a cloud case: every file change is one record under the case document,
// numbered by the case's "change_seq" counter.
class CaseChangeLog
{
public:
    // Allocates the next sequence number of the case and writes its record in one transaction,
    // so that two devices recording at once receive distinct numbers. operation is "upload" or
    // "delete"; path is relative to the case folder.
    static firebase::Future<void> append(firebase::firestore::Firestore &firestore, const QString &caseId,
                                         const QString &operation, const QString &path);
};
