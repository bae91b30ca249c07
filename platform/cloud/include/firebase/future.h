#pragma once

#include <functional>
#include <memory>

namespace localcloud {
class FutureState;
}

namespace firebase {

enum FutureStatus {
    kFutureStatusComplete = 0,
    kFutureStatusPending = 1,
    kFutureStatusInvalid = 2,
};

// The outcome of an asynchronous call. Copies share one state and one completion callback
// slot; a default-constructed future is invalid and never calls back. Dropping every copy
// cancels nothing: the operation still runs to its end.
class FutureBase
{
public:
    using CompletionCallback = void (*)(const FutureBase &resultData, void *userData);

    FutureBase() = default;
    explicit FutureBase(std::shared_ptr<localcloud::FutureState> state);

    FutureStatus status() const;
    // -1 on an invalid future; the operation's code once complete.
    int error() const;
    // nullptr on an invalid future; never null once complete.
    const char *error_message() const;
    const void *result_void() const;

    // Runs at once on the caller's thread when the future is complete, else later on the
    // thread that completes it. A later registration on any copy replaces an earlier one.
    void OnCompletion(std::function<void(const FutureBase &)> callback) const;
    void OnCompletion(CompletionCallback callback, void *userData) const;

    // Drops this copy's share of the state.
    void Release();

    bool operator==(const FutureBase &other) const { return m_state == other.m_state; }
    bool operator!=(const FutureBase &other) const { return m_state != other.m_state; }

    const std::shared_ptr<localcloud::FutureState> &state() const { return m_state; }

private:
    std::shared_ptr<localcloud::FutureState> m_state;
};

template<typename ResultType>
class Future : public FutureBase
{
public:
    using TypedCompletionCallback = void (*)(const Future<ResultType> &resultData, void *userData);

    Future() = default;
    explicit Future(std::shared_ptr<localcloud::FutureState> state)
        : FutureBase(std::move(state))
    {
    }

    // The value once complete without error; nullptr when the operation gave none.
    const ResultType *result() const { return static_cast<const ResultType *>(result_void()); }

    void OnCompletion(std::function<void(const Future<ResultType> &)> callback) const
    {
        FutureBase::OnCompletion([callback = std::move(callback)](const FutureBase &base) {
            callback(Future<ResultType>(base.state()));
        });
    }

    void OnCompletion(TypedCompletionCallback callback, void *userData) const
    {
        FutureBase::OnCompletion([callback, userData](const FutureBase &base) {
            callback(Future<ResultType>(base.state()), userData);
        });
    }
};

template<>
class Future<void> : public FutureBase
{
public:
    Future() = default;
    explicit Future(std::shared_ptr<localcloud::FutureState> state)
        : FutureBase(std::move(state))
    {
    }

    void OnCompletion(std::function<void(const Future<void> &)> callback) const
    {
        FutureBase::OnCompletion([callback = std::move(callback)](const FutureBase &base) {
            callback(Future<void>(base.state()));
        });
    }
};

} // namespace firebase
