#pragma once

#include "firebase/future.h"
#include "localcloud/FutureState.h"

#include <memory>
#include <string>
#include <type_traits>

namespace localcloud {

// The producing side of a future: the layer's services hand out future() and complete it
// once, from whichever layer thread finishes the operation.
template<typename T>
class CompletionSource
{
public:
    CompletionSource()
        : m_state(std::make_shared<FutureState>())
    {
    }

    firebase::Future<T> future() const { return firebase::Future<T>(m_state); }

    // The value is always taken as T, never as the type of the argument.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    void succeed(std::type_identity_t<U> value) const
    {
        m_state->complete(0, {}, std::make_shared<const U>(std::move(value)));
    }

    // Success without a value: the only success a void future has.
    void succeed() const { m_state->complete(0, {}, nullptr); }

    void fail(int error, std::string message) const
    {
        m_state->complete(error, std::move(message), nullptr);
    }

private:
    std::shared_ptr<FutureState> m_state;
};

} // namespace localcloud
