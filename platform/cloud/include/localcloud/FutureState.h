#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace firebase {
class FutureBase;
}

namespace localcloud {

// The state that every copy of one future shares: its status, outcome and the one completion
// callback slot. Completing it runs the callback on the completing thread, outside the lock.
class FutureState : public std::enable_shared_from_this<FutureState>
{
public:
    using Callback = std::function<void(const firebase::FutureBase &)>;

    bool isComplete() const;
    int error() const;
    const char *errorMessage() const;
    const void *result() const;

    // Stores the callback, replacing an earlier one; on a completed state it runs at once.
    void setCallback(Callback callback);

    // The first completion wins; later ones are ignored. A null result is a completion
    // without a value.
    void complete(int error, std::string message, std::shared_ptr<const void> result);

private:
    mutable std::mutex m_mutex;
    bool m_complete = false;
    int m_error = 0;
    std::string m_message;
    std::shared_ptr<const void> m_result;
    Callback m_callback;
};

} // namespace localcloud
