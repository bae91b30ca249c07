#pragma once

#include "firebase/firestore/document_reference.h"
#include "firebase/firestore/document_snapshot.h"
#include "firebase/firestore/field_value.h"
#include "firebase/firestore/firestore_errors.h"
#include "firebase/firestore/set_options.h"

#include <memory>
#include <string>

namespace localcloud {
class TransactionRun;
}

namespace firebase::firestore {

// Reads and writes of one attempt of a transaction. Reads come from the backend; writes are
// kept and committed together when the function returns success, unless a document read
// here changed in the meantime, in which case the function runs again.
class Transaction
{
public:
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Set(const DocumentReference &document, const MapFieldValue &data, const SetOptions &options = SetOptions());
    void Update(const DocumentReference &document, const MapFieldValue &data);
    void Delete(const DocumentReference &document);
    // A missing document gives a snapshot that does not exist and error 0.
    DocumentSnapshot Get(const DocumentReference &document, Error *error_code, std::string *error_message);

private:
    friend class localcloud::TransactionRun;
    explicit Transaction(localcloud::TransactionRun *run)
        : m_run(run)
    {
    }

    localcloud::TransactionRun *const m_run;
};

} // namespace firebase::firestore
