#pragma once

#include "firebase/app.h"
#include "firebase/future.h"
#include "firebase/firestore/collection_reference.h"
#include "firebase/firestore/document_reference.h"
#include "firebase/firestore/document_snapshot.h"
#include "firebase/firestore/field_value.h"
#include "firebase/firestore/firestore_errors.h"
#include "firebase/firestore/listener_registration.h"
#include "firebase/firestore/metadata_changes.h"
#include "firebase/firestore/query.h"
#include "firebase/firestore/query_snapshot.h"
#include "firebase/firestore/set_options.h"
#include "firebase/firestore/snapshot_metadata.h"
#include "firebase/firestore/source.h"
#include "firebase/firestore/timestamp.h"
#include "firebase/firestore/transaction.h"

#include <atomic>
#include <functional>
#include <string>

namespace firebase::firestore {

// The document database of the app. Calls act as the backend's current device at the time
// of the call; a listener stays with the device it was added on.
class Firestore
{
public:
    using TransactionFunction = std::function<Error(Transaction &, std::string &)>;

    Firestore(const Firestore &) = delete;
    Firestore &operator=(const Firestore &) = delete;

    // The instance of the app; after Terminate() a new one.
    static Firestore *GetInstance(App *app, InitResult *init_result_out = nullptr);

    App *app() const { return m_app; }

    CollectionReference Collection(const std::string &collection_path);
    DocumentReference Document(const std::string &document_path);

    // Runs update against the backend, again when a document it read changed before the
    // commit (five attempts in all), never again after update's own error.
    Future<void> RunTransaction(TransactionFunction update);
    // Completes once every write this device had issued before the call reached the backend.
    Future<void> WaitForPendingWrites();
    // Ends the instance: its listeners stop and every later call gives 9.
    Future<void> Terminate();

    bool isTerminated() const { return m_terminated; }

private:
    explicit Firestore(App *app)
        : m_app(app)
    {
    }

    App *const m_app;
    std::atomic<bool> m_terminated = false;
};

} // namespace firebase::firestore
