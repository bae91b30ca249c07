/*
 * Holds the outcome of one asynchronous operation, which changes once from pending to complete.
 * Readers and the completing thread meet at the mutex, and a callback is handed over under it but
 * runs outside.
 */
#include "localcloud/FutureState.h"

#include "firebase/future.h"

namespace localcloud {

bool FutureState::isComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

int FutureState::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

const char *FutureState::errorMessage() const
{
    // The message is written once, before completion, and never changed afterwards.
    std::lock_guard lock(m_mutex);
    // The pointer leads into this object, so it is valid only while the state lives.
    return m_message.c_str();
}

const void *FutureState::result() const
{
    std::lock_guard lock(m_mutex);
    return m_result.get();
}

void FutureState::setCallback(Callback callback)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_complete) {
            // Before completion, a later callback replaces an earlier one.
            m_callback = std::move(callback);
            return;
        }
    }
    // Run unlocked, since the callback will usually read this state through its getters.
    if (callback)
        callback(firebase::FutureBase(shared_from_this()));
}

void FutureState::complete(int error, std::string message, std::shared_ptr<const void> result)
{
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        // The first completion wins; later ones change nothing.
        if (m_complete)
            return;
        m_complete = true;
        m_error = error;
        m_message = std::move(message);
        m_result = std::move(result);
        callback = std::move(m_callback);
        m_callback = nullptr;
    }
    if (callback)
        callback(firebase::FutureBase(shared_from_this()));
}

} // namespace localcloud
