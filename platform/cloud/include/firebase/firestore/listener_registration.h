#pragma once

#include <memory>

namespace localcloud {
class DocumentListener;
}

namespace firebase::firestore {

// The handle of a snapshot listener. Copies refer to the same listener.
class ListenerRegistration
{
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::shared_ptr<localcloud::DocumentListener> listener);

    // After this returns no call of the listener starts. It never waits for a running call
    // and may be called from inside the listener.
    void Remove();

    bool is_valid() const { return m_listener != nullptr; }

private:
    std::shared_ptr<localcloud::DocumentListener> m_listener;
};

} // namespace firebase::firestore
