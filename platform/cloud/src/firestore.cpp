/*
 * Entry points of the Firestore client, which hand out the current instance, build references from
 * paths and pass transactions and write waits on to the local engine. Operations that return a
 * Future first build a DocumentAccess, which either refuses, with a Future to return as it is, or
 * gives the engine and device to act on. Termination belongs to one instance, and the next
 * GetInstance then creates a successor.
 */
#include "firebase/firestore.h"

#include "localcloud/DocumentAccess.h"

#include <memory>
#include <mutex>
#include <vector>

namespace firebase::firestore {

// The app matters only when an instance is created: while the last one is live, it is returned
// whichever app is passed.
Firestore *Firestore::GetInstance(App *app, InitResult *init_result_out)
{
    if (init_result_out)
        *init_result_out = kInitResultSuccess;
    if (!app)
        return nullptr;
    // Instances live as long as the process: references and layer threads may still point at
    // a terminated one, which then answers every call with 9.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Firestore>> instances;
    std::lock_guard lock(mutex);
    if (instances.empty() || instances.back()->isTerminated())
        instances.push_back(std::unique_ptr<Firestore>(new Firestore(app)));
    return instances.back().get();
}

CollectionReference Firestore::Collection(const std::string &collection_path)
{
    return CollectionReference(this, collection_path);
}

DocumentReference Firestore::Document(const std::string &document_path)
{
    return DocumentReference(this, document_path);
}

Future<void> Firestore::RunTransaction(TransactionFunction update)
{
    const localcloud::DocumentAccess access(this);
    if (access.isRefused())
        return access.refusal<void>();
    return access.engine().runTransaction(this, access.device(), std::move(update));
}

Future<void> Firestore::WaitForPendingWrites()
{
    const localcloud::DocumentAccess access(this);
    if (access.isRefused())
        return access.refusal<void>();
    return access.engine().waitForPendingWrites(access.device());
}

Future<void> Firestore::Terminate()
{
    const localcloud::DocumentAccess access(this);
    if (access.isRefused())
        return access.refusal<void>();
    m_terminated = true;
    access.engine().dropListeners(this);
    const localcloud::CompletionSource<void> source;
    // The outcome is set before the future is handed out, so the caller does not wait for another
    // thread.
    source.succeed();
    return source.future();
}

ListenerRegistration::ListenerRegistration(std::shared_ptr<localcloud::DocumentListener> listener)
    : m_listener(std::move(listener))
{
}

void ListenerRegistration::Remove()
{
    // The pointer is kept after removal, so a repeated call reaches the listener's remove() again.
    if (m_listener)
        m_listener->remove();
}

} // namespace firebase::firestore
