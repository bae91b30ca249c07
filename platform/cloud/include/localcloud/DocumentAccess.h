#pragma once

#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/DocumentListener.h"

namespace localcloud {

// What a document call acts on: the open backend's engine and current device, unless the
// instance was terminated or no backend is open, which every call reports alike.
class DocumentAccess
{
public:
    explicit DocumentAccess(const firebase::firestore::Firestore *firestore)
    {
        if (firestore && firestore->isTerminated()) {
            m_code = firebase::firestore::kErrorFailedPrecondition;
            m_message = "The document database instance has been terminated.";
            return;
        }
        Backend *backend = Backend::current();
        if (!firestore || !backend) {
            m_code = firebase::firestore::kErrorUnavailable;
            m_message = "No backend is open.";
            return;
        }
        m_engine = &backend->documents();
        m_device = backend->currentDevice();
    }

    bool isRefused() const { return m_engine == nullptr; }
    DocumentEngine &engine() const { return *m_engine; }
    Device *device() const { return m_device; }

    template<typename T>
    firebase::Future<T> refusal() const
    {
        const CompletionSource<T> source;
        source.fail(m_code, m_message);
        return source.future();
    }

    // A listener that only hears why it was refused.
    template<typename Snapshot, typename Callback>
    firebase::firestore::ListenerRegistration refusedListener(Callback callback) const
    {
        auto listener = std::make_shared<DocumentListener>();
        listener->deliverLast([callback = std::move(callback), code = m_code, message = m_message] {
            callback(Snapshot(), firebase::firestore::Error(code), message);
        });
        return firebase::firestore::ListenerRegistration(listener);
    }

private:
    DocumentEngine *m_engine = nullptr;
    Device *m_device = nullptr;
    int m_code = 0;
    std::string m_message;
};

} // namespace localcloud
