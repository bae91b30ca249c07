/*
 * Reads an asynchronous result through a shared FutureState, so futures built from the same state
 * see the same outcome. Without a state, as after Release, the status is invalid, the error is -1,
 * message and result are null, and a callback is dropped without being called.
 */
#include "firebase/future.h"

#include "localcloud/FutureState.h"

namespace firebase {

FutureBase::FutureBase(std::shared_ptr<localcloud::FutureState> state)
    : m_state(std::move(state))
{
}

FutureStatus FutureBase::status() const
{
    if (!m_state)
        return kFutureStatusInvalid;
    return m_state->isComplete() ? kFutureStatusComplete : kFutureStatusPending;
}

int FutureBase::error() const
{
    return m_state ? m_state->error() : -1;
}

const char *FutureBase::error_message() const
{
    return m_state ? m_state->errorMessage() : nullptr;
}

const void *FutureBase::result_void() const
{
    return m_state ? m_state->result() : nullptr;
}

void FutureBase::OnCompletion(std::function<void(const FutureBase &)> callback) const
{
    if (m_state)
        m_state->setCallback(std::move(callback));
}

void FutureBase::OnCompletion(CompletionCallback callback, void *userData) const
{
    // userData is captured as a bare pointer, so it must stay valid until the callback has run.
    OnCompletion([callback, userData](const FutureBase &base) { callback(base, userData); });
}

void FutureBase::Release()
{
    m_state.reset();
}

} // namespace firebase
